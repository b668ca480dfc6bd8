/*
 * Tests the environment facts against FakeEnvironment sources, so each case pins its variables,
 * password home, files and raw process values without touching the real environment. Each case
 * builds a fresh fake, fills it, installs it with ScopedEnvironmentSource for that case only, and
 * checks one derived result. SCOPED_TRACE labels any failure with its case. The last test switches
 * to the system source and compares the facts with this process as seen through the standard
 * library and POSIX calls.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testing/FakeEnvironment.h"

namespace {

using Platform::SpecialFolder;
using Platform::Environment::GetFolderPath;
using TestSupport::FakeEnvironment;
using TestSupport::ScopedEnvironmentSource;

// One row of the folder table. variables and files fill the fake, passwordHome is what its
// password database gives (empty: no entry), and expected is the path GetFolderPath must return.
struct FolderCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::optional<std::string> passwordHome;
  std::map<std::string, std::string> files;
  SpecialFolder folder;
  const char* expected;
};

TEST(Environment, SpecialFoldersFollowTheXdgRules) {
  // One file text covers several parser rules: a comment line, "$HOME/" expansion, blanks around
  // "=", a relative value, "$HOME/" alone, an escaped quote, and a key one letter longer than
  // XDG_TEMPLATES_DIR.
  const std::string userDirs =
      "# written by the desktop\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "  XDG_DOCUMENTS_DIR = \"/data/docs\"\n"
      "XDG_MUSIC_DIR=\"relative/music\"\n"
      "XDG_PICTURES_DIR=\"$HOME/\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Vid\\\"eos\"\n"
      "XDG_TEMPLATES_DIRX=\"/not/this\"\n";
  // Some rows rely on details. The desktop row's HOME ends in "/" to show that no double slash
  // appears. The XDG_CONFIG_HOME row adds a conflicting ~/.config file that must not be read. The
  // relative XDG_CONFIG_HOME row places a file at the relative path that must not be read. The
  // last-valid-line row ends with a relative line that must not override "/two".
  const FolderCase cases[] = {
      {"documents from the variable", {{"HOME", "/home/ada"}, {"XDG_DOCUMENTS_DIR", "/srv/docs"}}, {}, {},
       SpecialFolder::MyDocuments, "/srv/docs"},
      {"relative variable ignored, no file", {{"HOME", "/home/ada"}, {"XDG_DOCUMENTS_DIR", "docs"}}, {}, {},
       SpecialFolder::MyDocuments, "/home/ada/Documents"},
      {"documents from the default user-dirs file", {{"HOME", "/home/ada"}}, {},
       {{"/home/ada/.config/user-dirs.dirs", userDirs}}, SpecialFolder::MyDocuments, "/data/docs"},
      {"desktop with $HOME expanded", {{"HOME", "/home/ada/"}}, {},
       {{"/home/ada/.config/user-dirs.dirs", userDirs}}, SpecialFolder::Desktop, "/home/ada/Schreibtisch"},
      {"file under XDG_CONFIG_HOME", {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/cfg"}}, {},
       {{"/cfg/user-dirs.dirs", userDirs}, {"/home/ada/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/wrong\"\n"}},
       SpecialFolder::DesktopDirectory, "/home/ada/Schreibtisch"},
      {"relative XDG_CONFIG_HOME ignored", {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "cfg"}}, {},
       {{"cfg/user-dirs.dirs", userDirs}}, SpecialFolder::MyDocuments, "/home/ada/Documents"},
      {"relative line ignored", {{"HOME", "/home/ada"}}, {}, {{"/home/ada/.config/user-dirs.dirs", userDirs}},
       SpecialFolder::MyMusic, "/home/ada/Music"},
      {"$HOME/ alone is the home folder", {{"HOME", "/home/ada"}}, {},
       {{"/home/ada/.config/user-dirs.dirs", userDirs}}, SpecialFolder::MyPictures, "/home/ada"},
      {"escaped quote in a value", {{"HOME", "/home/ada"}}, {}, {{"/home/ada/.config/user-dirs.dirs", userDirs}},
       SpecialFolder::MyVideos, "/home/ada/Vid\"eos"},
      {"longer key does not match", {{"HOME", "/home/ada"}}, {}, {{"/home/ada/.config/user-dirs.dirs", userDirs}},
       SpecialFolder::Templates, "/home/ada/Templates"},
      {"last valid line wins", {{"HOME", "/h"}}, {},
       {{"/h/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/one\"\nXDG_DESKTOP_DIR=\"/two\"\nXDG_DESKTOP_DIR=\"x\"\n"}},
       SpecialFolder::Desktop, "/two"},
      {"unclosed quote ignored", {{"HOME", "/h"}}, {}, {{"/h/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/one\n"}},
       SpecialFolder::Desktop, "/h/Desktop"},
      {"profile from HOME", {{"HOME", "/home/ada"}}, "/home/pw", {}, SpecialFolder::UserProfile, "/home/ada"},
      {"profile from the password database", {}, "/home/pw", {}, SpecialFolder::UserProfile, "/home/pw"},
      {"empty HOME counts as unset", {{"HOME", ""}}, "/home/pw", {}, SpecialFolder::Desktop, "/home/pw/Desktop"},
      {"no home at all", {}, {}, {}, SpecialFolder::MyDocuments, ""},
      {"absolute variable without a home", {{"XDG_DESKTOP_DIR", "/d"}}, {}, {}, SpecialFolder::Desktop, "/d"},
      {"application data from the variable", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, {}, {},
       SpecialFolder::ApplicationData, "/c"},
      {"application data default", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}}, {}, {},
       SpecialFolder::ApplicationData, "/h/.config"},
      {"local application data from the variable", {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}}, {}, {},
       SpecialFolder::LocalApplicationData, "/d"},
      {"local application data default", {{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}}, {}, {},
       SpecialFolder::LocalApplicationData, "/h/.local/share"},
      {"common application data", {}, {}, {}, SpecialFolder::CommonApplicationData, "/usr/share"},
  };
  // Each row gets its own fake, so no variable or file from an earlier row leaks in. The installed
  // source is scoped to this iteration.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto fake = std::make_shared<FakeEnvironment>();
    for (const auto& [name, value] : row.variables) fake->SetVariable(name, value);
    fake->SetPasswordHomeFolder(row.passwordHome);
    for (const auto& [path, text] : row.files) fake->SetFile(path, text);
    ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(GetFolderPath(row.folder), row.expected);
  }
}

TEST(Environment, UICultureComesFromTheMessageLocale) {
  // The rows cover the order LC_ALL, LC_MESSAGES, LANG, other LC_ variables being ignored, an
  // empty LC_ALL being skipped, codesets and modifiers, a numeric territory, case normalising, and
  // values that give the invariant "".
  struct Case {
    std::map<std::string, std::string> variables;
    const char* expected;
  } cases[] = {
      {{{"LANG", "it_IT.UTF-8"}}, "it-IT"},
      {{{"LC_ALL", "de_DE@euro"}, {"LANG", "it_IT.UTF-8"}}, "de-DE"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_CA"}, {"LANG", "it_IT"}}, "fr-CA"},
      {{{"LC_TIME", "it_IT.UTF-8"}, {"LC_NUMERIC", "it_IT.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "en-US"},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, "sr-Latn-RS"},
      {{{"LANG", "uz_UZ@cyrillic"}}, "uz-Cyrl-UZ"},
      {{{"LANG", "es_419.UTF-8"}}, "es-419"},
      {{{"LANG", "EN_us"}}, "en-US"},
      {{{"LANG", "nl"}}, "nl"},
      {{{"LANG", "C"}}, ""},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LC_ALL", "POSIX"}, {"LANG", "it_IT"}}, ""},
      {{{"LANG", "english"}}, ""},
      {{{"LANG", "it_ITALY"}}, ""},
      {{}, ""},
  };
  for (const auto& row : cases) {
    auto fake = std::make_shared<FakeEnvironment>();
    std::string label;
    for (const auto& [name, value] : row.variables) {
      fake->SetVariable(name, value);
      // The rows have no names, so the label lists each row's variables for SCOPED_TRACE.
      label += name + "=" + value + " ";
    }
    SCOPED_TRACE(label);
    ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(Platform::Environment::UICultureName(), row.expected);
    // Both culture functions must agree on every row.
    EXPECT_EQ(Platform::Environment::InstalledUICultureName(), row.expected);
  }
}

TEST(Environment, ExpandEnvironmentVariablesReplacesOnlySetNames) {
  auto fake = std::make_shared<FakeEnvironment>();
  // A lowercase home is set beside HOME to show the two names stay apart. EMPTY shows that a set
  // but empty value still replaces its reference.
  fake->SetVariable("HOME", "/home/ada").SetVariable("EMPTY", "").SetVariable("home", "lower");
  ScopedEnvironmentSource installed(fake);
  // "%NOPE%HOME%" shows an unset name's closing "%" opening the next reference. "50% of %HOME" has
  // no closing "%", so nothing is replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"%HOME%/x.msg", "/home/ada/x.msg"},
      {"a%HOME%%HOME%b", "a/home/ada/home/adab"},
      {"%home%", "lower"},
      {"[%EMPTY%]", "[]"},
      {"%NOPE%", "%NOPE%"},
      {"%NOPE%HOME%", "%NOPE/home/ada"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"50% of %HOME", "50% of %HOME"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Platform::Environment::ExpandEnvironmentVariables(text), expected) << text;
  }
  EXPECT_EQ(Platform::Environment::GetEnvironmentVariable("HOME"), "/home/ada");
  EXPECT_EQ(Platform::Environment::GetEnvironmentVariable("NOPE"), std::nullopt);
}

TEST(Environment, ProcessAndMachineFactsDeriveFromRawValues) {
  // Each row gives the fake a raw path, a host name and TMPDIR, then lists the facts that must be
  // derived from them.
  struct Case {
    const char* rawPath;
    const char* host;
    const char* tmpdir;  // nullptr: unset
    const char* path;
    const char* name;
    const char* base;
    const char* machine;
    const char* temp;
  } cases[] = {
      {"/opt/q/bin/Quillon", "box.example.org", nullptr, "/opt/q/bin/Quillon", "Quillon", "/opt/q/bin/", "box",
       "/tmp/"},
      {"/opt/q/bin/Quillon (deleted)", "box", "/var/tmp", "/opt/q/bin/Quillon", "Quillon", "/opt/q/bin/", "box",
       "/var/tmp/"},
      {"/usr/bin/quillon.real", ".hidden", "", "/usr/bin/quillon.real", "quillon", "/usr/bin/", "", "/tmp/"},
      {"", "", "/scratch/", "", "", "", "", "/scratch/"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.rawPath);
    auto fake = std::make_shared<FakeEnvironment>();
    // The process id, current folder and OS family are the same on every row. WindowsNT differs
    // from the build's real family, so the check proves the value comes from the fake.
    fake->SetRawProcessPath(row.rawPath).SetHostName(row.host).SetProcessId(77).SetCurrentDirectory("/here");
    if (row.tmpdir) fake->SetVariable("TMPDIR", row.tmpdir);
    fake->SetOsFamily(Platform::OperatingSystemFamily::WindowsNT);
    ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(Platform::Environment::ProcessPath(), row.path);
    EXPECT_EQ(Platform::Environment::ProcessName(), row.name);
    EXPECT_EQ(Platform::Environment::BaseDirectory(), row.base);
    EXPECT_EQ(Platform::Environment::HostName(), row.host);
    EXPECT_EQ(Platform::Environment::MachineName(), row.machine);
    EXPECT_EQ(Platform::Environment::TempPath(), row.temp);
    EXPECT_EQ(Platform::Environment::ProcessId(), 77);
    EXPECT_EQ(Platform::Environment::CurrentDirectory(), "/here");
    EXPECT_EQ(Platform::Environment::OsFamily(), Platform::OperatingSystemFamily::WindowsNT);
  }
}

TEST(Environment, SystemSourceDescribesThisProcess) {
  // SetSource(nullptr) installs the system source whatever another test left installed, and
  // returns that source so the end of the test can put it back.
  auto previous = Platform::Environment::SetSource(nullptr);  // the system's, whatever was installed
  EXPECT_EQ(Platform::Environment::OsFamily(), Platform::OperatingSystemFamily::Unix);
  EXPECT_EQ(Platform::Environment::ProcessId(), static_cast<int>(::getpid()));
  EXPECT_EQ(Platform::Environment::CurrentDirectory(), std::filesystem::current_path().string());
  std::string path = Platform::Environment::ProcessPath();
  // canonical resolves the same /proc/self/exe link, so both must name the same path.
  EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), path);
  // This equality requires the test executable's file name to have no "." extension for
  // ProcessName to drop.
  EXPECT_EQ(Platform::Environment::BaseDirectory() + Platform::Environment::ProcessName(), path);
  EXPECT_FALSE(Platform::Environment::HostName().empty());
  EXPECT_EQ(Platform::Environment::GetEnvironmentVariable("QUILLON_SURELY_UNSET_VARIABLE"), std::nullopt);
  // The empty name and a name holding "=" exercise the system source's name check, which gives
  // nullopt before getenv is called.
  EXPECT_EQ(Platform::Environment::GetEnvironmentVariable(""), std::nullopt);
  EXPECT_EQ(Platform::Environment::GetEnvironmentVariable("A=B"), std::nullopt);
  // The checks above use EXPECT rather than ASSERT, so a failure does not skip this line that
  // restores the earlier source.
  Platform::Environment::SetSource(previous);
}

}  // namespace
