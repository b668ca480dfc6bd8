// File: app/MyOptions.h
//
// MyOptions: the program's settings file, appsettings.json in the working folder, and the Silent
// flag. The file is read with the platform's JSON settings reader and written by a line edit of its
// own (EditAppSettings), so comments, other keys and the layout stay as the user left them. Every
// write goes to a temporary file renamed over the settings file, so a failed write never leaves a
// truncated one.
//
// Keys the program reads: "Silent" ("1": silent) and "SiteUrl" (the update site, MyUpdate).
//
// Example:
//   MyOptions::AddOrUpdateAppSettings("Silent", "1");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonConfiguration.h"

namespace Quillon {

class MyOptions {
 public:
  MyOptions() = delete;

  // The default file: "{", two blanks and "Silent": 0, "}", each ended by CR LF.
  static constexpr std::string_view DefaultSettings = "{\r\n  \"Silent\": 0\r\n}\r\n";

  // SettingsPath: MainDir joined with "appsettings.json" (set by InitConfig).
  static const std::string& SettingsPath();
  // Config: the settings read last; empty before InitConfig and after a file that could not be read.
  static const Platform::ConfigurationData& Config();
  // The value of a key in Config, or none when it is absent or null.
  static std::optional<std::string> GetSetting(std::string_view key);
  static bool Silent();
  static void SetSilent(bool silent);

  // InitConfig: creates the default file when none is there (or the one there is empty or white
  // space only), reads it into Config and sets Silent (true only for the text "1"). A file that
  // cannot be created or read, or is not valid JSON, is reported (FileCorrupted, the path, "\n" and
  // the failure's message), left as it is, and Config stays empty.
  static void InitConfig();
  // CreateDefaultConfig: writes the default file, replacing any file of that name.
  static void CreateDefaultConfig();
  // GetAutoSilentState: "ON" when Config's "Silent" holds "1", else "OFF".
  static std::string GetAutoSilentState();
  // AddOrUpdateAppSettings: writes the value (unquoted) under the key and rereads Config. On failure
  // WritingSettings and the failure's full text go straight to standard output (also when silent,
  // not logged) and Config stays as it was.
  static void AddOrUpdateAppSettings(const std::string& key, const std::string& value);
  // EditAppSettings: the line edit AddOrUpdateAppSettings writes. A blank text gives "". Otherwise
  // the lines (split at CR LF and at LF, empty pieces kept) whose trimmed text starts with the
  // quoted key become two blanks, the quoted key, ": " and the value (with a comma when the line
  // ended with one); with none such, the line is inserted before the last line that is "}" when
  // trimmed, and the line before it gets a comma unless it ends with one or is "{". The lines are
  // joined by CR LF.
  static std::string EditAppSettings(std::string_view text, std::string_view key, std::string_view value);

  // Tests only: no path, empty Config, not silent.
  static void ResetForTesting();
};

}  // namespace Quillon
