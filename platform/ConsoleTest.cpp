#include "platform/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/ConsoleCapture.h"

namespace {

using Platform::DescriptorReader;
using Platform::DescriptorWriter;

// A pipe whose two ends are closed with the object.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  std::string ReadAvailable() const {
    std::string text;
    char chunk[256];
    int flags = ::fcntl(read, F_GETFL);
    ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
    ssize_t got;
    while ((got = ::read(read, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    ::fcntl(read, F_SETFL, flags);
    return text;
  }
};

TEST(Console, DescriptorWriterReachesTheDescriptorAtOnce) {
  Pipe pipe;
  ASSERT_GE(pipe.read, 0);
  DescriptorWriter writer(pipe.write);
  writer.Write("1/2 - ");
  EXPECT_EQ(pipe.ReadAvailable(), "1/2 - ");  // no flush needed
  writer.WriteLine("converted");
  writer.WriteLine();
  EXPECT_EQ(pipe.ReadAvailable(), "converted\n\n");
  EXPECT_TRUE(writer.IsRedirected());
}

TEST(Console, ClosedPipeIsIgnoredOtherErrorsRaise) {
  Platform::Console::IgnoreBrokenPipeSignal();
  Pipe pipe;
  pipe.CloseRead();
  DescriptorWriter toClosedPipe(pipe.write);
  EXPECT_NO_THROW(toClosedPipe.WriteLine("nobody reads this"));

  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "/dev/full is not available";
  DescriptorWriter toFullDevice(full);
  EXPECT_THROW(toFullDevice.WriteLine("no space"), Platform::IOException);
  ::close(full);
}

TEST(Console, DescriptorReaderSplitsLinesAtEveryLineEnd) {
  Pipe pipe;
  DescriptorReader reader(pipe.read);
  auto put = [&](const std::string& text) { ASSERT_EQ(::write(pipe.write, text.data(), text.size()), ssize_t(text.size())); };

  put("one\r\ntwo\rthree\n\nfour\r");
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_EQ(reader.ReadLine(), "three");
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "four");  // returns without waiting to see whether "\n" follows
  put("\nfi");  // the "\n" completes the "\r" of "four"
  put("ve\nlast");
  EXPECT_EQ(reader.ReadLine(), "five");
  pipe.CloseWrite();
  EXPECT_EQ(reader.ReadLine(), "last");
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
}

TEST(Console, CaptureReplacesAndRestoresTheStandardStreams) {
  auto before = Platform::Console::Out();
  {
    TestSupport::ConsoleCapture console("yes\r\nno");
    Platform::Console::Write("1/1 - ");
    Platform::Console::WriteLine("done");
    Platform::Console::Error()->WriteLine("failed");
    EXPECT_EQ(Platform::Console::In()->ReadLine(), "yes");
    EXPECT_EQ(Platform::Console::In()->ReadLine(), "no");
    EXPECT_EQ(Platform::Console::In()->ReadLine(), std::nullopt);
    EXPECT_TRUE(Platform::Console::IsOutputRedirected());
    EXPECT_TRUE(Platform::Console::IsInputRedirected());
    EXPECT_EQ(console.Out(), "1/1 - done\n");
    EXPECT_EQ(console.Error(), "failed\n");
  }
  {
    TestSupport::ConsoleCapture terminal({}, /*redirected=*/false);
    EXPECT_FALSE(Platform::Console::IsErrorRedirected());
  }
  EXPECT_EQ(Platform::Console::Out(), before);
  EXPECT_NE(Platform::Console::SetOut(nullptr), nullptr);  // null puts the process's own back
  EXPECT_EQ(Platform::Console::Out(), before);
}

}  // namespace
