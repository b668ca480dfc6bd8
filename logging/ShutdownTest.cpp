// The exit handler: a process that logs and ends (returning from main or calling exit) flushes
// its targets for at most 1.5 seconds and closes them; a flush that never completes leaves the
// targets open and does not hold up the exit. What the flush and the close reach (file targets
// opening their first file, every kind of wrapper, layouts, renderers) is still whole then.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "testing/HeldLinesTarget.h"
#include "testing/ProgramRunner.h"
#include "testing/ScratchFolder.h"

namespace TestSupport {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Shutdown, ReturningFromMainFlushesAndClosesTheTargets) {
  ScratchFolder folder;
  const std::string path = folder.File("log.txt");
  const ProgramRun run = ProgramRunner(QUILLON_SHUTDOWN_CHILD).Run({path});
  ASSERT_EQ(run.exitCode, 0) << run.error;
  EXPECT_THAT(ReadLines(path), ElementsAre(EndsWith("|INFO|Child|first"), EndsWith("|ERROR|Child|second"), "closed"));
  const std::string internal = ReadText(path + ".internal");
  EXPECT_THAT(internal, HasSubstr("Info AppDomain Shutting down. LogFactory closing..."));
  EXPECT_THAT(internal, HasSubstr("Info LogFactory has been disposed."));
}

TEST(Shutdown, AHangingFlushDoesNotHoldUpTheExit) {
  ScratchFolder folder;
  const std::string path = folder.File("log.txt");
  const ProgramRun run = ProgramRunner(QUILLON_SHUTDOWN_CHILD).SetWatchdog(std::chrono::seconds(30)).Run({path, "hang"});
  ASSERT_EQ(run.exitCode, 0) << run.error;
  EXPECT_FALSE(run.timedOut);
  EXPECT_THAT(ReadLines(path), testing::Not(testing::Contains("closed")));
  EXPECT_THAT(ReadText(path + ".internal"),
              HasSubstr("Warn Target flush timeout. One or more targets did not complete flush operation, skipping "
                        "target close."));
}

TEST(Shutdown, AFactoryLetGoByALibraryHoldWithAStuckTargetDoesNotHoldUpTheExit) {
  // Its configuration is flushed (the queued lines written) and closed apart from the exit, which
  // waits for it at most its time-out although a thread stays stuck in a target's write.
  ScratchFolder folder;
  const std::string path = folder.File("log.txt");
  const ProgramRun run =
      ProgramRunner(QUILLON_SHUTDOWN_CHILD).SetWatchdog(std::chrono::seconds(20)).Run({path, "held-stuck"});
  ASSERT_EQ(run.exitCode, 0) << run.error;
  EXPECT_FALSE(run.timedOut);
  EXPECT_THAT(ReadLines(path), ElementsAre("Info|Child|one", "Info|Child|two"));
}

TEST(Shutdown, AFileTargetOpenedByTheExitFlushWritesWhatWasQueued) {
  // A file target without archiving writes and is replaced by a configuration whose file target,
  // behind an asynchronous wrapper, opens its first file only when the exit handler flushes it.
  // "replaced-now": the wrapper's default timing (the queue may drain before the exit or in it).
  for (const char* mode : {"replaced", "replaced-now"}) {
    SCOPED_TRACE(mode);
    ScratchFolder folder;
    const std::string path = folder.File("log.txt");
    const ProgramRun run = ProgramRunner(QUILLON_SHUTDOWN_CHILD).Run({path, mode});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    EXPECT_THAT(ReadLines(path), ElementsAre("Info|Child|before"));
    EXPECT_THAT(ReadLines(path + ".2"), ElementsAre("Info|Child|one", "Info|Child|two", "Info|Child|three"));
  }
}

TEST(Shutdown, EveryKindOfWrapperWritesWhatItHoldsAtTheExit) {
  ScratchFolder folder;
  const std::string path = folder.File("log");
  const ProgramRun run = ProgramRunner(QUILLON_SHUTDOWN_CHILD).Run({path, "wrappers"});
  ASSERT_EQ(run.exitCode, 0) << run.error;
  EXPECT_THAT(ReadLines(path), ElementsAre("Info|Child|before"));
  const std::vector<std::string> all = {"INFO|Child|one|v", "WARN|Child|two|v", "ERROR|Child|three|v"};
  const std::vector<std::string> warnAndAbove(all.begin() + 1, all.end());
  const std::vector<std::string> firstTwo(all.begin(), all.begin() + 2);
  const std::vector<std::string> eachTwice = {all[0], all[0], all[1], all[1], all[2], all[2]};
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"async.file", all},        {"buffering.file", all},         {"autoflush.file", all},
      {"retrying.file", all},     {"repeating.file", eachTwice},   {"limiting.file", firstTwo},
      {"filtering.file", warnAndAbove}, {"postfiltering.file", warnAndAbove}, {"groupby.file", all},
      {"split.a", all},           {"split.b", all},                {"fallback.file", all},
      {"roundrobin.file", all},   {"randomize.file", all},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.file);
    EXPECT_EQ(ReadLines(path + "." + expected.file), expected.lines);
  }
}

TEST(Shutdown, ExitCalledInsideAScopeStillFlushesAndClosesTheTargets) {
  // exit() destroys the calling thread's thread-local objects before the exit handler runs on that
  // thread: its flow values, its name and the variables being rendered there. The flush (which
  // queues work, capturing the flow) and the close (which renders the footer) must still work; the
  // thread has no name and no scope properties by then.
  ScratchFolder folder;
  const std::string path = folder.File("log.txt");
  const ProgramRun run = ProgramRunner(QUILLON_SHUTDOWN_CHILD).Run({path, "exit-in-scope"});
  ASSERT_EQ(run.exitCode, 0) << run.error;
  const std::string prefix = "the main thread of the exit test|x|v|";
  EXPECT_THAT(ReadLines(path), ElementsAre(prefix + "one", prefix + "two", "||v|closed"));
  EXPECT_THAT(ReadLines(path + ".queued"), ElementsAre(prefix + "one", prefix + "two"));
}

TEST(Shutdown, BusyAsynchronousWrappersAreFlushedInTimeAndClosedWithWhatTheyQueued) {
  // Three Block wrappers in front of file targets, eight threads logging on through the exit. The
  // flush ends within the exit's time; the close then writes what was queued since, waiting for
  // nothing but writes under way (far less than the second it may wait for a timer run). Every
  // line logged before the exit is written, each thread's lines once and in order, none missing
  // before a thread's last line written.
  constexpr int kRuns = 3;
  for (int runNumber = 0; runNumber < kRuns; ++runNumber) {
    SCOPED_TRACE("run " + std::to_string(runNumber));
    ScratchFolder folder;
    const std::string path = folder.File("log");
    const ProgramRun run =
        ProgramRunner(QUILLON_SHUTDOWN_CHILD).SetWatchdog(std::chrono::seconds(30)).Run({path, "busy-async", "2000"});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    long long untilClose = -1;
    long long close = -1;
    std::istringstream(ReadText(path + ".exit")) >> untilClose >> close;
    ASSERT_GE(untilClose, 0) << "the flush did not complete";
    // Bounds for faults, far beyond the real times (a few to a few hundred milliseconds).
    EXPECT_LT(untilClose, Inkwell::LogFactory::ShutdownFlushTimeout().count() + 500);
    EXPECT_LT(close, 750);

    std::vector<long long> before;
    {
      std::istringstream text(ReadText(path + ".before"));
      for (long long thread, line; text >> thread >> line;) before.push_back(line);
    }
    ASSERT_EQ(before.size(), 8u);
    for (const char* file : {"a", "b", "c"}) {
      SCOPED_TRACE(file);
      std::vector<long long> last(before.size(), 0);
      for (const std::string& line : ReadLines(path + "." + file)) {
        std::istringstream text(line);
        size_t thread = 0;
        long long number = 0;
        ASSERT_TRUE(text >> thread >> number) << line;
        ASSERT_LT(thread, last.size()) << line;
        ASSERT_EQ(number, last[thread] + 1) << "thread " << thread;
        last[thread] = number;
      }
      for (size_t thread = 0; thread < before.size(); ++thread) EXPECT_GE(last[thread], before[thread]) << thread;
    }
  }
}

// The file of the death test's child, named after the parent process (the child is re-run from the
// start of the test, so it finds the same name through its parent's id).
std::string DeathTestFile(pid_t parent) {
  return "/tmp/quillon-shutdown-" + std::to_string(parent) + ".log";
}

TEST(ShutdownDeathTest, ExitFlushesAndClosesTheTargets) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = DeathTestFile(getpid());
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        TestSupport::ConfigureHeldLinesLogging(DeathTestFile(getppid()), false);
        Inkwell::LogManager::GetLogger("Child")->Info("first");
        std::exit(-1);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_THAT(ReadLines(path), ElementsAre(EndsWith("|INFO|Child|first"), "closed"));
  std::remove(path.c_str());
  std::remove((path + ".internal").c_str());
}

}  // namespace
}  // namespace TestSupport
