// File: testing/ProgramRunner.h
//
// Runs an executable for a test, the way a user's shell would but without one: posix_spawn with
// the arguments as argv, an environment given whole by the test (nothing is inherited but the
// sanitizers' *SAN_OPTIONS), a chosen working folder and a text on standard input. Standard output
// and standard error are captured apart and read together with the input's writing, so no pipe
// fills and blocks the program. Once the program has ended, what it wrote is read and the run
// ends, even if a program it started still holds the pipes. A program still running when the
// watchdog (60 s unless set) runs out is killed, and the test fails.
//
// Example:
//   TestSupport::ProgramRunner runner(QUILLON_PROGRAM);
//   runner.SetVariable("HOME", folder.Path()).SetWorkingDirectory(folder.Path());
//   TestSupport::ProgramRun run = runner.Run({"--help"});
//   EXPECT_EQ(run.exitCode, 0);
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct ProgramRun {
  std::string out;
  std::string error;
  int exitCode = -1;      // the exit status (0-255) when the program ended by itself, else -1
  int signal = 0;         // the signal that ended the program, else 0
  bool timedOut = false;  // the watchdog killed it
};

class ProgramRunner {
 public:
  // The executable's path (no PATH search).
  explicit ProgramRunner(std::string executable);

  // SetVariable: one variable of the program's environment (empty at first).
  ProgramRunner& SetVariable(std::string name, std::string value);
  // SetWorkingDirectory: the program's working folder (the test's own when not set).
  ProgramRunner& SetWorkingDirectory(std::string folder);
  // SetStandardInput: the text the program reads on standard input (empty at first).
  ProgramRunner& SetStandardInput(std::string text);
  // SetWatchdog: how long the program may run (60 s at first).
  ProgramRunner& SetWatchdog(std::chrono::milliseconds limit);
  // OnStarted: called with the program's process id as soon as it has started, before its output
  // is read (so it must return at once: keep the id for another thread that signals the program).
  ProgramRunner& OnStarted(std::function<void(int pid)> started);

  // Run: runs the program to its end. A program that cannot be started or that the watchdog ends
  // adds a test failure (non-fatal) and gives what was captured so far.
  ProgramRun Run(const std::vector<std::string>& arguments = {}) const;

 private:
  std::string executable_;
  std::map<std::string, std::string> variables_;
  std::string workingDirectory_;
  std::string input_;
  std::chrono::milliseconds watchdog_{60000};
  std::function<void(int pid)> started_;
};

}  // namespace TestSupport
