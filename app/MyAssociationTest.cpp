// The file association: on Windows (the family substituted) the keys it writes into an in-memory
// registry and the shell's notification; elsewhere the error line and nothing else.
#include "app/MyAssociation.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "platform/Registry.h"
#include "testing/AppTestScope.h"
#include "testing/MemoryRegistryStore.h"
#include "testing/RecordingShell.h"

namespace {

using Quillon::MyAssociation;
using QuillonTest::AppTestScope;

// Substitutes the Windows family so that AssociateToFiles takes its registry path on any host.
void WindowsFamily(TestSupport::FakeEnvironment& env) { env.SetOsFamily(Platform::OperatingSystemFamily::WindowsNT); }

void Associate() {
  // Extension "msg" becomes the ".msg" key and the "MSG File" description.
  MyAssociation::AssociateToFiles("Quillon.exe", "C:\\Program Files\\Quillon\\Quillon.exe", "Tessaro.msgfile", "msg");
}

// The whole registry after an association on an empty one; `extension` is the default value of
// the extension key and `progids` the value of OpenWithProgids.
std::string Expected(const std::string& extension = "@ = String \"Tessaro.msgfile\"",
                     const std::string& progids = "Tessaro.msgfile = None []") {
  // The dump puts each key on its own line and each value indented by two blanks, with default
  // values shown as "@"; parent keys created on the way appear with no values.
  const std::string root = "HKEY_CURRENT_USER\\Software\\Classes";
  const std::string command = "@ = String \"\"C:\\Program Files\\Quillon\\Quillon.exe\" \"%1\"\"";
  const std::string icon = "@ = String \"\"C:\\Program Files\\Quillon\\Quillon.exe\",0\"";
  return "HKEY_CURRENT_USER\\Software\n" + root + "\n" +
         root + "\\.msg\n  " + extension + "\n" +
         root + "\\.msg\\OpenWithList\n  Quillon.exe = String \"\"\n" +
         root + "\\.msg\\OpenWithProgids\n  " + progids + "\n" +
         root + "\\Applications\n" +
         root + "\\Applications\\Quillon.exe\n" +
         root + "\\Applications\\Quillon.exe\\DefaultIcon\n  " + icon + "\n" +
         root + "\\Applications\\Quillon.exe\\shell\n" +
         root + "\\Applications\\Quillon.exe\\shell\\open\n" +
         root + "\\Applications\\Quillon.exe\\shell\\open\\command\n  " + command + "\n" +
         root + "\\Tessaro.msgfile\n  @ = String \"MSG File (opened by Quillon.exe)\"\n" +
         root + "\\Tessaro.msgfile\\DefaultIcon\n  " + icon + "\n" +
         root + "\\Tessaro.msgfile\\shell\n" +
         root + "\\Tessaro.msgfile\\shell\\open\n" +
         root + "\\Tessaro.msgfile\\shell\\open\\command\n  " + command + "\n";
}

// Runs twice, and the second run must leave an identical registry.
TEST(MyAssociation, WritesEveryKeyNotifiesTheShellOnceAndAgainChangesNothing) {
  AppTestScope scope(WindowsFamily);
  TestSupport::MemoryRegistryStore registry;
  TestSupport::RecordingShell shell;
  Associate();
  EXPECT_EQ(registry.Dump(), Expected());
  // Exactly one notification after the first run, with flags 0.
  EXPECT_EQ(shell.Notifications(), (std::vector<TestSupport::RecordingShell::Notification>{{0x08000000, 0}}));
  EXPECT_EQ(scope.console.Out(), "Successfully associated files with this application.\n");
  Associate();
  EXPECT_EQ(registry.Dump(), Expected());
  // The second run notifies the shell again, so there are two notifications in all.
  EXPECT_EQ(shell.Count(), 2);
}

TEST(MyAssociation, TheExtensionsDefaultIsSetOnlyWhenAbsentBlankOrNotText) {
  struct Case {
    const char* name;
    Platform::RegistryValue value;
    Platform::RegistryValueKind kind;
    const char* after;
  };
  // A class already set by another program stays; a blank string and a non-text DWord value are
  // replaced by ours.
  const Case cases[] = {
      {"another program's class", std::string("Other.msgfile"), Platform::RegistryValueKind::String,
       "@ = String \"Other.msgfile\""},
      {"blank", std::string(" \t"), Platform::RegistryValueKind::String, "@ = String \"Tessaro.msgfile\""},
      {"a number", int32_t{7}, Platform::RegistryValueKind::DWord, "@ = String \"Tessaro.msgfile\""},
  };
  for (const Case& c : cases) {
    AppTestScope scope(WindowsFamily);
    TestSupport::MemoryRegistryStore registry;
    // Seeds the extension's default value before the association runs.
    Platform::Registry::CurrentUser()->CreateSubKey("Software\\Classes\\.msg")->SetValue("", c.value, c.kind);
    Associate();
    EXPECT_EQ(registry.Dump(), Expected(c.after)) << c.name;
  }
}

TEST(MyAssociation, AStoreRefusingKindNoneGetsAnEmptyStringValue) {
  AppTestScope scope(WindowsFamily);
  TestSupport::MemoryRegistryStore registry;
  // The store now throws on a value of kind None, so OpenWithProgids falls back to an empty
  // string.
  registry.RefuseKindNone(true);
  Associate();
  EXPECT_EQ(registry.Dump(), Expected("@ = String \"Tessaro.msgfile\"", "Tessaro.msgfile = String \"\""));
  // The fallback writes no error line.
  EXPECT_EQ(scope.console.Error(), "");
}

TEST(MyAssociation, AFailureKeepsTheKeysWrittenBeforeAndIsAnErrorLine) {
  AppTestScope scope(WindowsFamily);
  TestSupport::MemoryRegistryStore registry;
  TestSupport::RecordingShell shell;
  // The write of the Applications DefaultIcon fails; the class key tree and the Applications
  // command key, written before it, must stay.
  registry.FailAt("Software\\Classes\\Applications\\Quillon.exe\\DefaultIcon",
                  std::make_exception_ptr(Platform::UnauthorizedAccessException("Access to the registry key is denied.")));
  Associate();
  EXPECT_EQ(scope.console.Error(), "! Error Error associating files: Access to the registry key is denied.\n");
  // After a failure there is no success line and no notification.
  EXPECT_EQ(scope.console.Out(), "");
  EXPECT_EQ(shell.Count(), 0);
  const std::string root = "HKEY_CURRENT_USER\\Software\\Classes";
  const std::string command = "@ = String \"\"C:\\Program Files\\Quillon\\Quillon.exe\" \"%1\"\"";
  // There is no .msg key, because the extension is written after the failing step.
  EXPECT_EQ(registry.Dump(),
            "HKEY_CURRENT_USER\\Software\n" + root + "\n" + root + "\\Applications\n" + root +
                "\\Applications\\Quillon.exe\n" + root + "\\Applications\\Quillon.exe\\shell\n" + root +
                "\\Applications\\Quillon.exe\\shell\\open\n" + root + "\\Applications\\Quillon.exe\\shell\\open\\command\n  " +
                command + "\n" + root + "\\Tessaro.msgfile\n  @ = String \"MSG File (opened by Quillon.exe)\"\n" + root +
                "\\Tessaro.msgfile\\DefaultIcon\n  @ = String \"\"C:\\Program Files\\Quillon\\Quillon.exe\",0\"\n" + root +
                "\\Tessaro.msgfile\\shell\n" + root + "\\Tessaro.msgfile\\shell\\open\n" + root +
                "\\Tessaro.msgfile\\shell\\open\\command\n  " + command + "\n");
}

TEST(MyAssociation, ElsewhereOnlyTheErrorLine) {
  // The default scope is not Windows, so nothing reaches the registry or the shell.
  AppTestScope scope;
  TestSupport::MemoryRegistryStore registry;
  TestSupport::RecordingShell shell;
  Associate();
  EXPECT_EQ(scope.console.Error(), "! Error File association is only available on Windows.\n");
  EXPECT_EQ(registry.Dump(), "");
  EXPECT_EQ(shell.Count(), 0);
}

}  // namespace
