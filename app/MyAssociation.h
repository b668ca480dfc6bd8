// File: app/MyAssociation.h
//
// MyAssociation: registers the program, for the current user only, as a program that opens .msg
// files, in the per-user classes part of the Windows registry, then tells the shell that
// associations changed. On other systems it only writes AssocOnlyWindows.
//
// Keys written (each created when missing; default values "@"):
//   Software\Classes\<class>                       @ = "MSG File (opened by <exe name>)"
//   Software\Classes\<class>\DefaultIcon           @ = "\"<exe path>\",0"
//   Software\Classes\<class>\shell\open\command    @ = "\"<exe path>\" \"%1\""
//   Software\Classes\Applications\<exe name>\shell\open\command, \DefaultIcon: the same two values
//   Software\Classes\.msg\OpenWithProgids          <class> = empty data of kind None (or an empty
//                                                  string where the store refuses that kind)
//   Software\Classes\.msg\OpenWithList             <exe name> = ""
//   Software\Classes\.msg                          @ = <class>, only when absent, blank or not text
//
// Example:
//   MyAssociation::AssociateToFiles("Quillon.exe", exePath, "Tessaro.msgfile", "msg");
#pragma once

#include <string>

namespace Quillon {

class MyAssociation {
 public:
  MyAssociation() = delete;

  // AssociateToFiles: writes the keys above, then RefreshShell and AssocOk; a failure writes
  // AssocError + its message (the keys written before it stay).
  static void AssociateToFiles(const std::string& exeName, const std::string& exePath, const std::string& progId,
                               const std::string& extension);
  // RefreshShell: the shell's notification of a changed association (flags 0, no items); any
  // failure is ignored.
  static void RefreshShell();
};

}  // namespace Quillon
