// File: app/Program.h
//
// Program: the program's entry. Run goes through start-up (language, working folder, log, settings,
// documents, title, update check, an empty line), the switches, the expansion of the arguments and
// the conversion of every file, each preceded by "i/n - " on standard output, then the totals, and
// gives the exit code: -1 without arguments, when a document to open is missing or cannot be
// opened, or after a failure nothing else handled (written as an error line); else 0, also when
// conversions failed. Main ends the process with that code through Exit.
//
// app/Program.cpp holds the executable's main, which calls Main.
//
// Example:
//   int main(int argc, char** argv) { Quillon::Program::Main(Quillon::Program::Arguments(argc, argv)); }
#pragma once

#include <string>
#include <vector>

namespace Quillon {

class Program {
 public:
  Program() = delete;

  // Arguments: argv[1] to argv[argc - 1].
  static std::vector<std::string> Arguments(int argc, char** argv);
  // Main: opens any of the standard descriptors 0-2 that is closed on /dev/null, ignores SIGPIPE
  // and SIGXFSZ (a write past a file-size limit fails with EFBIG, which the conversion reports),
  // has SIGINT, SIGTERM and SIGHUP remove an .eml's temporary before they end the process
  // (AtomicFile::RemoveTemporariesOnInterrupt), registers the executable as the type registry's
  // entry module, runs Run and ends through Exit with its code.
  [[noreturn]] static void Main(const std::vector<std::string>& args);
  // Run: every step of a run; the exit code.
  static int Run(const std::vector<std::string>& args);
  // Exit: ends the process with the code (std::exit: the process-exit handlers run).
  [[noreturn]] static void Exit(int exitCode);

  // Tests only: every module's state as before a first run.
  static void ResetForTesting();
};

}  // namespace Quillon
