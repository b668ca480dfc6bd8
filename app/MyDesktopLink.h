// File: app/MyDesktopLink.h
//
// MyDesktopLink: a shortcut to the program on the user's desktop (Windows only), made by a small
// script that the system's script host runs hidden. The script is written to the temporary folder
// under a new name on every call and deleted afterwards in every case.
//
// Example:
//   MyDesktopLink::AppShortcutToDesktop();
#pragma once

#include <string>

namespace Quillon {

class MyDesktopLink {
 public:
  MyDesktopLink() = delete;

  // AppShortcutToDesktop: on other systems than Windows the error LinkOnlyWindows. Else LinkExists
  // when the desktop holds AppName + ".lnk", or the script run and LinkCreated (whatever the script
  // host made of it); a failure writes FileCorrupted, a line end and its message.
  static void AppShortcutToDesktop();
  // CreateShortcutViaVBScript: writes the script, starts "wscript.exe" with its quoted path (no
  // window, no shell, hidden), waits at most 5000 ms and deletes the script, also after a failure.
  static void CreateShortcutViaVBScript(const std::string& shortcutPath, const std::string& targetPath,
                                        const std::string& workingDirectory);
  // ScriptText: the script for these three paths (five lines joined by CR LF, lines 2 to 5 indented
  // by 16 blanks). A double quote in a path is doubled, as the script's string literals need.
  static std::string ScriptText(const std::string& shortcutPath, const std::string& targetPath,
                                const std::string& workingDirectory);
};

}  // namespace Quillon
