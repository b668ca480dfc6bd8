/*
 * Tests Registry and RegistryKey against an in-memory store, checking results both by reading keys
 * back and by comparing the store's Dump text. Each test constructs a MemoryRegistryStore before
 * calling CurrentUser and relies on that to have a store installed for its scope. The last test
 * runs with no store and expects the unsupported-platform error.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/MemoryRegistryStore.h"

namespace {

using Platform::Registry::CurrentUser;
using Platform::RegistryValue;
using Platform::RegistryValueKind;

TEST(Registry, CreatesAndOpensKeysWhoseNamesIgnoreCase) {
  TestSupport::MemoryRegistryStore registry;
  // Creating this path also creates Software and Software\Classes, which appear as separate keys
  // in the dump below.
  auto classes = CurrentUser()->CreateSubKey("Software\\Classes\\Vendor.msgfile");
  EXPECT_EQ(classes->Name(), "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.msgfile");
  classes->SetValue("", std::string("MSG File"));
  // Doubled and trailing backslashes are dropped, so this creates shell\open\command.
  classes->CreateSubKey("shell\\\\open\\command\\")->SetValue("", std::string("\"/opt/q\" \"%1\""));
  classes->Close();

  // Different casing still finds the stored keys, while Name() echoes the spelling that was asked
  // for.
  auto again = CurrentUser()->OpenSubKey("SOFTWARE\\classes\\VENDOR.MSGFILE");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Name(), "HKEY_CURRENT_USER\\SOFTWARE\\classes\\VENDOR.MSGFILE");
  EXPECT_EQ(again->GetValue(""), RegistryValue(std::string("MSG File")));
  EXPECT_EQ(again->OpenSubKey("Shell\\Open\\Command")->GetValue(""), RegistryValue(std::string("\"/opt/q\" \"%1\"")));
  // A missing key gives null and a missing value gives nullopt; neither raises.
  EXPECT_EQ(CurrentUser()->OpenSubKey("Software\\Classes\\Absent"), nullptr);
  EXPECT_EQ(again->GetValue("absent"), std::nullopt);

  // Opening an existing key again changes nothing; a value name keeps its first spelling.
  auto reopened = CurrentUser()->CreateSubKey("software\\CLASSES\\vendor.msgfile");
  // The second write replaces the value stored under the first spelling, so the dump shows "Name"
  // holding "two".
  reopened->SetValue("Name", std::string("one"));
  reopened->SetValue("NAME", std::string("two"));
  // Key names in the dump keep the casing from their first creation, and "@" stands for the
  // default value.
  EXPECT_EQ(registry.Dump(),
            "HKEY_CURRENT_USER\\Software\n"
            "HKEY_CURRENT_USER\\Software\\Classes\n"
            "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.msgfile\n"
            "  @ = String \"MSG File\"\n"
            "  Name = String \"two\"\n"
            "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.msgfile\\shell\n"
            "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.msgfile\\shell\\open\n"
            "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.msgfile\\shell\\open\\command\n"
            "  @ = String \"\"/opt/q\" \"%1\"\"\n");
}

TEST(Registry, ReadsBackEveryKind) {
  TestSupport::MemoryRegistryStore registry;
  // A fake environment supplies HOME so that the ExpandString case has a known expansion.
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  environment->SetVariable("HOME", "/home/ada");
  TestSupport::ScopedEnvironmentSource installed(environment);
  auto key = CurrentUser()->CreateSubKey("Kinds");
  struct Case {
    const char* name;
    RegistryValue value;
    RegistryValueKind kind;
    RegistryValue readBack;
  };
  // readBack differs from value only for ExpandString, whose %HOME% is expanded on read; the dump
  // below still shows the stored, unexpanded text.
  const Case cases[] = {
      {"string", std::string("text"), RegistryValueKind::String, std::string("text")},
      {"expand", std::string("%HOME%\\x"), RegistryValueKind::ExpandString, std::string("/home/ada\\x")},
      {"binary", Platform::Bytes{0x01, 0xFF}, RegistryValueKind::Binary, Platform::Bytes{0x01, 0xFF}},
      {"dword", int32_t{-1}, RegistryValueKind::DWord, int32_t{-1}},
      {"qword", int64_t{1} << 40, RegistryValueKind::QWord, int64_t{1} << 40},
      {"multi", std::vector<std::string>{"a", ""}, RegistryValueKind::MultiString, std::vector<std::string>{"a", ""}},
      {"none", Platform::Bytes{}, RegistryValueKind::None, Platform::Bytes{}},
  };
  // SCOPED_TRACE adds the failing case's name to assertion messages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key->SetValue(c.name, c.value, c.kind);
    EXPECT_EQ(key->GetValueKind(c.name), c.kind);
    EXPECT_EQ(key->GetValue(c.name), c.readBack);
  }
  // With no kind given, an int64_t is stored as QWord.
  key->SetValue("inferred", int64_t{7});
  EXPECT_EQ(key->GetValueKind("inferred"), RegistryValueKind::QWord);
  // A missing value makes GetValueKind raise, unlike GetValue.
  EXPECT_TRUE(TestSupport::Raises({"System.IO.IOException", "The specified registry key does not exist."},
                                  [&] { key->GetValueKind("absent"); }));
  // A std::string given with DWord is refused, and the dump has no value named x, so nothing was
  // written.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentException",
       "The type of the value object did not match the specified RegistryValueKind or the object could not be properly "
       "converted."},
      [&] { key->SetValue("x", std::string("1"), RegistryValueKind::DWord); }));
  // The dump lists values by name rather than by write order; 1 << 40 appears as 1099511627776 and
  // the int32_t -1 stays -1.
  EXPECT_EQ(registry.Dump(),
            "HKEY_CURRENT_USER\\Kinds\n"
            "  binary = Binary [01 ff]\n"
            "  dword = DWord -1\n"
            "  expand = ExpandString \"%HOME%\\x\"\n"
            "  inferred = QWord 7\n"
            "  multi = MultiString [\"a\", \"\"]\n"
            "  none = None []\n"
            "  qword = QWord 1099511627776\n"
            "  string = String \"text\"\n");
}

TEST(Registry, RefusesWritesThroughAReadOnlyKeyAndUseAfterClose) {
  TestSupport::MemoryRegistryStore registry;
  CurrentUser()->CreateSubKey("Software");
  // OpenSubKey opens read-only by default.
  auto readOnly = CurrentUser()->OpenSubKey("Software");
  const TestSupport::ExpectedError noWrite{"System.UnauthorizedAccessException", "Cannot write to the registry key."};
  // SetValue and CreateSubKey both refuse a read-only key with the same error.
  EXPECT_TRUE(TestSupport::Raises(noWrite, [&] { readOnly->SetValue("", std::string("x")); }));
  EXPECT_TRUE(TestSupport::Raises(noWrite, [&] { readOnly->CreateSubKey("Classes"); }));
  auto writable = CurrentUser()->OpenSubKey("Software", true);
  writable->SetValue("", std::string("x"));
  // Both keys share the installed store, so a write through the writable key shows through the
  // read-only one.
  EXPECT_EQ(readOnly->GetValue(""), RegistryValue(std::string("x")));

  readOnly->Close();
  // Dispose after Close must not raise, since closing twice is allowed.
  readOnly->Dispose();
  // The message ends with the key's name as the object name.
  const TestSupport::ExpectedError closed{"System.ObjectDisposedException",
                                          "Cannot access a closed registry key.\nObject name: 'HKEY_CURRENT_USER\\Software'."};
  EXPECT_TRUE(TestSupport::Raises(closed, [&] { readOnly->GetValue(""); }));
  EXPECT_TRUE(TestSupport::Raises(closed, [&] { readOnly->OpenSubKey("Classes"); }));
  EXPECT_TRUE(TestSupport::Raises(closed, [&] { readOnly->SetValue("", std::string("y")); }));
}

TEST(Registry, StoreFailuresReachTheCaller) {
  TestSupport::MemoryRegistryStore registry;
  registry.RefuseKindNone(true);
  // The failure path is written in lowercase, so matching the mixed-case request below depends on
  // the store comparing paths without regard to case.
  registry.FailAt("software\\classes\\applications", std::make_exception_ptr(Platform::IOException("refused")));
  auto classes = CurrentUser()->CreateSubKey("Software\\Classes");
  // The store's exception reaches the caller with its type intact, and the dump shows that no None
  // value was stored.
  EXPECT_THROW(classes->SetValue("Vendor.msgfile", Platform::Bytes{}, RegistryValueKind::None), Platform::IOException);
  classes->SetValue("Vendor.msgfile", std::string());
  // Afterwards the dump holds none of Applications, Quillon or shell, so the failed creation left
  // no partial keys.
  EXPECT_TRUE(TestSupport::Raises({"System.IO.IOException", "refused"},
                                  [&] { classes->CreateSubKey("Applications\\Quillon\\shell"); }));
  EXPECT_EQ(registry.Dump(),
            "HKEY_CURRENT_USER\\Software\n"
            "HKEY_CURRENT_USER\\Software\\Classes\n"
            "  Vendor.msgfile = String \"\"\n");
}

TEST(Registry, WithoutAStoreTheRegistryIsNotSupported) {
  // Requires that no earlier test left a store installed.
  ASSERT_EQ(Platform::RegistryStore::Installed(), nullptr);
  EXPECT_TRUE(TestSupport::Raises({"System.PlatformNotSupportedException", "Registry is not supported on this platform."},
                                  [] { CurrentUser(); }));
  // The error is also expected to be catchable as NotSupportedException.
  EXPECT_THROW(CurrentUser(), Platform::NotSupportedException);
}

}  // namespace
