// Start-up: the language, the working folder (and what happens when it cannot be made), and the
// four documents copied into it.
#include "app/MyInit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/EmbeddedFiles.h"
#include "app/MyLog.h"
#include "app/STRINGHE.h"
#include "logging/LogManager.h"
#include "platform/Console.h"
#include "testing/AppTestScope.h"

namespace {

using Quillon::MyInit;
using QuillonTest::AppTestScope;

// Table-driven: each case builds a fresh scope with its own environment variables, then checks the
// text language InitLanguage chose.
TEST(MyInit, InitLanguageIsItalianOnlyForAnItalianUserInterfaceLanguage) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> variables;
    bool italian;
  };
  // By the expected values, LC_TIME does not count, LC_MESSAGES overrides LANG, and LC_ALL "C"
  // overrides both.
  const Case cases[] = {
      {{{"LANG", "it_IT.UTF-8"}}, true},
      {{{"LANG", "it_CH"}}, true},
      {{{"LANG", "en_US.UTF-8"}, {"LC_TIME", "it_IT.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}}, true},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_ALL", "C"}}, false},
  };
  for (const Case& c : cases) {
    AppTestScope scope([&](TestSupport::FakeEnvironment& env) {
      for (const auto& [name, value] : c.variables) env.SetVariable(name, value);
    });
    MyInit::InitLanguage();
    // On a failure, the message shows the last variable's value, which tells the cases apart.
    EXPECT_EQ(Quillon::STRINGHE::IsItalian(), c.italian) << c.variables.back().second;
  }
}

TEST(MyInit, InitVarsMakesTheWorkingFolderInTheDocumentsFolder) {
  // Even with XDG_CONFIG_HOME pointing to a folder that does not exist, the working folder must be
  // the one the scope expects.
  AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetVariable("XDG_CONFIG_HOME", "/nowhere"); });
  MyInit::InitVars();
  EXPECT_EQ(MyInit::AppName(), "Quillon");
  EXPECT_EQ(MyInit::MainDir(), scope.MainDir());
  EXPECT_TRUE(std::filesystem::is_directory(scope.MainDir()));
  EXPECT_EQ(MyInit::ReadmeFile(), scope.MainDir() + "/README.html");
  EXPECT_EQ(MyInit::LicenzaFile(), scope.MainDir() + "/licenza.txt");
  EXPECT_EQ(MyInit::LeggimiResource(), "Quillon.LEGGIMI.html");
  // A successful start writes nothing to the error stream.
  EXPECT_EQ(scope.console.Error(), "");
}

// Documents being a file: the error line with the failure's full text, then one line of input is
// read (the rest stays for whoever reads next) and start-up goes on.
TEST(MyInit, AWorkingFolderThatCannotBeMadeIsReportedAndOneLineIsAwaited) {
  // Two lines of standard input let the test see that only the first one is consumed.
  AppTestScope scope({}, "first line\nsecond line\n");
  // A plain file named "Documents" makes the folder beneath it impossible to create.
  scope.home.WriteFile("Documents", Platform::Bytes{'x'});
  MyInit::InitVars();
  const std::string expected = "! Error Unable to start program, unable to create the main dir: " + scope.MainDir() +
                               "\nSystem.IO.DirectoryNotFoundException: ";
  // Only the start of the message is compared, because the exception text goes on past the
  // exception's type.
  EXPECT_EQ(scope.console.Error().rfind(expected, 0), 0u) << scope.console.Error();
  EXPECT_EQ(Platform::Console::In()->ReadLine(), "second line");
  // The document paths are still set after the failure.
  EXPECT_EQ(MyInit::ReadmeFile(), scope.MainDir() + "/README.html");
}

// Returns "(none)" for a missing resource, so comparing a file against an absent resource fails
// visibly instead of matching empty text.
std::string Embedded(const std::string& name) {
  const auto bytes = Quillon::FindEmbeddedFile(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

TEST(MyInit, InitEmbeddedFilesCopiesTheMissingDocumentsOnly) {
  AppTestScope scope;
  MyInit::InitVars();
  // The first run on an empty working folder copies all four documents and so reports true.
  EXPECT_TRUE(MyInit::InitEmbeddedFiles());
  const std::vector<std::pair<std::string, std::string>> documents = {{"README.html", "Quillon.README.html"},
                                                                      {"LEGGIMI.html", "Quillon.LEGGIMI.html"},
                                                                      {"license.txt", "Quillon.license.txt"},
                                                                      {"licenza.txt", "Quillon.licenza.txt"}};
  std::vector<std::string> log;
  for (const auto& [file, resource] : documents) {
    EXPECT_EQ(AppTestScope::ReadText(scope.MainDir() + "/" + file), Embedded(resource)) << file;
    // One Info entry per document, in copy order.
    log.push_back("INFO|OK copy " + scope.MainDir() + "/" + file);
  }
  EXPECT_EQ(scope.Log(), log);
  EXPECT_NE(Embedded("Quillon.license.txt").find("Permission is hereby granted, free of charge"), std::string::npos);
  EXPECT_NE(Embedded("Quillon.licenza.txt").find("TRADUZIONE NON UFFICIALE"), std::string::npos);

  // A second start copies nothing; a deleted document comes back.
  scope.home.WriteFile("Documents/Quillon/README.html", Platform::Bytes{'m', 'i', 'n', 'e'});
  // Deleting one document makes it the only one copied on the next run.
  std::filesystem::remove(scope.MainDir() + "/licenza.txt");
  scope.ClearLog();
  EXPECT_TRUE(MyInit::InitEmbeddedFiles());
  // The file the user changed keeps its content.
  EXPECT_EQ(AppTestScope::ReadText(scope.MainDir() + "/README.html"), "mine");
  EXPECT_EQ(scope.Log(), std::vector<std::string>{"INFO|OK copy " + scope.MainDir() + "/licenza.txt"});
  EXPECT_EQ(scope.console.Out(), "");
}

TEST(MyInit, ACopyThatFailsIsLoggedAndLeavesNothingBehind) {
  AppTestScope scope;
  MyInit::InitVars();
  // A directory where README.html should go makes that one write fail.
  std::filesystem::create_directories(scope.MainDir() + "/README.html");
  // Still true: the three other copies succeed.
  EXPECT_TRUE(MyInit::InitEmbeddedFiles());
  EXPECT_FALSE(MyInit::CopyResourceStreamToFileIfNeeded(scope.MainDir() + "/README.html", "Quillon.README.html"));
  // Five entries: the README failure inside InitEmbeddedFiles, three "OK copy" lines, then the
  // failure of the direct call.
  ASSERT_EQ(scope.Log().size(), 5u);
  EXPECT_EQ(scope.Log()[0].rfind("ERROR|The file is corrupted, not accessible or of wrong format: " + scope.MainDir() +
                                     "/README.html\nSystem.UnauthorizedAccessException: Access to the path '",
                                 0),
            0u)
      << scope.Log()[0];
  std::vector<std::string> names;
  // Lists the folder to show that no temporary file was left behind by the failed writes.
  for (const auto& entry : std::filesystem::directory_iterator(scope.MainDir())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LEGGIMI.html", "README.html", "license.txt", "licenza.txt"}));
  // Copy failures go to the log only, never to the console.
  EXPECT_EQ(scope.console.Error(), "");
}

// A log that throws (set to throw exceptions, its writes failing) changes no outcome: the copies
// are made and reported as made, a failed one as failed, and nothing escapes.
TEST(MyInit, ALogThatThrowsChangesNoCopyOutcome) {
  AppTestScope scope;
  // Sets the log to throw and every write to fail, as the check below confirms.
  Inkwell::LogManager::SetThrowExceptions(true);
  scope.probe->SetFailWrite(true);
  ASSERT_ANY_THROW(Quillon::MyLog::AppLogger().Info("refused"));
  MyInit::InitVars();
  std::filesystem::create_directories(scope.MainDir() + "/README.html");
  // The copy still reports false, and its logging does not throw out of the call.
  EXPECT_FALSE(MyInit::CopyResourceStreamToFileIfNeeded(scope.MainDir() + "/README.html", "Quillon.README.html"));
  EXPECT_TRUE(MyInit::CopyResourceStreamToFileIfNeeded(scope.MainDir() + "/license.txt", "Quillon.license.txt"));
  // A resource that does not exist is still reported as done, even though its log line fails.
  EXPECT_TRUE(MyInit::CopyResourceStreamToFileIfNeeded(scope.MainDir() + "/other.txt", "Quillon.other.txt"));
  EXPECT_TRUE(MyInit::InitEmbeddedFiles());
  EXPECT_EQ(AppTestScope::ReadText(scope.MainDir() + "/licenza.txt"), Embedded("Quillon.licenza.txt"));
}

// A renamed executable looks for resources under its own name and finds none.
TEST(MyInit, ARenamedProgramFindsNoDocumentsAndLogsEach) {
  // The process path gives a different executable name, so both AppName and the resource names
  // change.
  AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetRawProcessPath("/usr/local/bin/msg2eml"); });
  MyInit::InitVars();
  EXPECT_EQ(MyInit::MainDir(), scope.home.File("Documents/msg2eml"));
  // True although nothing is copied, because a missing resource counts as done.
  EXPECT_TRUE(MyInit::InitEmbeddedFiles());
  EXPECT_EQ(scope.Log(), (std::vector<std::string>{
                           "ERROR|The file is corrupted, not accessible or of wrong format: " + MyInit::ReadmeFile(),
                           "ERROR|The file is corrupted, not accessible or of wrong format: " + MyInit::LeggimiFile(),
                           "ERROR|The file is corrupted, not accessible or of wrong format: " + MyInit::LicenseFile(),
                           "ERROR|The file is corrupted, not accessible or of wrong format: " + MyInit::LicenzaFile()}));
  // Nothing is written for resources that are absent.
  EXPECT_TRUE(std::filesystem::is_empty(MyInit::MainDir()));
}

}  // namespace
