// The test main's exit status, seen from outside: this executable runs itself with the tests of
// DISABLED_TestMainChild selected (a disabled suite, so it never runs on its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "testing/ProgramRunner.h"

namespace {

TEST(DISABLED_TestMainChild, EndsWithExit) { std::exit(0); }

TEST(DISABLED_TestMainChild, EndsWithQuickExit) { std::quick_exit(0); }

// Children of death tests end the process on purpose, in both styles.
TEST(DISABLED_TestMainChild, DeathTestChildrenEnd) {
  for (const char* style : {"fast", "threadsafe"}) {
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "") << style;
  }
}

TEST(DISABLED_TestMainChild, Skips) { GTEST_SKIP() << "nothing to do"; }

TEST(DISABLED_TestMainChild, Fails) { ADD_FAILURE() << "the failing test"; }

TEST(DISABLED_TestMainChild, Passes) { SUCCEED(); }

struct ChildRun {
  const char* name;
  std::vector<const char*> tests;  // of DISABLED_TestMainChild
  bool alsoRunDisabled;            // false: the selected tests stay disabled
  bool underCtest;                 // QUILLON_TEST_SKIP_STATUS=77, as ctest sets it
  int status;
  const char* error;  // a text standard error holds
};

TEST(TestMain, ExitStatusSaysWhatTheTestsDid) {
  const ChildRun runs[] = {
      {"an exit hides no later failure", {"EndsWithExit", "Fails"}, true, true, 1,
       "ended (std::exit or std::quick_exit) during DISABLED_TestMainChild.EndsWithExit, before every test had run"},
      {"quick_exit", {"EndsWithQuickExit", "Passes"}, true, true, 1, "during DISABLED_TestMainChild.EndsWithQuickExit"},
      {"an exit outside ctest", {"EndsWithExit"}, true, false, 1, "during DISABLED_TestMainChild.EndsWithExit"},
      {"death-test children", {"DeathTestChildrenEnd"}, true, true, 0, ""},
      {"all skipped", {"Skips"}, true, true, 77, ""},
      {"skipped and passed", {"Skips", "Passes"}, true, true, 0, ""},
      {"skipped and failed", {"Skips", "Fails"}, true, true, 1, ""},
      {"all skipped outside ctest", {"Skips"}, true, false, 0, ""},
      {"all disabled", {"Passes"}, false, true, 77, ""},
      {"nothing selected", {"NoSuchTest"}, true, true, 1, "No test matches the filter"},
  };
  for (const ChildRun& run : runs) {
    SCOPED_TRACE(run.name);
    std::string filter;
    for (const char* test : run.tests) filter += std::string(filter.empty() ? "" : ":") + "DISABLED_TestMainChild." + test;
    std::vector<std::string> arguments{"--gtest_filter=" + filter};
    if (run.alsoRunDisabled) arguments.emplace_back("--gtest_also_run_disabled_tests");
    TestSupport::ProgramRunner runner(Platform::Environment::ProcessPath());
    if (run.underCtest) runner.SetVariable("QUILLON_TEST_SKIP_STATUS", "77");
    const TestSupport::ProgramRun result = runner.Run(arguments);
    EXPECT_EQ(result.exitCode, run.status) << result.out << result.error;
    EXPECT_NE(result.error.find(run.error), std::string::npos) << result.error;
  }
}

}  // namespace
