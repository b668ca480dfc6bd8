// File: app/STRINGHE.h
//
// STRINGHE: every text the program's shell shows (all but the conversion's own lines), in English
// until SetLangIta switches them to Italian. Three texts of the desktop shortcut have no Italian
// value and stay English. The texts are used exactly as they stand, trailing blanks and all.
//
// Example:
//   Quillon::MyConsole::WriteError(Quillon::STRINGHE::NoArgs());
#pragma once

#include <string>

namespace Quillon {

class STRINGHE {
 public:
  STRINGHE() = delete;

  // SetLangIta: the Italian texts from now on. Calling it again changes nothing.
  static void SetLangIta();
  // IsItalian: whether SetLangIta has run.
  static bool IsItalian();

  // Two lines, each beginning with "*** ": an ownership notice and the terms of use, joined by
  // CR LF.
  static const std::string& Banner();
  // The help: 20 lines joined by CR LF, no line end after the last; the second line starts with
  // the program's name (MyInit::AppName()).
  static std::string HelpText();
  static const std::string& CurrentLanguage();
  static const std::string& ErrorPrefix();
  static const std::string& CantCreateMainDir();
  static const std::string& NoArgs();
  static const std::string& ProcessedFiles();
  static const std::string& ExtractedFiles();
  static const std::string& WritingSettings();
  static const std::string& AutoSilent();
  static const std::string& FileNotExists();
  static const std::string& FileCorrupted();
  static const std::string& UpdateFound();
  static const std::string& UpToDate();
  static const std::string& UpdateError();
  static const std::string& LinkOnlyWindows();
  static const std::string& LinkCreated();
  static const std::string& LinkExists();
  static const std::string& AssocOk();
  static const std::string& AssocError();
  static const std::string& AssocOnlyWindows();

  // Tests only: the English texts again.
  static void ResetForTesting();
};

}  // namespace Quillon
