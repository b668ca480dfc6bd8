// The settings file: the line edit (text in, bytes out), reading the file at start-up with its
// failures, and writing it through a switch.
#include "app/MyOptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/MyInit.h"
#include "testing/AppTestScope.h"
#include "testing/FailingFileSystem.h"

namespace {

using Quillon::MyOptions;
using QuillonTest::AppTestScope;

// Each case feeds a text and a value for the key "Silent" and compares exact bytes. Output lines
// are always joined by CR LF, so LF-only input comes back with CR LF. "SilentMode" is not matched
// because the trimmed line must start with the quoted key, closing quote included. A trailing CR
// LF leaves an empty last piece, so the output ends in CR LF too. Without a closing "}" nothing is
// inserted and only the line endings change.
TEST(MyOptions, EditAppSettingsRewritesTheKeysLineOrInsertsItBeforeTheLastBrace) {
  // name labels a failing case; text is the input; value is written unquoted; expected is the
  // exact result.
  struct Case {
    const char* name;
    const char* text;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"default file", "{\r\n  \"Silent\": 0\r\n}\r\n", "1", "{\r\n  \"Silent\": 1\r\n}\r\n"},
      {"comma kept", "{\r\n  \"Silent\": 1,\r\n  \"SiteUrl\": \"http://x\"\r\n}", "0",
       "{\r\n  \"Silent\": 0,\r\n  \"SiteUrl\": \"http://x\"\r\n}"},
      {"any indent, every matching line", "{\r\n\t\"Silent\":\"1\" ,\r\n  \"Silent\" : true\r\n}", "0",
       "{\r\n  \"Silent\": 0,\r\n  \"Silent\": 0\r\n}"},
      {"comma after the key before }", "{\r\n  \"SiteUrl\": \"http://x\"\r\n}\r\n", "1",
       "{\r\n  \"SiteUrl\": \"http://x\",\r\n  \"Silent\": 1\r\n}\r\n"},
      {"no comma after {", "{\r\n}", "1", "{\r\n  \"Silent\": 1\r\n}"},
      {"SilentMode is another key; LF only", "{\n  \"SilentMode\": 1\n}\n", "0",
       "{\r\n  \"SilentMode\": 1,\r\n  \"Silent\": 0\r\n}\r\n"},
      {"the last } of the file", "{\r\n  \"A\": {\r\n    \"B\": 1\r\n  }\r\n}", "1",
       "{\r\n  \"A\": {\r\n    \"B\": 1\r\n  },\r\n  \"Silent\": 1\r\n}"},
      {"no }", "[\n  1\n]\n", "1", "[\r\n  1\r\n]\r\n"},
      {"a lone CR stays in its line", "{\r\r\n}", "1", "{\r\r\n  \"Silent\": 1\r\n}"},
      {"blank", " \r\n\t", "1", ""},
  };
  // Every case uses the key "Silent".
  for (const Case& c : cases) EXPECT_EQ(MyOptions::EditAppSettings(c.text, "Silent", c.value), c.expected) << c.name;
}

// A fresh scope has no settings file, so InitConfig writes DefaultSettings. Every test here calls
// MyInit::InitVars before InitConfig.
TEST(MyOptions, InitConfigCreatesTheDefaultFileOnce) {
  AppTestScope scope;
  Quillon::MyInit::InitVars();
  MyOptions::InitConfig();
  EXPECT_EQ(AppTestScope::ReadText(scope.SettingsPath()), "{\r\n  \"Silent\": 0\r\n}\r\n");
  EXPECT_EQ(MyOptions::SettingsPath(), scope.SettingsPath());
  // The default's Silent is the number 0, not the text "1", so the program is not silent and the
  // state reads "OFF".
  EXPECT_FALSE(MyOptions::Silent());
  EXPECT_EQ(MyOptions::GetAutoSilentState(), "OFF");
  // Creating the default file reports nothing.
  EXPECT_EQ(scope.console.Error(), "");
}

// What the file holds at start-up: whether the program is silent, the error line, and the file
// afterwards (a file that cannot be read is left as it is).
TEST(MyOptions, InitConfigReadsSilentAndReportsFilesItCannotUse) {
  // silent is the expected Silent() after start-up; fileAfter is the file's bytes afterwards.
  struct Case {
    const char* name;
    const char* text;
    bool silent;
    // Only the start of the failure's message is given, because the rest is not checked.
    const char* error;       // after "! Error The file is corrupted, ...: <path>\n"; "" none
    const char* fileAfter;
  };
  // The number 1 counts as silent, like the text "1", but true and "" do not. A leading "//"
  // comment is accepted by the reader. A blank file is replaced by the default. Invalid JSON and a
  // top-level array are reported and left untouched.
  const Case cases[] = {
      {"number 1", "{ \"Silent\": 1 }", true, "", "{ \"Silent\": 1 }"},
      {"text 1", "// mine\n{ \"Silent\": \"1\", \"Other\": [1, 2] }", true, "",
       "// mine\n{ \"Silent\": \"1\", \"Other\": [1, 2] }"},
      {"true", "{ \"Silent\": true }", false, "", "{ \"Silent\": true }"},
      {"empty value", "{ \"Silent\": \"\" }", false, "", "{ \"Silent\": \"\" }"},
      {"blank", " \r\n", false, "", "{\r\n  \"Silent\": 0\r\n}\r\n"},
      {"not JSON", "{ \"Silent\": 1,, }", false, "Could not parse the JSON file '", "{ \"Silent\": 1,, }"},
      {"an array", "[1]", false, "Could not parse the JSON file '", "[1]"},
  };
  for (const Case& c : cases) {
    // Each case gets its own scope, so no file or setting carries over to the next case.
    AppTestScope scope;
    scope.WriteSettings(c.text);
    Quillon::MyInit::InitVars();
    MyOptions::InitConfig();
    EXPECT_EQ(MyOptions::Silent(), c.silent) << c.name;
    EXPECT_EQ(AppTestScope::ReadText(scope.SettingsPath()), c.fileAfter) << c.name;
    if (*c.error == '\0') {
      EXPECT_EQ(scope.console.Error(), "") << c.name;
    } else {
      const std::string line =
          "! Error The file is corrupted, not accessible or of wrong format: " + scope.SettingsPath() + "\n" + c.error;
      // rfind(line, 0) == 0 tests for a prefix, so the text after the failure message's opening
      // quote may vary.
      EXPECT_EQ(scope.console.Error().rfind(line, 0), 0u) << c.name << ": " << scope.console.Error();
      // After a failed read, Config stays empty.
      EXPECT_TRUE(MyOptions::Config().Count() == 0) << c.name;
    }
  }
}

TEST(MyOptions, InitConfigWithAFolderInPlaceOfTheFileReportsItAndGoesOn) {
  AppTestScope scope;
  // A folder stands where the settings file should be, so it can be neither created nor read.
  std::filesystem::create_directories(scope.SettingsPath());
  Quillon::MyInit::InitVars();
  MyOptions::InitConfig();
  // The report is the FileCorrupted line, the path, a newline, then the access-denied message,
  // each ended by a newline.
  EXPECT_EQ(scope.console.Error(), "! Error The file is corrupted, not accessible or of wrong format: " +
                                       scope.SettingsPath() + "\nAccess to the path '" + scope.SettingsPath() +
                                       "' is denied.\n");
  // The folder is left in place, and start-up goes on.
  EXPECT_TRUE(std::filesystem::is_directory(scope.SettingsPath()));
  EXPECT_FALSE(MyOptions::Silent());
}

TEST(MyOptions, AddOrUpdateAppSettingsWritesTheValueAndRereadsTheFile) {
  AppTestScope scope;
  // The input has a comment line, LF endings and no Silent key, so the edit must insert the key.
  scope.WriteSettings("{\n  // kept\n  \"SiteUrl\": \"http://example.invalid\"\n}");
  Quillon::MyInit::InitVars();
  MyOptions::InitConfig();
  MyOptions::AddOrUpdateAppSettings("Silent", "1");
  // The comment is kept. Lines become CR LF, the SiteUrl line gains a comma, and Silent goes
  // before the last "}". The result has no final CR LF because the input had none.
  EXPECT_EQ(AppTestScope::ReadText(scope.SettingsPath()),
            "{\r\n  // kept\r\n  \"SiteUrl\": \"http://example.invalid\",\r\n  \"Silent\": 1\r\n}");
  // "ON" shows that Config was reread after the write.
  EXPECT_EQ(MyOptions::GetAutoSilentState(), "ON");
  // A successful write prints nothing.
  EXPECT_EQ(scope.console.Out(), "");
}

// A failed write goes straight to standard output (even when silent, and not to the log), leaves
// the file and the settings read before as they were.
TEST(MyOptions, AFailedWriteIsReportedOnStandardOutputAndKeepsFileAndSettings) {
  AppTestScope scope;
  Quillon::MyInit::InitVars();
  MyOptions::InitConfig();
  // Silent is set to show that the failure line is printed even then.
  MyOptions::SetSilent(true);
  {
    // The rename over the settings file fails with EIO only while files lives, up to the closing
    // brace.
    TestSupport::FailingFileSystem files;
    files.Fail(TestSupport::FileCall::Rename, EIO);
    MyOptions::AddOrUpdateAppSettings("Silent", "1");
  }
  // Output starts with the WritingSettings text, followed at once by the failure's type, message
  // and path, and then a stack line beginning "   at ".
  EXPECT_EQ(scope.console.Out().rfind("writing app settingsSystem.IO.IOException: Input/output error : '" +
                                          scope.SettingsPath() + "'\n   at ",
                                      0),
            0u)
      << scope.console.Out();
  // The settings file still holds the default.
  EXPECT_EQ(AppTestScope::ReadText(scope.SettingsPath()), "{\r\n  \"Silent\": 0\r\n}\r\n");
  // Config still holds the settings read before the failed write.
  EXPECT_EQ(MyOptions::GetAutoSilentState(), "OFF");
  EXPECT_TRUE(scope.Log().empty());
  // The main folder has exactly one entry, the settings file, so no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scope.MainDir()), {}), 1);

  // A folder in place of the file.
  std::filesystem::remove(scope.SettingsPath());
  // A folder now stands in the file's place, so the next write fails with access denied.
  std::filesystem::create_directories(scope.SettingsPath());
  MyOptions::AddOrUpdateAppSettings("Silent", "1");
  EXPECT_NE(scope.console.Out().find("writing app settingsSystem.UnauthorizedAccessException: Access to the path '" +
                                     scope.SettingsPath() + "' is denied."),
            std::string::npos)
      << scope.console.Out();
  EXPECT_TRUE(std::filesystem::is_directory(scope.SettingsPath()));
  // Config is unchanged after this failure too.
  EXPECT_EQ(MyOptions::GetAutoSilentState(), "OFF");
}

}  // namespace
