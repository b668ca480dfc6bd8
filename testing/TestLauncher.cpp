// quillon_test_launcher: the command ctest runs for a GoogleTest executable.
//
// Usage: quillon_test_launcher EXECUTABLE [ARGUMENT...]
//
// Runs the executable with GoogleTest's premature-exit file and its JSON report switched on
// (TEST_PREMATURE_EXIT_FILE, GTEST_OUTPUT) and judges the run by them, not by the exit status
// alone, which the tests themselves can set (std::exit, _exit, exec, a handler at exit):
// - ended by a signal: the launcher ends by the same signal;
// - the premature-exit file is still there (the process ended inside the run), or there is no
//   report (it ended before the run started): the run fails;
// - a non-zero status fails, and so does a report that holds a failure;
// - a report without tests (the filter selected none) fails;
// - a finished run whose tests all skipped, or are all disabled, exits with 77 (ctest's
//   SKIP_RETURN_CODE of these tests, see cmake/QuillonListSuites.cmake); any other exits with 0.
// Death-test children leave the premature-exit file alone and end before writing a report.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

extern char** environ;

namespace {

constexpr int kSkipStatus = 77;

struct Verdict {
  int status;
  std::string message;  // printed on standard error when not empty
};

// The verdict on a run that ended by itself with `exitStatus`; `finished` says whether GoogleTest
// removed its premature-exit file, `report` is its JSON report ("" when none was written).
Verdict Judge(bool finished, int exitStatus, const std::string& report) {
  if (!finished) {
    return {1, "The test process ended (status " + std::to_string(exitStatus) +
                   ") before GoogleTest finished its run (see the last test started above): the run fails."};
  }
  nlohmann::json json = nlohmann::json::parse(report, nullptr, false);
  if (report.empty() || json.is_discarded() || !json.is_object()) {
    return {1, "The test process ended (status " + std::to_string(exitStatus) +
                   ") without GoogleTest's report of a finished run: the run fails."};
  }
  int ran = 0;
  int skipped = 0;
  bool failed = false;
  for (const auto& suite : json.value("testsuites", nlohmann::json::array())) {
    for (const auto& test : suite.value("testsuite", nlohmann::json::array())) {
      if (test.contains("failures")) failed = true;
      if (test.value("status", "") != "RUN") continue;
      ++ran;
      if (test.value("result", "") == "SKIPPED") ++skipped;
    }
  }
  if (exitStatus != 0) {
    // Never the skip status: only a finished run whose tests all skipped is a skip.
    const int status = exitStatus == kSkipStatus ? 1 : exitStatus;
    if (failed) return {status, ""};
    return {status, "The test process exited with status " + std::to_string(exitStatus) +
                        " after a run that recorded no failure: the run fails."};
  }
  if (failed) return {1, "GoogleTest's report holds a failure, but the test process exited with 0: the run fails."};
  if (json.value("tests", 0) == 0) return {1, "No test matches the selection: the run fails."};
  return {ran == skipped ? kSkipStatus : 0, ""};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends this process by `signal`, as the test process ended.
[[noreturn]] void EndBySignal(int signal) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // the test process has dumped its own, if any
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::kill(::getpid(), signal);
  ::_exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s EXECUTABLE [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                       "/quillon-run-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot make a folder for the run's report in %s: %s\n", argv[0], folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const std::filesystem::path unfinished = std::filesystem::path(folder) / "unfinished";
  const std::filesystem::path report = std::filesystem::path(folder) / "report.json";
  ::setenv("TEST_PREMATURE_EXIT_FILE", unfinished.c_str(), 1);
  ::setenv("GTEST_OUTPUT", ("json:" + report.string()).c_str(), 1);

  pid_t child = 0;
  const int error = ::posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ);
  int waitStatus = 0;
  if (error == 0) {
    while (::waitpid(child, &waitStatus, 0) == -1 && errno == EINTR) {
    }
  }
  std::error_code ignored;
  const bool finished = !std::filesystem::exists(unfinished, ignored);
  const std::string reportText = ReadFile(report);
  std::filesystem::remove_all(folder, ignored);

  if (error != 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[1], std::strerror(error));
    return 1;
  }
  std::fflush(stdout);
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    std::fprintf(stderr, "\nThe test process was ended by signal %d (%s).\n", signal, ::strsignal(signal));
    std::fflush(stderr);
    EndBySignal(signal);
  }
  const Verdict verdict = Judge(finished, WEXITSTATUS(waitStatus), reportText);
  if (!verdict.message.empty()) std::fprintf(stderr, "\n%s\n", verdict.message.c_str());
  return verdict.status;
}
