#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/FailingFileSystem.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::AtomicFile::Write;
using Platform::AtomicFile::WriteAllBytes;
using TestSupport::FileCall;
using TestSupport::Raises;
using TestSupport::ScratchFolder;

Platform::ByteSpan Span(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Read(const std::string& path) {
  Platform::Bytes bytes = ScratchFolder::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, CreatesAndReplacesFilesLeavingNothingElse) {
  ScratchFolder folder;
  const std::string target = folder.File("settings.json");
  WriteAllBytes(target, Span("first"));
  EXPECT_EQ(Read(target), "first");
  Write(target, [](Platform::Stream& file) {
    file.Write(Span("sec"));
    file.Write(Span("ond"));
  });
  EXPECT_EQ(Read(target), "second");
  WriteAllBytes(target, {});
  EXPECT_EQ(Read(target), "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"settings.json"});
}

// The temporary's name does not grow with the target's: a target of 255 bytes (the limit) works.
TEST(AtomicFile, WritesATargetWhoseNameIsAsLongAsTheFileSystemAllows) {
  ScratchFolder folder;
  const std::string name(251, 'n');
  WriteAllBytes(folder.File(name + ".eml"), Span("body"));
  EXPECT_EQ(Read(folder.File(name + ".eml")), "body");
  EXPECT_EQ(Names(folder), std::vector<std::string>{name + ".eml"});
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileOrNoneAndNoTemporary) {
  ScratchFolder folder;
  const std::string existing = folder.WriteFile("old.txt", Span("old content"));
  const std::string absent = folder.File("new.txt");
  for (const std::string& target : {existing, absent}) {
    EXPECT_THROW(Write(target,
                       [](Platform::Stream& file) {
                         file.Write(Span("half of the"));
                         throw Platform::IOException("disk full");
                       }),
                 Platform::IOException);
  }
  {
    // The disk fills up inside the buffer, and a rename that fails.
    TestSupport::FailingFileSystem files;
    files.ShortWrite(3, ENOSPC);
    EXPECT_THROW(WriteAllBytes(existing, Span("new content")), Platform::IOException);
    files.Fail(FileCall::Rename, EIO);
    EXPECT_THROW(WriteAllBytes(existing, Span("new content")), Platform::IOException);
  }
  EXPECT_EQ(Read(existing), "old content");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"old.txt"});
}

// A disk that fills up while the temporary is written: the failure names the file the caller asked
// for, not the hidden temporary, for a stream writer and for whole bytes alike.
TEST(AtomicFile, AFullDiskNamesTheTargetNotTheTemporary) {
  ScratchFolder folder;
  const std::string target = folder.WriteFile("mail.eml", Span("old"));
  const std::string big(3 * 4096, 'b');  // more than the stream's buffer, so it reaches the disk mid-write
  const std::function<void()> writes[] = {
      [&] { Write(target, [&](Platform::Stream& file) { file.Write(Span(big)); }); },
      [&] { WriteAllBytes(target, Span(big)); },
  };
  for (const auto& write : writes) {
    TestSupport::FailingFileSystem files;
    files.ShortWrite(3, ENOSPC);
    EXPECT_TRUE(Raises({"System.IO.IOException", "No space left on device : '" + target + "'"}, write));
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"mail.eml"});
}

// An interrupting signal that arrives while the temporary is written removes it, and the process
// still ends by that signal. One the process ignores stays ignored: the write then completes.
TEST(AtomicFile, AnInterruptRemovesTheTemporaryAndEndsTheProcessByTheSignal) {
  // Forked, not re-run: the child must write into this test's folder.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchFolder folder;
    const std::string target = folder.WriteFile("mail.eml", Span("old"));
    EXPECT_EXIT(
        {
          Platform::AtomicFile::RemoveTemporariesOnInterrupt();
          Write(target, [&](Platform::Stream& file) {
            file.Write(Span(std::string(3 * 4096, 'n')));
            ::raise(signalNumber);
          });
          std::exit(0);
        },
        ::testing::KilledBySignal(signalNumber), "")
        << signalNumber;
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"mail.eml"}) << signalNumber;
  }
  ScratchFolder folder;
  const std::string target = folder.File("mail.eml");
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        Platform::AtomicFile::RemoveTemporariesOnInterrupt();
        Write(target, [&](Platform::Stream& file) {
          file.Write(Span("new"));
          ::raise(SIGHUP);
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Read(target), "new");
  GTEST_FLAG_SET(death_test_style, style);
}

// A second interrupt while the first one's handler removes the temporary. The handler's own thread
// blocks the three signals, so the second goes to another thread that blocks nothing (as a
// library's resolver thread does): here one that spins. The hook, inside the first handler, sends
// the second signal and waits (5 s at most) until that thread sleeps in its handler, then lets the
// removal go on. The first handler owns the ending: the temporary is gone and the process ends by
// the first signal.
std::atomic<int> gSpinnerThread{0};
std::atomic<int> gSecondSignal{0};
std::atomic<bool> gSpinning{true};

// Whether /proc says the thread sleeps ("S"); only async-signal-safe calls.
bool ThreadSleeps(int thread) {
  char path[64] = "/proc/self/task/";
  char digits[16];
  int count = 0;
  for (int rest = thread; rest > 0 && count < 15; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
  size_t at = std::strlen(path);
  while (count > 0) path[at++] = digits[--count];
  std::memcpy(path + at, "/stat", 6);
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char stat[512];
  const ssize_t length = ::read(file, stat, sizeof stat - 1);
  ::close(file);
  if (length <= 0) return false;
  stat[length] = '\0';
  const char* close = std::strrchr(stat, ')');
  return close != nullptr && close[1] == ' ' && close[2] == 'S';
}

void SendSecondSignalAndWaitForItsHandler(const char*) {
  ::kill(::getpid(), gSecondSignal.load());
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (timespec now = start; now.tv_sec - start.tv_sec < 5; ::clock_gettime(CLOCK_MONOTONIC, &now)) {
    if (ThreadSleeps(gSpinnerThread.load())) return;
  }
}

TEST(AtomicFile, ASecondInterruptOnAnotherThreadWaitsForTheFirstToRemoveTheTemporary) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const auto& [first, second] : {std::pair{SIGTERM, SIGHUP}, std::pair{SIGINT, SIGINT}}) {
    ScratchFolder folder;
    const std::string target = folder.WriteFile("mail.eml", Span("old"));
    EXPECT_EXIT(
        {
          ::alarm(20);  // a handler that never ends the process fails the test by SIGALRM
          Platform::AtomicFile::RemoveTemporariesOnInterrupt();
          gSecondSignal = second;
          Platform::AtomicFile::SetBeforeInterruptRemovalForTesting(SendSecondSignalAndWaitForItsHandler);
          std::thread([] {
            gSpinnerThread = static_cast<int>(::gettid());
            while (gSpinning.load(std::memory_order_relaxed)) {
            }
          }).detach();
          while (gSpinnerThread == 0) std::this_thread::yield();
          Write(target, [&](Platform::Stream& file) {
            file.Write(Span(std::string(3 * 4096, 'n')));
            ::raise(first);
          });
          std::exit(0);
        },
        ::testing::KilledBySignal(first), "")
        << first << " then " << second;
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"mail.eml"}) << first << " then " << second;
  }
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(AtomicFile, RefusesAFolderInPlaceOfTheTargetAndAMissingFolderNamingTheTarget) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.File("taken"));
  EXPECT_TRUE(Raises({"System.UnauthorizedAccessException", "Access to the path '" + folder.File("taken") + "' is denied."},
                     [&] { WriteAllBytes(folder.File("taken"), Span("x")); }));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken")));
  const std::string missing = folder.File("missing/file.txt");
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", "Could not find a part of the path '" + missing + "'."},
                     [&] { WriteAllBytes(missing, Span("x")); }));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, KeepsTheTargetsPermissionBits) {
  ScratchFolder folder;
  const std::string target = folder.WriteFile("private.txt", Span("a"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  WriteAllBytes(target, Span("b"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
