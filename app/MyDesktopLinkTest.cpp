// The desktop shortcut: on Windows (the family substituted) the script written, the script host's
// start and the clean-up; elsewhere the error line only.
#include "app/MyDesktopLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/AppTestScope.h"
#include "testing/RecordingProcessStarter.h"

namespace {

using Quillon::MyDesktopLink;
using QuillonTest::AppTestScope;

// Windows, with a blank in the program's path (the test puts one in the desktop's too).
void Windows(TestSupport::FakeEnvironment& env) {
  // The program's path has a blank, so the expected script shows such a path inside its quoted
  // literals.
  env.SetOsFamily(Platform::OperatingSystemFamily::WindowsNT).SetRawProcessPath("/opt/My Apps/Quillon");
}

bool IsEmptyFolder(const std::string& path) { return std::filesystem::is_empty(path); }

TEST(MyDesktopLink, WritesTheScriptRunsItHiddenAndDeletesIt) {
  AppTestScope scope(Windows);
  // Points the desktop at a folder in the fake home whose name has a blank.
  scope.environment->SetVariable("XDG_DESKTOP_DIR", scope.home.File("My Desktop"));
  TestSupport::RecordingProcessStarter starter;
  std::string script;
  // Reads the script while the process is being started, because the script is deleted before
  // AppShortcutToDesktop returns.
  starter.OnStart([&](const Platform::ProcessStartInfo& info) {
    ASSERT_EQ(info.ArgumentList().size(), 1u);
    const std::string quoted = info.ArgumentList()[0];
    // Drops the surrounding double quotes to get the script's path.
    script = AppTestScope::ReadText(quoted.substr(1, quoted.size() - 2));
  });
  MyDesktopLink::AppShortcutToDesktop();

  ASSERT_EQ(starter.Starts().size(), 1u);
  const std::vector<Platform::ProcessStartInfo> starts = starter.Starts();
    const Platform::ProcessStartInfo& start = starts[0];
  EXPECT_EQ(start.FileName(), "wscript.exe");
  const std::string argument = start.ArgumentList()[0];
  const std::string temp = scope.home.File("tmp") + "/";
  ASSERT_EQ(argument.rfind("\"" + temp + "create_shortcut_", 0), 0u) << argument;
  // "create_shortcut_" + a GUID in its hyphenated lower-case form + ".vbs", between double quotes.
  const std::string guid = argument.substr(1 + temp.size() + 16, 36);
  EXPECT_EQ(argument, "\"" + temp + "create_shortcut_" + guid + ".vbs\"");
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef-"), std::string::npos) << guid;
  EXPECT_TRUE(start.CreateNoWindow());
  EXPECT_FALSE(start.UseShellExecute());
  EXPECT_EQ(start.WindowStyle(), Platform::ProcessWindowStyle::Hidden);
  // One wait of 5000 ms and one disposal of the started process.
  EXPECT_EQ(starter.Waits(), std::vector<int>{5000});
  EXPECT_EQ(starter.Disposals(), 1);

  const std::string blanks(16, ' ');
  EXPECT_EQ(script, "Set oWS = WScript.CreateObject(\"WScript.Shell\")\r\n" + blanks +
                        "Set oLink = oWS.CreateShortcut(\"" + scope.home.File("My Desktop/Quillon.lnk") + "\")\r\n" + blanks +
                        "oLink.TargetPath = \"/opt/My Apps/Quillon\"\r\n" + blanks +
                        "oLink.WorkingDirectory = \"/opt/My Apps\"\r\n" + blanks + "oLink.Save");
  // The temporary folder is empty again, so the script was deleted after the run.
  EXPECT_TRUE(IsEmptyFolder(scope.home.File("tmp")));
  EXPECT_EQ(scope.console.Out(), "Desktop shortcuts created\n");

  // A second call finds the shortcut (the script host made it) and starts nothing.
  std::filesystem::create_directories(scope.home.File("My Desktop"));
  scope.home.WriteFile("My Desktop/Quillon.lnk", Platform::Bytes{1});
  MyDesktopLink::AppShortcutToDesktop();
  // Still one start, because an existing shortcut means no second script.
  EXPECT_EQ(starter.Starts().size(), 1u);
  EXPECT_EQ(scope.console.Out(), "Desktop shortcuts created\nDesktop shortcut yet exists\n");
}

TEST(MyDesktopLink, AScriptHostThatCannotStartLeavesNoScriptAndAnErrorLine) {
  AppTestScope scope(Windows);
  TestSupport::RecordingProcessStarter starter;
  // Every start throws, as it would if the script host were missing.
  starter.FailWith(std::make_exception_ptr(Platform::Win32Exception("wscript.exe is missing")));
  MyDesktopLink::AppShortcutToDesktop();
  EXPECT_EQ(starter.Starts().size(), 1u);
  // The script was written before the start failed, and it still got deleted.
  EXPECT_TRUE(IsEmptyFolder(scope.home.File("tmp")));
  // FileCorrupted, the line end added by AppShortcutToDesktop and the exception's message, all
  // after the error prefix.
  EXPECT_EQ(scope.console.Error(),
            "! Error The file is corrupted, not accessible or of wrong format: \nwscript.exe is missing\n");
  EXPECT_EQ(scope.console.Out(), "");
}

TEST(MyDesktopLink, ScriptTextDoublesQuotesInPaths) {
  // A path with one double quote appears with that quote doubled inside the CreateShortcut
  // literal.
  EXPECT_EQ(MyDesktopLink::ScriptText("/a\"b.lnk", "/t", "/w"),
            "Set oWS = WScript.CreateObject(\"WScript.Shell\")\r\n" + std::string(16, ' ') +
                "Set oLink = oWS.CreateShortcut(\"/a\"\"b.lnk\")\r\n" + std::string(16, ' ') +
                "oLink.TargetPath = \"/t\"\r\n" + std::string(16, ' ') + "oLink.WorkingDirectory = \"/w\"\r\n" +
                std::string(16, ' ') + "oLink.Save");
}

TEST(MyDesktopLink, ElsewhereOnlyTheErrorLine) {
  AppTestScope scope;
  TestSupport::RecordingProcessStarter starter;
  MyDesktopLink::AppShortcutToDesktop();
  // Only the error line is written, and no process is started.
  EXPECT_EQ(scope.console.Error(), "! Error Desktop shortcuts are only supported on Windows\n");
  EXPECT_TRUE(starter.Starts().empty());
}

}  // namespace
