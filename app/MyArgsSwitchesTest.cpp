// The switches: what each one does and whether it ends the program, with which exit code.
#include "app/MyArgsSwitches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "platform/Exception.h"
#include "testing/AppTestScope.h"
#include "testing/RecordingProcessStarter.h"
#include "testing/ScratchFolder.h"

namespace {

using Quillon::MyArgsSwitches;
using QuillonTest::AppTestScope;

// Start-up as far as the switches need it: the working folder, the log's path, the settings.
void StartUp() {
  Quillon::MyInit::InitLanguage();
  Quillon::MyInit::InitVars();
  Quillon::MyLog::InitLog();
  Quillon::MyOptions::InitConfig();
}

// One case per document switch, each run in its own scope so that one case's LANG and files do not
// reach the next.
TEST(MyArgsSwitches, DocumentSwitchesOpenTheirFileOrEndWithMinusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* lang;
    const char* document;  // in the working folder
    // Whether the document exists before the call; when false, nothing may start and the call ends
    // with -1.
    bool present;
    std::optional<int> exitCode;
  };
  // The cases mix letter cases, put a switch after a plain file argument, and under it_IT expect
  // the Italian README and licence names.
  const Case cases[] = {
      {{"--readme"}, "en_US.UTF-8", "README.html", true, 0},
      {{"file.msg", "-R"}, "it_IT.UTF-8", "LEGGIMI.html", true, 0},
      {{"--License"}, "en_US.UTF-8", "license.txt", true, 0},
      {{"--license"}, "it_IT.UTF-8", "licenza.txt", true, 0},
      {{"-oo"}, "en_US.UTF-8", "appsettings.json", true, 0},
      {{"--OPENOPT"}, "en_US.UTF-8", "appsettings.json", true, 0},
      {{"--readme"}, "en_US.UTF-8", "README.html", false, -1},
      {{"--log"}, "en_US.UTF-8", "Quillon_log.txt", false, -1},
  };
  for (const Case& c : cases) {
    AppTestScope scope([&](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", c.lang); });
    StartUp();
    const std::string document = scope.MainDir() + "/" + c.document;
    // Writes a one-byte document only when it is missing, under the home's Documents/Quillon,
    // which the expected path treats as MainDir.
    if (c.present && !std::filesystem::exists(document)) {
      scope.home.WriteFile("Documents/Quillon/" + std::string(c.document), Platform::Bytes{'x'});
    }
    TestSupport::RecordingProcessStarter starter;
    EXPECT_EQ(MyArgsSwitches::ProcessSwitches(c.args), c.exitCode) << c.document;
    if (c.present) {
      ASSERT_EQ(starter.Starts().size(), 1u) << c.document;
      // The opener's only argument is the document's full path.
      EXPECT_EQ(starter.Starts()[0].ArgumentList(), std::vector<std::string>{document});
      EXPECT_EQ(scope.console.Out(), "Starting xdg-open\n");
    } else {
      EXPECT_TRUE(starter.Starts().empty());
      // The prefix "! Error " has 8 characters, so the FileNotExists text must begin right after
      // it.
      EXPECT_EQ(scope.console.Error().find("The file not exists: " + document + "\n"), 8u) << scope.console.Error();
    }
  }
}

// --log opens the file the log is written to now: Quillon_log.txt at first, the highest-numbered
// file once the log has rolled (after five rolls Quillon_log.txt itself is long deleted).
TEST(MyArgsSwitches, LogOpensTheFileBeingWrittenAlsoAfterTheLogRolled) {
  AppTestScope scope;
  StartUp();
  TestSupport::RecordingProcessStarter starter;
  // Logs one entry first, so Quillon_log.txt exists when the first --log opens it.
  Quillon::MyLog::AppLogger().Info("first");
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"--log"}), 0);
  // 600 entries of 950 characters, about 570 000 characters in all, roll the log until
  // Quillon_log.txt is gone, as the next line checks.
  for (int i = 0; i < 600; ++i) Quillon::MyLog::AppLogger().Info(std::string(950, 'x'));
  ASSERT_FALSE(std::filesystem::exists(scope.MainDir() + "/Quillon_log.txt"));
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"--log"}), 0);
  ASSERT_EQ(starter.Starts().size(), 2u) << scope.console.Error();
  EXPECT_EQ(starter.Starts()[0].ArgumentList(), std::vector<std::string>{scope.MainDir() + "/Quillon_log.txt"});
  std::vector<std::string> logs;
  for (const std::string& name : TestSupport::ScratchFolder::FileNames(scope.MainDir())) {
    // rfind at position 0 matches only at the start of the name, which makes this a prefix test.
    if (name.rfind("Quillon_log", 0) == 0) logs.push_back(name);
  }
  // Three log files remain, and the last one listed, Quillon_log_05.txt, is the one the second
  // --log must open.
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs.back(), "Quillon_log_05.txt");
  EXPECT_EQ(starter.Starts()[1].ArgumentList(), std::vector<std::string>{scope.MainDir() + "/" + logs.back()});
  EXPECT_EQ(scope.console.Error(), "");
}

TEST(MyArgsSwitches, ADocumentWhoseOpenerCannotStartEndsWithMinusOne) {
  AppTestScope scope;
  StartUp();
  TestSupport::RecordingProcessStarter starter;
  // Every start now throws, so the opener for the settings file cannot start.
  starter.FailWith(std::make_exception_ptr(Platform::Win32Exception("cannot start xdg-open")));
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"-oo"}), -1);
  EXPECT_EQ(scope.console.Error(), "! Error cannot start xdg-open\n");
}

TEST(MyArgsSwitches, SilentAndVerboseStoreTheSettingAndGoOn) {
  AppTestScope scope;
  StartUp();
  TestSupport::RecordingProcessStarter starter;
  std::string settingsAtOpen;
  // Captures the settings file at the moment the opener starts, which proves --silent was stored
  // before -r ran.
  starter.OnStart([&](const Platform::ProcessStartInfo&) { settingsAtOpen = AppTestScope::ReadText(scope.SettingsPath()); });
  // --silent is stored before a later switch opens the README.
  scope.home.WriteFile("Documents/Quillon/README.html", Platform::Bytes{'x'});
  // The plain argument is skipped, --SILENT is stored, then -r opens the README and ends the loop
  // with 0.
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"a.msg", "--SILENT", "-r"}), 0);
  EXPECT_EQ(settingsAtOpen, "{\r\n  \"Silent\": 1\r\n}\r\n");
  EXPECT_TRUE(Quillon::MyOptions::Silent());
  EXPECT_EQ(scope.console.Out(), "");  // also "Starting xdg-open" is silent now
  // Silent hides the console output, but the log still records the AutoSilent line.
  EXPECT_EQ(AppTestScope::LogFileEntries(scope.MainDir() + "/Quillon_log.txt")[0], "INFO|Auto silent => ON");

  // No switch here ends the program, so there is no exit code.
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"-v", "a.msg"}), std::nullopt);
  EXPECT_FALSE(Quillon::MyOptions::Silent());
  EXPECT_EQ(scope.console.Out(), "Auto silent => OFF\n");
  EXPECT_EQ(AppTestScope::ReadText(scope.SettingsPath()), "{\r\n  \"Silent\": 0\r\n}\r\n");
}

// Lower-casing is the invariant culture's: under Turkish, "--SILENT" still reads "--silent" (the
// current culture would give a dotless i).
TEST(MyArgsSwitches, SwitchesMatchInAnyLetterCaseUnderEveryCulture) {
  AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", "tr_TR.UTF-8"); });
  StartUp();
  // Both switches match and neither ends the program; the log keeps them in argument order.
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"--SILENT", "--VERBOSE"}), std::nullopt);
  EXPECT_EQ(AppTestScope::LogFileEntries(scope.MainDir() + "/Quillon_log.txt"),
            (std::vector<std::string>{"INFO|Auto silent => ON", "INFO|Auto silent => OFF"}));
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"-H"}), 0);
  EXPECT_NE(scope.console.Out().find("*** Syntax:"), std::string::npos);
}

TEST(MyArgsSwitches, HelpAssociateAndDesklinkOnLinux) {
  AppTestScope scope;
  StartUp();
  TestSupport::RecordingProcessStarter starter;
  // -dl does not end the loop; on this system it only writes its error line.
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"-dl", "a.msg"}), std::nullopt);
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"a.msg", "--help", "-s"}), 0);
  EXPECT_FALSE(Quillon::MyOptions::Silent());  // the help ended the loop first
  // --associate ends with 0 before -s is reached, so Silent stays off.
  EXPECT_EQ(MyArgsSwitches::ProcessSwitches({"--associate", "-s"}), 0);
  EXPECT_EQ(scope.console.Error(), "! Error Desktop shortcuts are only supported on Windows\n"
                                   "! Error File association is only available on Windows.\n");
  // The help's option lines show language EN and the silent state OFF.
  EXPECT_NE(scope.console.Out().find("Current language: EN\nAuto silent => OFF\n"), std::string::npos)
      << scope.console.Out();
  // Neither the help nor the Windows-only switches start a process.
  EXPECT_TRUE(starter.Starts().empty());
}

}  // namespace
