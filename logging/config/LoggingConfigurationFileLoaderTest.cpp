#include "logging/config/LoggingConfigurationFileLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/config/XmlParserException.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/IAppEnvironment.h"
#include "logging/targets/Target.h"
#include "platform/Event.h"
#include "platform/Exception.h"
#include "platform/TextReader.h"
#include "testing/BoundedRun.h"
#include "testing/FailingFileSystem.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfigurationFileLoader;
using Inkwell::Config::XmlLoggingConfiguration;
using TestSupport::FakeAppEnvironment;
using testing::ElementsAre;

class ConfigurationFileLoader : public testing::Test {
 protected:
  std::shared_ptr<Inkwell::LogFactory> MakeFactory() {
    return std::make_shared<Inkwell::LogFactory>(std::make_shared<LoggingConfigurationFileLoader>(app_), app_);
  }

  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<TestSupport::FakeEnvironment> environment_ = std::make_shared<TestSupport::FakeEnvironment>();
  std::shared_ptr<FakeAppEnvironment> app_ = std::make_shared<FakeAppEnvironment>(environment_);
};

TEST_F(ConfigurationFileLoader, CandidatesInSearchOrder) {
  LoggingConfigurationFileLoader loader(app_);
  // The program at /opt/quillon/bin/Quillon; the library's own file is the program again.
  EXPECT_THAT(loader.GetDefaultCandidateConfigFilePaths(std::nullopt),
              ElementsAre("/opt/quillon/bin/Quillon.exe.inkwell", "/opt/quillon/bin/Quillon.inkwell",
                          "/opt/quillon/bin/Inkwell.config", "/opt/quillon/bin/inkwell.config",
                          "/opt/quillon/bin/Quillon.inkwell"));
  // A name already in lower case has no second spelling.
  EXPECT_THAT(loader.GetDefaultCandidateConfigFilePaths("logging.xml"), ElementsAre("/opt/quillon/bin/logging.xml"));

  app_->SetAppDomainBaseDirectory("/srv/base//").SetEntryAssemblyLocation("/srv/entry/").SetEntryAssemblyFileName("app.dll");
  EXPECT_THAT(loader.GetDefaultCandidateConfigFilePaths(std::nullopt),
              ElementsAre("/srv/entry/app.exe.inkwell", "/srv/entry/app.dll.inkwell", "/srv/base/Inkwell.config",
                          "/srv/base/inkwell.config", "/srv/entry/Inkwell.config", "/srv/entry/inkwell.config",
                          "/opt/quillon/bin/Quillon.inkwell"));
  EXPECT_THAT(loader.GetDefaultCandidateConfigFilePaths("My.config"),
              ElementsAre("/srv/base/My.config", "/srv/base/my.config", "/srv/entry/My.config", "/srv/entry/my.config"));

  // An entry folder inside the temporary folder (a program run from an unpacked archive) also
  // tries the process's own path first.
  app_->SetUserTempFilePath("/tmp/").SetEntryAssemblyLocation("/tmp/unpacked").SetEntryAssemblyFileName("Quillon");
  EXPECT_THAT(loader.GetDefaultCandidateConfigFilePaths(std::nullopt),
              ElementsAre("/opt/quillon/bin/Quillon.inkwell", "/tmp/unpacked/Quillon.exe.inkwell",
                          "/tmp/unpacked/Quillon.inkwell", "/srv/base/Inkwell.config", "/srv/base/inkwell.config",
                          "/tmp/unpacked/Inkwell.config", "/tmp/unpacked/inkwell.config",
                          "/opt/quillon/bin/Quillon.inkwell"));
}

TEST_F(ConfigurationFileLoader, NothingFoundGivesNoConfiguration) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  EXPECT_EQ(MakeFactory()->Configuration(), nullptr);
  const std::string missing = "No file exists at candidate config file location: ";
  EXPECT_TRUE(log.Contains(missing + "/opt/quillon/bin/Quillon.exe.inkwell"));
  EXPECT_TRUE(log.Contains(missing + "/opt/quillon/bin/inkwell.config"));
  int lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find(missing) != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 5);
}

TEST_F(ConfigurationFileLoader, FirstReadableCandidateWins) {
  app_->AddFile("/opt/quillon/bin/Quillon.exe.inkwell", "<inkwell/>")
      .AddFile("/opt/quillon/bin/Quillon.inkwell", "<inkwell/>")
      .AddFile("/opt/quillon/bin/Inkwell.config", "<inkwell><variable name='found' value='yes'/></inkwell>")
      .FailFileOpening(FakeAppEnvironment::OpenFailure::UnauthorizedAccess, "/opt/quillon/bin/Quillon.exe.inkwell")
      .FailFileOpening(FakeAppEnvironment::OpenFailure::IO, "/opt/quillon/bin/Quillon.inkwell");
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto configuration = std::dynamic_pointer_cast<XmlLoggingConfiguration>(MakeFactory()->Configuration());
  ASSERT_TRUE(configuration);
  EXPECT_EQ(configuration->MainFilePath(), "/opt/quillon/bin/Inkwell.config");
  EXPECT_TRUE(log.Contains("Skipping inaccessible config file location: /opt/quillon/bin/Quillon.exe.inkwell"));
  EXPECT_TRUE(log.Contains("Skipping invalid config file location: /opt/quillon/bin/Quillon.inkwell"));
  EXPECT_TRUE(log.Contains("Reading config from XML file: /opt/quillon/bin/Inkwell.config"));
}

TEST_F(ConfigurationFileLoader, BrokenFiles) {
  // A broken file that asks for auto-reload gives the empty configuration watching it.
  app_->AddFile("/opt/quillon/bin/Inkwell.config", "<inkwell autoReload=\"true\"><targets>");
  auto factory = MakeFactory();
  auto configuration = std::dynamic_pointer_cast<XmlLoggingConfiguration>(factory->Configuration());
  ASSERT_TRUE(configuration);
  EXPECT_THAT(configuration->AutoReloadFileNames(), ElementsAre("/opt/quillon/bin/Inkwell.config"));
  EXPECT_EQ(configuration->RuleCount(), 0u);
  EXPECT_FALSE(factory->ThrowExceptions());
  // Found and read once: the text that failed is the text scanned for autoReload.
  const std::vector<std::string> probed = app_->ProbedFiles();
  EXPECT_EQ(std::count(probed.begin(), probed.end(), "/opt/quillon/bin/Inkwell.config"), 2);

  // One that asks for exceptions switches the setting on, and the parse error escapes.
  app_->AddFile("/opt/quillon/bin/Inkwell.config", "<inkwell throwExceptions='TRUE'><targets>");
  factory = MakeFactory();
  EXPECT_THROW(factory->Configuration(), Inkwell::InkwellConfigurationException);
  EXPECT_TRUE(factory->ThrowExceptions());

  app_->AddFile("/opt/quillon/bin/Inkwell.config", "<inkwell throwConfigExceptions=\"true\"><targets>");
  factory = MakeFactory();
  EXPECT_THROW(factory->Configuration(), Inkwell::InkwellConfigurationException);
  EXPECT_EQ(factory->ThrowConfigExceptions(), true);
  // Asked again (the factory still has no configuration): the same failure, the file not read again.
  const auto reads = [&] {
    const std::vector<std::string> files = app_->ProbedFiles();
    return std::count(files.begin(), files.end(), "/opt/quillon/bin/Inkwell.config");
  };
  const auto before = reads();
  EXPECT_THROW(factory->Configuration(), Inkwell::InkwellConfigurationException);
  EXPECT_THROW(factory->GetLogger("again"), Inkwell::InkwellConfigurationException);
  EXPECT_EQ(reads(), before);
}

// The empty configuration standing in for a file that failed to load watches it as its text asks,
// and an empty text as if it asked (an in-place save caught between its truncation and its write),
// with the includes the load tried under the same flag: a strict one that was missing too, an
// optional one that was missing not.
TEST_F(ConfigurationFileLoader, WhatTheStandInForAFailedFileWatches) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> watched;
  };
  const std::vector<Case> cases = {
      {"an empty text", "", {"Inkwell.config"}},
      {"a text that says autoReload='false'", "<inkwell autoReload='false'><targets>", {}},
      {"a root read that says nothing of it", "<inkwell><targets>", {}},
      {"a missing strict include", "<inkwell autoReload='true'><include file='part.config'/></inkwell>",
       {"Inkwell.config", "part.config"}},
      {"a missing strict include of a file not watched", "<inkwell><include file='part.config'/></inkwell>", {}},
      {"a missing optional include",
       "<inkwell autoReload='true'><include file='part.config' ignoreErrors='true'/><targets>",
       {"Inkwell.config"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    std::ofstream(folder.File("Inkwell.config"), std::ios::binary) << c.text;
    const auto factory = MakeFactory();
    factory->SetCandidateConfigFilePaths({folder.File("Inkwell.config")});
    const auto configuration = std::dynamic_pointer_cast<XmlLoggingConfiguration>(factory->Configuration());
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->RuleCount(), 0u);
    std::vector<std::string> expected;
    for (const std::string& name : c.watched) expected.push_back(folder.File(name));
    EXPECT_EQ(configuration->AutoReloadFileNames(), expected);
    factory->Dispose();
  }
}

// A failure that escaped is kept only while nothing its load looked at changes: the same factory
// asks again without reading anything, and reads the file again once a file it included (at any
// depth, found or not) or a folder it listed is mended, made or removed.
TEST_F(ConfigurationFileLoader, AFailureIsKeptUntilAnythingItsLoadLookedAtChanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // Inkwell.config first
    std::function<void(const std::string& folder)> change;
  };
  const auto main = [](const std::string& body) {
    return "<inkwell throwConfigExceptions='true'><variable name='main' value='yes'/>" + body + "</inkwell>";
  };
  const auto write = [](const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  const std::string broken = "<inkwell><targets>";
  const std::string mended = "<inkwell><variable name='part' value='mended'/></inkwell>";
  const std::vector<Case> cases = {
      {"a broken include mended",
       {{"Inkwell.config", main("<include file='part.config'/>")}, {"part.config", broken}},
       [&](const std::string& folder) { write(folder + "/part.config", mended); }},
      {"a missing include made",
       {{"Inkwell.config", main("<include file='part.config'/>")}},
       [&](const std::string& folder) { write(folder + "/part.config", mended); }},
      {"a broken include of an include mended",
       {{"Inkwell.config", main("<include file='a.config'/>")},
        {"a.config", "<inkwell><include file='sub/b.config'/></inkwell>"},
        {"sub/b.config", broken}},
       [&](const std::string& folder) { write(folder + "/sub/b.config", mended); }},
      {"a broken file matched by a wildcard removed",
       {{"Inkwell.config", main("<include file='parts/*.config'/>")}, {"parts/bad.config", broken}},
       [&](const std::string& folder) { std::filesystem::remove(folder + "/parts/bad.config"); }},
      {"a missing wildcard folder made",
       {{"Inkwell.config", main("<include file='parts/*.config'/>")}},
       [&](const std::string& folder) { std::filesystem::create_directories(folder + "/parts"); }},
      {"the file itself mended",
       {{"Inkwell.config", main("<targets>")}},
       [&](const std::string& folder) { write(folder + "/Inkwell.config", main("")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    for (const auto& [name, text] : c.files) write(folder.File(name), text);
    const std::string path = folder.File("Inkwell.config");
    app_->SetAppDomainBaseDirectory(folder.Path()).SetEntryAssemblyLocation(folder.Path());
    const auto factory = MakeFactory();
    EXPECT_THROW(factory->Configuration(), Inkwell::InkwellConfigurationException);
    const auto reads = [&] {
      const std::vector<std::string> files = app_->ProbedFiles();
      return std::count(files.begin(), files.end(), path);
    };
    const auto before = reads();
    EXPECT_THROW(factory->Configuration(), Inkwell::InkwellConfigurationException);
    EXPECT_EQ(reads(), before) << "read again while nothing changed";

    c.change(folder.Path());
    std::shared_ptr<Inkwell::Config::LoggingConfiguration> configuration;
    try {
      configuration = factory->Configuration();
    } catch (const Platform::Exception& error) {
      ADD_FAILURE() << "not read again: " << error.Message();
      continue;
    }
    ASSERT_NE(configuration, nullptr);
    EXPECT_TRUE(configuration->Variables().ContainsKey("main"));
  }
}

// The application environment `inner`, whose first read of a file runs `beforeRead` right before it
// and `afterRead` right after it.
class AppEnvironmentActingAroundRead final : public Inkwell::Internal::IAppEnvironment {
 public:
  AppEnvironmentActingAroundRead(std::shared_ptr<const IAppEnvironment> inner, std::function<void()> beforeRead,
                                 std::function<void()> afterRead)
      : inner_(std::move(inner)), beforeRead_(std::move(beforeRead)), afterRead_(std::move(afterRead)) {}

  std::string EntryAssemblyLocation() const override { return inner_->EntryAssemblyLocation(); }
  std::string EntryAssemblyFileName() const override { return inner_->EntryAssemblyFileName(); }
  std::string CurrentProcessFilePath() const override { return inner_->CurrentProcessFilePath(); }
  std::string CurrentProcessBaseName() const override { return inner_->CurrentProcessBaseName(); }
  int32_t CurrentProcessId() const override { return inner_->CurrentProcessId(); }
  std::string AppDomainBaseDirectory() const override { return inner_->AppDomainBaseDirectory(); }
  std::string AppDomainConfigurationFile() const override { return inner_->AppDomainConfigurationFile(); }
  std::string AppDomainFriendlyName() const override { return inner_->AppDomainFriendlyName(); }
  int32_t AppDomainId() const override { return inner_->AppDomainId(); }
  std::vector<std::string> AppDomainPrivateBinPath() const override { return inner_->AppDomainPrivateBinPath(); }
  std::string UserTempFilePath() const override { return inner_->UserTempFilePath(); }
  std::vector<const Platform::ModuleInfo*> GetAppDomainRuntimeAssemblies() const override {
    return inner_->GetAppDomainRuntimeAssemblies();
  }
  Platform::Event<>& ProcessExit() const override { return inner_->ProcessExit(); }
  bool FileExists(const std::string& path) const override { return inner_->FileExists(path); }
  std::unique_ptr<Platform::TextReader> LoadTextFile(const std::string& path) const override {
    if (const std::function<void()> action = std::exchange(beforeRead_, nullptr)) action();
    std::string text = inner_->LoadTextFile(path)->ReadToEnd();
    if (const std::function<void()> action = std::exchange(afterRead_, nullptr)) action();
    return std::make_unique<Platform::StringReader>(std::move(text));
  }

 private:
  std::shared_ptr<const IAppEnvironment> inner_;
  mutable std::function<void()> beforeRead_;
  mutable std::function<void()> afterRead_;
};

// A save that lands during the factory's first load, before any watcher listens, is read after it:
// saved right after the loader read a text that parses, or completed once the first part of the
// save that the loader read failed to parse (the empty configuration standing in watches the file),
// also when that part is an include's. So is an in-place save that the loader read between its
// truncation and its write (an empty text), and a strict include that an editor renamed away before
// the read and wrote anew as the load failed without it. Real files, the platform's folder watcher
// and real timers.
TEST_F(ConfigurationFileLoader, ASaveDuringTheFirstLoadIsReadAfterIt) {
  const auto config = [](const std::string& target) {
    return "<inkwell autoReload='true'><targets><target name='" + target + "' type='Memory'/></targets></inkwell>";
  };
  const std::string saved = config("saved");
  const std::string firstPart = saved.substr(0, saved.find("<target "));
  const std::string includingPart = "<inkwell autoReload='true'><include file='part.config'/></inkwell>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // Inkwell.config first
    std::string savedFile;
    bool afterTheFailure;  // the save completes once the parse failed, else right after the read
    std::function<void(const TestSupport::ScratchFolder&)> beforeTheRead;
  };
  const std::vector<Case> cases = {
      {"the file parses", {{"Inkwell.config", config("old")}}, "Inkwell.config", false, nullptr},
      {"the first part of a save", {{"Inkwell.config", firstPart}}, "Inkwell.config", true, nullptr},
      {"the first part of an include's save",
       {{"Inkwell.config", includingPart}, {"part.config", firstPart}},
       "part.config",
       true,
       nullptr},
      {"an in-place save's truncation",
       {{"Inkwell.config", config("old")}},
       "Inkwell.config",
       false,
       [](const TestSupport::ScratchFolder& folder) {
         std::ofstream(folder.File("Inkwell.config"), std::ios::binary | std::ios::trunc);
       }},
      {"a strict include renamed away",
       {{"Inkwell.config", includingPart}, {"part.config", config("old")}},
       "part.config",
       true,
       [](const TestSupport::ScratchFolder& folder) {
         std::filesystem::rename(folder.File("part.config"), folder.File("part.config~"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    for (const auto& [name, text] : c.files) std::ofstream(folder.File(name), std::ios::binary) << text;
    bool done = false;
    const auto save = [&done, path = folder.File(c.savedFile), &saved] {
      done = true;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << saved;
    };
    TestSupport::InternalLogCapture log(LogLevel::Debug);
    Platform::ScopedEventConnection atTheFailure = Inkwell::InternalLogger::InternalEventOccurred().Add(
        [&](const Platform::Object*, const Inkwell::InternalLogEventArgs& record) {
          if (c.afterTheFailure && !done && record.Message().starts_with("Failed loading Inkwell configuration")) {
            save();
          }
        });
    const auto loading = std::make_shared<AppEnvironmentActingAroundRead>(
        app_, c.beforeTheRead ? std::function<void()>([&] { c.beforeTheRead(folder); }) : std::function<void()>(),
        c.afterTheFailure ? std::function<void()>() : std::function<void()>(save));
    const auto factory =
        std::make_shared<Inkwell::LogFactory>(std::make_shared<LoggingConfigurationFileLoader>(loading), app_);
    factory->SetCandidateConfigFilePaths({folder.File("Inkwell.config")});
    ASSERT_NE(factory->Configuration(), nullptr);
    atTheFailure.Disconnect();
    ASSERT_TRUE(done);
    const auto activeTarget = [&] {
      const auto targets = factory->ActiveConfiguration()->ConfiguredNamedTargets();
      return targets.size() == 1 ? targets[0]->Name() : "<" + std::to_string(targets.size()) + " targets>";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (activeTarget() != "saved" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(activeTarget(), "saved");
    factory->Dispose();
  }
}

// A configuration file replaced by a FIFO between the check that it is a file and its opening is
// skipped like an unreadable one: the load neither blocks nor fails.
TEST_F(ConfigurationFileLoader, AFileReplacedByAFifoBeforeItIsOpenedIsSkipped) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.File("Inkwell.config");
  std::ofstream(path, std::ios::binary) << "<inkwell/>";
  TestSupport::FailingFileSystem files;
  files.Before(
      TestSupport::FileCall::Open, [path] { ASSERT_TRUE(std::remove(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0); },
      1, path);
  const auto loader = std::make_shared<LoggingConfigurationFileLoader>(std::make_shared<Inkwell::Internal::AppEnvironmentWrapper>());
  const auto factory = MakeFactory();
  const auto loaded = std::make_shared<std::shared_ptr<Inkwell::Config::LoggingConfiguration>>();
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  const bool finished = TestSupport::FinishesWithin(std::chrono::seconds(20), [loader, factory, loaded, path] {
    try {
      *loaded = loader->Load(*factory, path);
    } catch (...) {
      ADD_FAILURE() << "the load failed";
    }
  });
  if (!finished) {
    // Lets the blocked open go on (a writer appears and leaves) before the folder is removed.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "the load waited on the FIFO";
  }
  EXPECT_EQ(files.Calls(TestSupport::FileCall::Open), 1);
  EXPECT_EQ(*loaded, nullptr);
  EXPECT_TRUE(log.Contains("Skipping invalid config file location: " + path));
}

TEST_F(ConfigurationFileLoader, ScanForBooleanParameter) {
  struct Case {
    const char* text;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"<inkwell throwExceptions='true'>", true},
                                          {"<inkwell THROWEXCEPTIONS=\"True\">", true},
                                          {"<!-- throwExceptions='true' -->", true},
                                          {"throwExceptions='true", true},
                                          {"throwExceptions = 'true'", false},
                                          {"throwExceptions=true", false},
                                          {"throwExceptions='false'", false}}) {
    EXPECT_EQ(LoggingConfigurationFileLoader::ScanForBooleanParameter(c.text, "throwExceptions", true), c.found) << c.text;
  }
}

}  // namespace
