// File expansion (the Win32 pattern rules over the folder listing), opening documents per system,
// and the path helpers.
#include "app/MyShell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/AppTestScope.h"
#include "testing/FailingFileSystem.h"
#include "testing/RecordingProcessStarter.h"

namespace {

using Quillon::MyShell;
using QuillonTest::AppTestScope;

TEST(MyShell, MatchesPatternsByTheWin32Rules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.msg", "*.msg", true},      {"a.MSG", "*.msg", false},     {"a.msg.bak", "*.msg", false},
      {".hidden.msg", "*.msg", true}, {"a.msg", "a.msg", true},      {"b.msg", "a.msg", false},
      {"ab.msg", "?.msg", false},    {"a.msg", "??.msg", true},     {"abc.msg", "??.msg", false},
      {"a", "a??", true},            {"abc", "a?", false},          {"a.b", "a??", false},
      {"x", "*", true},              {"x", "*.*", true},            {"x.y.z", "*.*", true},
      {"abc", "*.", true},           {"a.b", "*.", false},          {"ab", "a*.", true},
      {"abc", "abc.", true},         {"abc.", "abc.", true},        {"abc.d", "abc.", false},
      {"a", "a.*", true},            {"a.txt", "a.*", true},        {"ab", "a.*", false},
      {"abc", "*.?", true},          {"a.b", "*.?", true},
      {"a*b", "a*b", true},          {"axyzb", "a*b", true},        {"x", "", false},
      {"\xF0\x9F\x98\x80.msg", "??.msg", true},
      // Bytes that are not UTF-8 (Latin-1 names) match only themselves, one character each.
      {"caf\xE8.msg", "caf\xE9.msg", false}, {"caf\xE9.msg", "caf\xE9.msg", true},
      {"caf\xE8.msg", "caf\xE9*", false},    {"caf\xE9.msg", "caf?.msg", true},
      {"caf\xC3.msg", "caf\xEF\xBF\xBD.msg", false},
      // A supplementary character is two units for "?" and "*", and neither of them is ever taken
      // for an ill-formed byte: U+1F4E9 ends in the unit DCE9, U+1F480 in DC80.
      {"\xF0\x9F\x93\xA9.msg", "*\xE9.msg", false}, {"\xF0\x9F\x93\xA9.msg", "?\xE9.msg", false},
      {"\xF0\x9F\x92\x80", "*\x80", false},         {"\xF0\x9F\x92\x80", "?\x80", false},
      {"\xF0\x9F\x93\xA9.msg", "?.msg", false},      {"\xF0\x9F\x93\xA9\xE9.msg", "??\xE9.msg", true},
      {"\xF0\x9F\x93\xA9\xE9.msg", "*\xE9.msg", true}, {"\xE9\xF0\x9F\x93\xA9.msg", "\xE9*.msg", true},
      {"\xED\xA0\xBD\xE9.msg", "\xF0\x9F\x93\xA9.msg", false}, {"\xF0\x9F\x93\xA9.msg", "\xED\xA0\xBD\xE9.msg", false},
      {"\xF0\x9F\x93.msg", "???.msg", true},       {"\xF0\x9F\x93.msg", "?.msg", false},
  };
  // The test prints both name and pattern so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(MyShell::MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

// The fixture sets MAIL to the work/mail folder. It writes one-byte files, including "A.msg" and a
// dot-file, and adds a folder named "folder.msg" that "*.msg" would otherwise match.
class Expansion : public ::testing::Test {
 protected:
  Expansion() {
    scope.environment->SetVariable("MAIL", Work("mail"));
    for (const char* name : {"b.msg", "a.msg", "A.msg", ".dot.msg", "c.txt", "mail/x.msg", "mail/y.msg"}) {
      Write(name);
    }
    std::filesystem::create_directories(Work("folder.msg"));
  }
  // Work gives the full path of a name under the home's work folder.
  std::string Work(const std::string& name) const { return scope.home.File("work/" + name); }
  // Write creates any missing parent folders first, so names such as "mail/x.msg" work.
  void Write(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(Work(name)).parent_path());
    scope.home.WriteFile("work/" + name, Platform::Bytes{1});
  }
  AppTestScope scope;
};

// The expected paths show relative arguments resolving in the work folder. Listing is in ordinal
// order, so ".dot.msg" (0x2E) comes before "A.msg" (0x41), which comes before "a.msg". The folder
// "folder.msg" is skipped both when listed and when named. "a.msg" named twice is listed twice.
// "none*" and "" add nothing and report nothing: "" has an empty pattern, which matches no name.
TEST_F(Expansion, ListsTheMatchingFilesOfEachArgumentsFolderInOrder) {
  const std::vector<std::string> files =
      MyShell::ExpandFilePaths({"*.msg", "%MAIL%/?.msg", Work("c.txt"), "a.msg", "a.msg", "folder.msg", "none*", ""});
  EXPECT_EQ(files, (std::vector<std::string>{Work(".dot.msg"), Work("A.msg"), Work("a.msg"), Work("b.msg"),
                                             Work("mail/x.msg"), Work("mail/y.msg"), Work("c.txt"), Work("a.msg"),
                                             Work("a.msg")}));
  EXPECT_EQ(scope.console.Error(), "");
}

// A missing folder and a file used as a folder each add nothing and write a FileNotExists line,
// while the later "a.msg" is still found.
TEST_F(Expansion, AFolderThatIsMissingOrNoFolderAddsNothingAndSaysSo) {
  const std::string notAFolder = Work("c.txt") + "/*.msg";
  const std::vector<std::string> files = MyShell::ExpandFilePaths({Work("missing/*.msg"), notAFolder, "a.msg"});
  EXPECT_EQ(files, std::vector<std::string>{Work("a.msg")});
  EXPECT_EQ(scope.console.Error(), "! Error The file not exists: " + Work("missing/*.msg") +
                                       "\n! Error The file not exists: " + notAFolder + "\n");

  // The current folder is gone.
  scope.environment->SetCurrentDirectory(scope.home.File("gone"));
  EXPECT_EQ(MyShell::ExpandFilePaths({"*.msg"}), std::vector<std::string>{});
  EXPECT_NE(scope.console.Error().find("The file not exists: *.msg\n"), std::string::npos);
}

// A name without wildcards names that very file, byte for byte, and is looked up rather than
// listed: a folder that may be entered but not listed (mode 711) still gives it, while a pattern
// there cannot be matched and says so.
TEST_F(Expansion, ANameWithoutWildcardsNamesThatFileByteForByte) {
  // The test adds two Latin-1 names that differ only in their last byte, and an emoji name whose
  // low surrogate unit ends in E9.
  Write("caf\xE9.msg");
  Write("caf\xE8.msg");
  Write("\xF0\x9F\x93\xA9.msg");
  // Only the \xE9 file is found, once per argument: by direct lookup, by "caf\xE9*", and by
  // "*\xE9.msg", which does not match the emoji name. "A.MSG", "b.msg." (no trailing-dot
  // trimming), the folder and the missing name give nothing. Their folder exists, so no error is
  // written.
  EXPECT_EQ(MyShell::ExpandFilePaths({"caf\xE9.msg", "caf\xE9*", "*\xE9.msg", "A.MSG", "b.msg.", "folder.msg", "missing.msg"}),
            (std::vector<std::string>{Work("caf\xE9.msg"), Work("caf\xE9.msg"), Work("caf\xE9.msg")}));
  EXPECT_EQ(scope.console.Error(), "");

  TestSupport::FailingFileSystem files;
  // From here on, listing a folder fails with EACCES while files lives.
  files.Fail(TestSupport::FileCall::ReadDirectory, EACCES, 1, std::numeric_limits<int>::max());
  // The wildcard-free name is still found through a direct lookup, while the pattern in the same
  // folder needs a listing and is reported.
  EXPECT_EQ(MyShell::ExpandFilePaths({"%MAIL%/x.msg", "%MAIL%/*.msg"}), std::vector<std::string>{Work("mail/x.msg")});
  EXPECT_EQ(scope.console.Error(), "! Error The file not exists: %MAIL%/*.msg\n");
}

TEST(MyShell, ShellOpenStartsTheSystemsOpenerWithThePathAsItsOnlyArgument) {
  for (Platform::OperatingSystemFamily family :
       {Platform::OperatingSystemFamily::Unix, Platform::OperatingSystemFamily::MacOS,
        Platform::OperatingSystemFamily::WindowsNT}) {
    // The fake environment reports the family under test, and the recording starter keeps each
    // start instead of running it.
    AppTestScope scope([&](TestSupport::FakeEnvironment& env) { env.SetOsFamily(family); });
    TestSupport::RecordingProcessStarter starter;
    // The spaces and the "; rm -rf ~" stay part of the single path argument, because no shell is
    // involved.
    const std::string path = "/home/ann/My Documents/Quillon/README.html; rm -rf ~";
    EXPECT_TRUE(MyShell::ShellOpen(path));
    ASSERT_EQ(starter.Starts().size(), 1u);
    const std::vector<Platform::ProcessStartInfo> starts = starter.Starts();
    const Platform::ProcessStartInfo& start = starts[0];
    if (family == Platform::OperatingSystemFamily::WindowsNT) {
      EXPECT_EQ(start.FileName(), path);
      EXPECT_TRUE(start.ArgumentList().empty());
      EXPECT_TRUE(start.UseShellExecute());
      EXPECT_EQ(start.Verb(), "OPEN");
      EXPECT_EQ(start.WindowStyle(), Platform::ProcessWindowStyle::Minimized);
      // The working folder is the path's GetDirectoryName.
      EXPECT_EQ(start.WorkingDirectory(), "/home/ann/My Documents/Quillon");
      // On Windows the program started is the path itself, so the line names the path.
      EXPECT_EQ(scope.console.Out(), "Starting " + path + "\n");
    } else {
      const std::string opener = family == Platform::OperatingSystemFamily::MacOS ? "open" : "xdg-open";
      EXPECT_EQ(start.FileName(), opener);
      EXPECT_EQ(start.ArgumentList(), std::vector<std::string>{path});
      EXPECT_FALSE(start.UseShellExecute());
      EXPECT_EQ(scope.console.Out(), "Starting " + opener + "\n");
    }
    // The opener is started once, never waited for, and disposed once.
    EXPECT_EQ(starter.Waits(), std::vector<int>{});
    EXPECT_EQ(starter.Disposals(), 1);
  }
}

TEST(MyShell, AnOpenerThatCannotStartIsAnErrorLine) {
  AppTestScope scope;
  TestSupport::RecordingProcessStarter starter;
  // Starting the opener throws, so ShellOpen returns false.
  starter.FailWith(std::make_exception_ptr(Platform::Win32Exception("no xdg-open here")));
  EXPECT_FALSE(MyShell::ShellOpen("/x/README.html"));
  // "Starting" is written before the start is attempted.
  EXPECT_EQ(scope.console.Out(), "Starting xdg-open\n");
  // The error line is "! Error " followed by the exception's message.
  EXPECT_EQ(scope.console.Error(), "! Error no xdg-open here\n");
}

TEST(MyShell, PathHelpers) {
  EXPECT_EQ(MyShell::Combine("/a", "b"), "/a/b");
  EXPECT_EQ(MyShell::Combine("/a/", "b"), "/a/b");
  EXPECT_EQ(MyShell::Combine("", "b"), "b");
  EXPECT_EQ(MyShell::Combine("/a", "/b"), "/b");
  EXPECT_EQ(MyShell::GetDirectoryName("/a/b.msg"), "/a");
  EXPECT_EQ(MyShell::GetDirectoryName("/b.msg"), "/");
  EXPECT_EQ(MyShell::GetDirectoryName("b.msg"), "");
  // The slashes before the last one are trimmed, so "a//b" gives "a".
  EXPECT_EQ(MyShell::GetDirectoryName("a//b"), "a");
  EXPECT_EQ(MyShell::GetFileName("/a/b.msg"), "b.msg");
  // A path ending in "/" has an empty file name, which ExpandFilePaths treats as a pattern naming
  // nothing.
  EXPECT_EQ(MyShell::GetFileName("a/"), "");
  // With no process path, GetExePath falls back to BaseDirectory, which also gives "" in this
  // environment.
  AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetRawProcessPath(""); });
  EXPECT_EQ(MyShell::GetExePath(), "");
}

}  // namespace
