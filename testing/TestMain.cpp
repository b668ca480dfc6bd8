// The one GoogleTest main of every test executable: process-wide test set-up goes here.
//
// A run is judged by its exit status, so the status must say what the tests did:
// - A process that ends before RUN_ALL_TESTS returns (a test that calls std::exit(0), as
//   Program::Exit does, or std::quick_exit) fails with a message naming the test, instead of
//   passing with the rest of its tests never run. Death-test children end that way on purpose and
//   are left alone.
// - Where QUILLON_TEST_SKIP_STATUS names a status (ctest sets it for each suite, see
//   cmake/QuillonListSuites.cmake), a run whose selected tests all skipped (or are all disabled)
//   exits with that status, and a run whose filter selected no test fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Environment.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace {

std::atomic<bool> gRunReturned{false};
pid_t gRunningProcess = 0;

// Registered with atexit and at_quick_exit: runs when the process ends through either, also from a
// test. Only the process that runs the tests judges; a forked death-test child shares the handler,
// and a re-executed one (death_test_style "threadsafe") registers none.
void FailIfTheRunEndedEarly() {
  if (gRunReturned.load() || ::getpid() != gRunningProcess) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string where =
      test != nullptr ? std::string("during ") + test->test_suite_name() + "." + test->name() : "outside any test";
  std::fflush(nullptr);
  std::fprintf(stderr,
               "\nThe test process ended (std::exit or std::quick_exit) %s, before every test had run: the run "
               "fails.\n",
               where.c_str());
  std::fflush(stderr);
  ::_exit(1);
}

void WatchForEarlyEnd() {
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
  gRunningProcess = ::getpid();
  std::atexit(FailIfTheRunEndedEarly);
  std::at_quick_exit(FailIfTheRunEndedEarly);
}

// The status QUILLON_TEST_SKIP_STATUS names (1 to 255), if any.
std::optional<int> SkipStatus() {
  const char* text = std::getenv("QUILLON_TEST_SKIP_STATUS");
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  const long status = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || status < 1 || status > 255) return std::nullopt;
  return static_cast<int>(status);
}

// The exit status of a run that RUN_ALL_TESTS ended with `status`.
int Verdict(int status) {
  const std::optional<int> skipStatus = SkipStatus();
  if (status != 0 || !skipStatus || GTEST_FLAG_GET(list_tests)) return status;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (unit.reportable_test_count() == 0) {
    std::fprintf(stderr, "No test matches the filter \"%s\": the run fails.\n", GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  // Nothing ran (every selected test is disabled) or everything that ran skipped.
  if (unit.successful_test_count() == 0) return *skipStatus;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the program does at start: every code page is reachable in every test executable, and the
  // executable is the entry module, owning the test code's frames (TestSupport::).
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  Platform::ModuleBuilder entry(Platform::Environment::ProcessName(), QUILLON_VERSION);
  entry.Entry().NamespacePrefix("TestSupport::").Location(Platform::Environment::ProcessPath());
  Platform::TypeRegistry::Instance().Register(std::move(entry));
  WatchForEarlyEnd();
  const int status = RUN_ALL_TESTS();
  gRunReturned = true;
  return Verdict(status);
}
