// File: app/MyConsole.h
//
// MyConsole: the one way the shell writes to the console. Every line is also logged (Info; error
// lines at Error, whole and without the prefix), and the Silent setting hides the console output
// but never the log. The console comes first, then the log: a failure of the logging call is
// dropped, and a console line that cannot be written (a full device) is lost, so neither ends the
// program.
//
// Example:
//   Quillon::MyConsole::WriteError(Quillon::STRINGHE::FileNotExists() + path);
#pragma once

#include <string>

namespace Quillon {

class MyConsole {
 public:
  MyConsole() = delete;

  // WriteLine: the text and a line end on standard output unless Silent; logged at Info.
  static void WriteLine(const std::string& text);
  // WriteError: ErrorPrefix + HeadAndTail(text, 2040) and a line end on standard error unless
  // Silent; logged at Error whole and without the prefix.
  static void WriteError(const std::string& text);
  // ShowHelp: the banner, the help and the current options (language and silent state); any
  // failure becomes one error line.
  static void ShowHelp();
  // ShowTitle: 86 "*", "*** " + AppName + " - " + the version, the banner, 86 "*".
  static void ShowTitle();
};

}  // namespace Quillon
