// The test launcher (TestLauncher.cpp) judging runs of this executable: each row runs the
// launcher on tests of the disabled suite DISABLED_TestLauncherChild (so they never run on their
// own), as ctest runs a suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "testing/ProgramRunner.h"

namespace {

TEST(DISABLED_TestLauncherChild, EndsWithExit) { std::exit(0); }

TEST(DISABLED_TestLauncherChild, EndsWithQuickExit) { std::quick_exit(0); }

TEST(DISABLED_TestLauncherChild, EndsWithUnderscoreExit) { ::_exit(0); }

// The status ctest reads as a skip.
TEST(DISABLED_TestLauncherChild, EndsWithSkipStatus) { std::_Exit(77); }

TEST(DISABLED_TestLauncherChild, ExecsAnotherProgram) { ::execl("/bin/true", "true", static_cast<char*>(nullptr)); }

TEST(DISABLED_TestLauncherChild, EndsBySignal) { std::raise(SIGTERM); }

// A handler at exit that makes the status 0, whatever the run did.
TEST(DISABLED_TestLauncherChild, ClearsTheStatusAtExit) {
  std::atexit([] { ::_exit(0); });
}

// Children of death tests end the process on purpose, in both styles.
TEST(DISABLED_TestLauncherChild, DeathTestChildrenEnd) {
  for (const char* style : {"fast", "threadsafe"}) {
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "") << style;
    EXPECT_EXIT(::_exit(0), ::testing::ExitedWithCode(0), "") << style;
  }
}

TEST(DISABLED_TestLauncherChild, Skips) { GTEST_SKIP() << "nothing to do"; }

TEST(DISABLED_TestLauncherChild, Fails) { ADD_FAILURE() << "the failing test"; }

TEST(DISABLED_TestLauncherChild, Passes) { SUCCEED(); }

struct LaunchedRun {
  const char* name;
  std::vector<const char*> tests;  // of DISABLED_TestLauncherChild
  bool alsoRunDisabled;            // false: the selected tests stay disabled
  int status;                      // the launcher's, when no signal ended it
  int signal;                      // the signal that ended the launcher, or 0
  const char* error;               // a text its standard error holds
};

TEST(TestLauncher, JudgesEveryWayTheRunEnds) {
  const char* const ended = "ended (status 0) before GoogleTest finished its run (see the last test started above)";
  const LaunchedRun runs[] = {
      {"exit hides no later failure", {"EndsWithExit", "Fails"}, true, 1, 0, ended},
      {"quick_exit", {"EndsWithQuickExit", "Passes"}, true, 1, 0, ended},
      {"_exit", {"EndsWithUnderscoreExit", "Fails"}, true, 1, 0, ended},
      {"_Exit with the skip status", {"EndsWithSkipStatus"}, true, 1, 0, "ended (status 77) before GoogleTest finished its run"},
      {"exec", {"ExecsAnotherProgram", "Fails"}, true, 1, 0, ended},
      {"a signal", {"EndsBySignal", "Passes"}, true, -1, SIGTERM, "ended by signal 15"},
      {"a status cleared at exit", {"ClearsTheStatusAtExit", "Fails"}, true, 1, 0,
       "report holds a failure, but the test process exited with 0"},
      {"death-test children", {"DeathTestChildrenEnd"}, true, 0, 0, ""},
      {"all skipped", {"Skips"}, true, 77, 0, ""},
      {"skipped and passed", {"Skips", "Passes"}, true, 0, 0, ""},
      {"skipped and failed", {"Skips", "Fails"}, true, 1, 0, ""},
      {"all disabled", {"Passes"}, false, 77, 0, ""},
      {"nothing selected", {"NoSuchTest"}, true, 1, 0, "No test matches the selection"},
  };
  for (const LaunchedRun& run : runs) {
    SCOPED_TRACE(run.name);
    std::string filter;
    for (const char* test : run.tests) filter += std::string(filter.empty() ? "" : ":") + "DISABLED_TestLauncherChild." + test;
    std::vector<std::string> arguments{Platform::Environment::ProcessPath(), "--gtest_filter=" + filter};
    if (run.alsoRunDisabled) arguments.emplace_back("--gtest_also_run_disabled_tests");
    const TestSupport::ProgramRun result = TestSupport::ProgramRunner(QUILLON_TEST_LAUNCHER).Run(arguments);
    EXPECT_EQ(result.exitCode, run.status) << result.out << result.error;
    EXPECT_EQ(result.signal, run.signal) << result.out << result.error;
    EXPECT_NE(result.error.find(run.error), std::string::npos) << result.error;
  }
}

// A process that ends before GoogleTest's run starts (a static initialiser that exits, a program
// that is no test executable) writes no report.
TEST(TestLauncher, AProcessThatNeverRunsTheTestsFails) {
  const TestSupport::ProgramRun result = TestSupport::ProgramRunner(QUILLON_TEST_LAUNCHER).Run({"/bin/true"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.error.find("ended (status 0) without GoogleTest's report of a finished run"), std::string::npos)
      << result.error;
}

}  // namespace
