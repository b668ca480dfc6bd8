/*
 * Unit tests for the console layer: DescriptorWriter and DescriptorReader over real pipes, the
 * capture that swaps the standard streams, colour sequences and their routing to whichever output
 * reaches a terminal, the output encoding, and the check on descriptor 0. Colour and encoding
 * state are process-wide, so tests that change them put them back before returning, through
 * ColorReset or SetOutputEncoding(Default()).
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "testing/ConsoleCapture.h"
#include "testing/PseudoTerminal.h"

namespace {

using Platform::DescriptorReader;
using Platform::DescriptorWriter;

// A pipe whose two ends are closed with the object.
struct Pipe {
  // -1 means that end is closed or that pipe2 failed; tests check read before they use the pipe.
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
    // Makes the read end non-blocking for this call only, so the loop stops at EAGAIN once the
    // pipe is empty instead of waiting. The flags are restored afterwards.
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
  // A pipe is not a terminal, so it counts as redirected.
  EXPECT_TRUE(writer.IsRedirected());
}

TEST(Console, ClosedPipeIsIgnoredOtherErrorsRaise) {
  // Without this, a write to a pipe with no reader would raise SIGPIPE and end the test process
  // instead of failing with EPIPE.
  Platform::Console::IgnoreBrokenPipeSignal();
  Pipe pipe;
  pipe.CloseRead();
  DescriptorWriter toClosedPipe(pipe.write);
  EXPECT_NO_THROW(toClosedPipe.WriteLine("nobody reads this"));

  // Writes to /dev/full fail with ENOSPC. That is neither EPIPE nor EBADF, so the writer must
  // raise IOException.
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

  // One write holds every kind of line end. "four\r" ends the buffer, so ReadLine cannot yet know
  // whether a "\n" follows.
  put("one\r\ntwo\rthree\n\nfour\r");
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_EQ(reader.ReadLine(), "three");
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "four");  // returns without waiting to see whether "\n" follows
  put("\nfi");  // the "\n" completes the "\r" of "four"
  put("ve\nlast");
  // The leading "\n" is dropped as part of the "\r" after "four", and "five" is put together from
  // two writes.
  EXPECT_EQ(reader.ReadLine(), "five");
  pipe.CloseWrite();
  // After the write end closes, "last" comes back without a line end, and every later call gives
  // nullopt.
  EXPECT_EQ(reader.ReadLine(), "last");
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
}

TEST(Console, CaptureReplacesAndRestoresTheStandardStreams) {
  auto before = Platform::Console::Out();
  {
    // The string is the captured input. A capture without a second argument reports every stream
    // as redirected.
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
  // The capture's destructor has put the process's own writer back.
  EXPECT_EQ(Platform::Console::Out(), before);
  // before is the standard writer, so SetOut(nullptr) returns it and installs the same one again.
  EXPECT_NE(Platform::Console::SetOut(nullptr), nullptr);  // null puts the process's own back
  EXPECT_EQ(Platform::Console::Out(), before);
}

// ---- Colours, output encoding, console facts ------------------------------------------------------

using Platform::ConsoleColor;
namespace Console = Platform::Console;

// Leaves both colours at Default again (the console's colour state is process-wide).
struct ColorReset {
  // The reset runs under a quiet capture, so its sequence goes into the capture and not to the
  // real output.
  ~ColorReset() {
    TestSupport::ConsoleCapture quiet;
    Console::ResetColor();
  }
};

TEST(ConsoleColors, EachChangeWritesItsSequenceToATerminal) {
  ColorReset reset;
  struct Case {
    ConsoleColor color;
    const char* foreground;
    const char* background;
  } cases[] = {
      {ConsoleColor::Black, "\x1b[30m", "\x1b[40m"},       {ConsoleColor::DarkBlue, "\x1b[34m", "\x1b[44m"},
      {ConsoleColor::DarkGreen, "\x1b[32m", "\x1b[42m"},   {ConsoleColor::DarkCyan, "\x1b[36m", "\x1b[46m"},
      {ConsoleColor::DarkRed, "\x1b[31m", "\x1b[41m"},     {ConsoleColor::DarkMagenta, "\x1b[35m", "\x1b[45m"},
      {ConsoleColor::DarkYellow, "\x1b[33m", "\x1b[43m"},  {ConsoleColor::Gray, "\x1b[37m", "\x1b[47m"},
      {ConsoleColor::DarkGray, "\x1b[90m", "\x1b[100m"},   {ConsoleColor::Blue, "\x1b[94m", "\x1b[104m"},
      {ConsoleColor::Green, "\x1b[92m", "\x1b[102m"},      {ConsoleColor::Cyan, "\x1b[96m", "\x1b[106m"},
      {ConsoleColor::Red, "\x1b[91m", "\x1b[101m"},        {ConsoleColor::Magenta, "\x1b[95m", "\x1b[105m"},
      {ConsoleColor::Yellow, "\x1b[93m", "\x1b[103m"},     {ConsoleColor::White, "\x1b[97m", "\x1b[107m"},
      {ConsoleColor::Default, "\x1b[39m", "\x1b[49m"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so Out() holds exactly this case's two sequences.
    TestSupport::ConsoleCapture console({}, /*redirected=*/false);
    Console::SetForegroundColor(c.color);
    Console::SetBackgroundColor(c.color);
    EXPECT_EQ(console.Out(), std::string(c.foreground) + c.background) << static_cast<int>(c.color);
    // Out is not redirected, so nothing falls back to the error output.
    EXPECT_EQ(console.Error(), "");
    EXPECT_EQ(Console::ForegroundColor(), c.color);
    EXPECT_EQ(Console::BackgroundColor(), c.color);
  }
  TestSupport::ConsoleCapture console({}, false);
  Console::SetForegroundColor(ConsoleColor::Red);
  Console::ResetColor();
  EXPECT_EQ(console.Out(), "\x1b[91m\x1b[0m");
  EXPECT_EQ(Console::ForegroundColor(), ConsoleColor::Default);
  EXPECT_EQ(Console::BackgroundColor(), ConsoleColor::Default);
  // 16 is past White. The throw leaves the stored colour as it was.
  EXPECT_THROW(Console::SetForegroundColor(static_cast<ConsoleColor>(16)), Platform::ArgumentException);
  EXPECT_EQ(Console::ForegroundColor(), ConsoleColor::Default);
}

TEST(ConsoleColors, RedirectedOutputFallsBackToTheErrorOutputThenToNothing) {
  ColorReset reset;
  {
    TestSupport::ConsoleCapture console;  // both redirected
    Console::SetForegroundColor(ConsoleColor::Yellow);
    EXPECT_EQ(console.Out(), "");
    EXPECT_EQ(console.Error(), "");
    EXPECT_EQ(Console::ForegroundColor(), ConsoleColor::Yellow);  // still the colour last set
  }
  // Out reports redirected and Error does not, so the sequence must take the fallback path to
  // Error.
  auto out = std::make_shared<TestSupport::StringConsoleWriter>(true);
  auto error = std::make_shared<TestSupport::StringConsoleWriter>(false);
  auto previousOut = Console::SetOut(out);
  auto previousError = Console::SetError(error);
  Console::SetBackgroundColor(ConsoleColor::Cyan);
  Console::SetOut(previousOut);
  Console::SetError(previousError);
  EXPECT_EQ(out->Text(), "");
  // Cyan is 96 as a foreground, plus 10 as a background.
  EXPECT_EQ(error->Text(), "\x1b[106m");
}

TEST(ConsoleColors, RealDescriptorWritersOverAPseudoTerminalAndAPipe) {
  ColorReset reset;
  TestSupport::PseudoTerminal terminal;
  if (!terminal.Valid()) GTEST_SKIP() << "no pseudo-terminal available";
  Pipe pipe;
  auto tty = std::make_shared<DescriptorWriter>(terminal.TerminalDescriptor());
  auto piped = std::make_shared<DescriptorWriter>(pipe.write);
  // The pseudo-terminal's descriptor passes isatty and the pipe's does not.
  EXPECT_FALSE(tty->IsRedirected());
  EXPECT_TRUE(piped->IsRedirected());
  auto previousOut = Console::SetOut(tty);
  auto previousError = Console::SetError(piped);
  Console::SetForegroundColor(ConsoleColor::Green);
  Console::Write("ok");
  EXPECT_EQ(terminal.ReadAvailable(), "\x1b[92mok");
  EXPECT_EQ(pipe.ReadAvailable(), "");
  // The roles are swapped: Out is now the pipe, so ResetColor's sequence falls back to the
  // terminal on Error.
  Console::SetOut(piped);
  Console::SetError(tty);
  Console::ResetColor();
  Console::SetOut(previousOut);
  Console::SetError(previousError);
  EXPECT_EQ(terminal.ReadAvailable(), "\x1b[0m");
  EXPECT_EQ(pipe.ReadAvailable(), "");
}

TEST(ConsoleOutputEncoding, DescriptorWritersEncodeDoublesGetUtf8) {
  EXPECT_EQ(Console::OutputEncoding(), Platform::Encoding::Default());
  Pipe pipe;
  DescriptorWriter writer(pipe.write);
  // Latin-1 turns the two UTF-8 bytes of é into the single byte 0xE9.
  writer.SetEncoding(Platform::Encoding::Latin1());
  writer.Write("caf\u00E9");
  EXPECT_EQ(pipe.ReadAvailable(), "caf\xE9");
  writer.SetEncoding(Platform::Encoding::UTF8());  // UTF-8 passes as it is, without a preamble
  writer.Write("caf\u00E9");
  EXPECT_EQ(pipe.ReadAvailable(), "caf\u00E9");

  // Only the process's own descriptor writers are re-encoded, so the capture installed next must
  // still see UTF-8.
  Console::SetOutputEncoding(Platform::Encoding::Latin1());
  EXPECT_EQ(Console::OutputEncoding(), Platform::Encoding::Latin1());
  {
    TestSupport::ConsoleCapture console;
    Console::Write("caf\u00E9");
    EXPECT_EQ(console.Out(), "caf\u00E9");
  }
  // Restores the default so that later tests see UTF-8 output.
  Console::SetOutputEncoding(Platform::Encoding::Default());
  EXPECT_THROW(Console::SetOutputEncoding(nullptr), Platform::ArgumentNullException);
}

TEST(ConsoleFacts, InteractiveAndStandardInput) {
  EXPECT_TRUE(Console::IsUserInteractive());
  if (::fcntl(STDIN_FILENO, F_GETFD) == -1) GTEST_SKIP() << "the test runs without standard input";
  // Keeps a copy of descriptor 0 above 2 so it can be put back with dup2 after the check.
  const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  // The result is saved and checked only after descriptor 0 is restored, so a failing check cannot
  // leave the process without standard input.
  const bool closed = Console::IsStandardInputAvailable();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(Console::IsStandardInputAvailable());
}

}  // namespace
