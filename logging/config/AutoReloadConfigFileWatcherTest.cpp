#include "logging/config/AutoReloadConfigFileWatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingConfigurationFileLoader.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/targets/MemoryTarget.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/StreamReader.h"
#include "testing/ConfigParserFixtures.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/FakeEnvironment.h"
#include "testing/FakeFileSystemWatcher.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::LogLevel;
using Inkwell::Config::XmlLoggingConfiguration;

// Runs `action` once, at the first internal-log line starting with `line` once a line starting
// with `after` was written, while the returned connection lives; `done` tells whether it ran.
Platform::ScopedEventConnection OnceAfter(const std::string& after, const std::string& line, bool& done,
                                          std::function<void()> action) {
  done = false;
  return Inkwell::InternalLogger::InternalEventOccurred().Add(
      [&done, after, line, action = std::move(action), begun = std::make_shared<bool>(false)](
          const Platform::Object*, const Inkwell::InternalLogEventArgs& record) {
        if (record.Message().starts_with(after)) *begun = true;
        if (*begun && !done && record.Message().starts_with(line)) {
          done = true;
          action();
        }
      });
}
// The same once a reload has begun.
Platform::ScopedEventConnection OnceDuringReload(const std::string& line, bool& done, std::function<void()> action) {
  return OnceAfter("AutoReload Config File Monitor reloading", line, done, std::move(action));
}

class AutoReload : public testing::Test {
 protected:
  void Write(const std::string& target) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << "<inkwell autoReload='true'><targets><target name='" + target + "' type='Recording'/></targets></inkwell>";
  }
  // Writes the file `name` of the scratch folder (its folder made when missing); gives its path.
  std::string Save(const std::string& name, const std::string& text) {
    const std::string path = folder_.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  // A file holding the recording target `target`, then `body`.
  static std::string Inkwell(const std::string& target, const std::string& body = {},
                             const std::string& rootValues = {}) {
    return "<inkwell" + rootValues + "><targets><target name='" + target + "' type='Recording'/></targets>" + body +
           "</inkwell>";
  }
  std::shared_ptr<XmlLoggingConfiguration> Activate() {
    Platform::StreamReader reader(path_);
    auto configuration = std::make_shared<XmlLoggingConfiguration>(reader, path_, factory_.get(), items_.get());
    factory_->SetConfiguration(configuration);
    return configuration;
  }
  // The name of the only target of the factory's active configuration.
  std::string ActiveTarget() const {
    const auto targets = factory_->ActiveConfiguration()->ConfiguredNamedTargets();
    return targets.size() == 1 ? targets[0]->Name() : "<" + std::to_string(targets.size()) + " targets>";
  }
  // The names of the targets of the factory's active configuration, joined with ", ".
  std::string ActiveTargets() const {
    std::string names;
    for (const auto& target : factory_->ActiveConfiguration()->ConfiguredNamedTargets()) {
      names += (names.empty() ? "" : ", ") + target->Name();
    }
    return names;
  }
  int LinesWith(const std::string& text) const {
    int count = 0;
    for (const std::string& line : log_.Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<TestSupport::ManualTimerFactory> timers_ = std::make_shared<TestSupport::ManualTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers_{timers_};
  std::shared_ptr<TestSupport::FakeFileSystemWatcherFactory> watchers_ =
      std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
  TestSupport::ScopedFileSystemWatcherFactory installedWatchers_{watchers_};
  TestSupport::ScratchFolder folder_;
  std::string path_ = folder_.File("Inkwell.config");
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  TestSupport::InternalLogCapture log_{LogLevel::Debug};
};

TEST_F(AutoReload, ABurstOfChangesReloadsOnceAfterTheQuietPeriod) {
  Write("first");
  const auto first = Activate();
  ASSERT_EQ(watchers_->ActiveWatchers().size(), 1u);
  Write("second");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
    timers_->Advance(100);
  }
  timers_->Advance(899);
  EXPECT_EQ(factory_->ActiveConfiguration(), first);
  timers_->Advance(1);
  EXPECT_EQ(ActiveTarget(), "second");
  EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 1);
  // The new configuration watches the file again, through a new watcher; the old one is gone.
  ASSERT_EQ(watchers_->ActiveWatchers().size(), 1u);
  EXPECT_NE(watchers_->ActiveWatchers()[0], watchers_->Watchers()[0]);

  Write("third");
  watchers_->RaiseChanged(path_);
  timers_->Advance(1000);
  EXPECT_EQ(ActiveTarget(), "third");
}

TEST_F(AutoReload, AConfigurationSetInCodeStopsTheWatching) {
  Write("first");
  Activate();
  Write("second");
  watchers_->RaiseChanged(path_);
  factory_->SetConfiguration(std::make_shared<Inkwell::Config::LoggingConfiguration>(factory_.get()));
  EXPECT_TRUE(log_.Contains("AutoReload Config File Monitor stopping, since no active configuration"));
  timers_->Advance(5000);
  EXPECT_EQ(LinesWith("reloading configuration"), 0);
  EXPECT_TRUE(watchers_->ActiveWatchers().empty());
  EXPECT_EQ(watchers_->RaiseChanged(path_), 0u);
}

TEST_F(AutoReload, ABrokenFileKeepsTheOldConfigurationWatched) {
  Write("first");
  const auto first = Activate();
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "<inkwell><targets>";
  watchers_->RaiseChanged(path_);
  timers_->Advance(1000);
  EXPECT_EQ(factory_->ActiveConfiguration(), first);
  EXPECT_TRUE(log_.Contains("AutoReload Config File Monitor failed to reload Inkwell LoggingConfiguration."));
  // Once mended, the file is picked up.
  Write("mended");
  EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
  timers_->Advance(1000);
  EXPECT_EQ(ActiveTarget(), "mended");
}

TEST_F(AutoReload, OneWatcherPerFactory) {
  Write("first");
  Activate();
  const auto other = std::make_shared<Inkwell::LogFactory>();
  Platform::StreamReader reader(path_);
  other->SetConfiguration(std::make_shared<XmlLoggingConfiguration>(reader, path_, other.get(), items_.get()));
  EXPECT_EQ(watchers_->ActiveWatchers().size(), 2u);
  const std::weak_ptr<Inkwell::LogFactory> key = other;
  EXPECT_NE(Inkwell::Config::AutoReloadConfigFileWatcher::Find(key), nullptr);
  other->Dispose();
}

// The application sets a configuration in code while the timer's reload is already running: the
// reloaded file must not replace it. The test sets it from the internal log, on the reloading
// thread, at the moment a given line is written: while the file is being read (seen by the check
// after the read), and while the old files are being unwatched, after that check (seen by the
// factory when the new configuration would be activated).
TEST_F(AutoReload, AConfigurationSetWhileTheReloadRunsIsKept) {
  for (const std::string line : {"Loading Inkwell config from XML file: ", "Stop watching file-filter "}) {
    SCOPED_TRACE(line);
    Write("first");
    const auto first = Activate();
    Write("second");
    const auto application = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory_.get());
    bool set = false;
    Platform::ScopedEventConnection hook =
        OnceDuringReload(line, set, [&] { factory_->SetConfiguration(application); });
    log_.Clear();
    watchers_->RaiseChanged(path_);
    timers_->Advance(1000);
    hook.Disconnect();
    EXPECT_TRUE(set);
    EXPECT_EQ(factory_->ActiveConfiguration(), application);
    EXPECT_EQ(LinesWith("AutoReload Config File Monitor skipping reload, since existing Inkwell config has changed."), 1);
    EXPECT_EQ(LinesWith("failed"), 0);
    EXPECT_TRUE(watchers_->ActiveWatchers().empty());
  }
}

// The file changes again while a reload runs: while it is being read, while the old watcher stops,
// while the old configuration is closed (heard, if at all, by the watcher that is going away), and
// as the new watcher starts (heard by it). The reload activates what it read, and the change is not
// lost: the new watcher's timer reloads it. Without a change no further reload follows.
TEST_F(AutoReload, AChangeWhileAReloadRunsIsReloadedAfterIt) {
  for (const std::string line : {"Loading Inkwell config from XML file: ", "Stop watching file-filter ",
                                 "Closing old configuration.", "Start watching file-filter "}) {
    SCOPED_TRACE(line);
    Write("first");
    Activate();
    Write("second");
    bool changed = false;
    Platform::ScopedEventConnection hook = OnceDuringReload(line, changed, [&] {
      Write("third");
      watchers_->RaiseChanged(path_);
    });
    log_.Clear();
    watchers_->RaiseChanged(path_);
    timers_->Advance(1000);
    hook.Disconnect();
    ASSERT_TRUE(changed);
    EXPECT_EQ(ActiveTarget(), "second");
    timers_->Advance(1000);
    EXPECT_EQ(ActiveTarget(), "third");
    EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 2);
    timers_->Advance(5000);
    EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 2);
    EXPECT_TRUE(timers_->Timers().empty());
    EXPECT_EQ(LinesWith("failed"), 0);
  }
}

// The application sets the active configuration again: a save made before, whose reload was still
// due, or while it is set again (when no watcher listens) is read once it is active again; without
// a save nothing is reloaded.
TEST_F(AutoReload, ASaveAroundSettingTheSameConfigurationAgainIsRead) {
  for (const std::string save : {"none", "before", "during"}) {
    SCOPED_TRACE(save);
    Write("first");
    const auto first = Activate();
    if (save == "before") {
      Write("second");
      EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
      timers_->Advance(500);
    }
    bool started = false;
    Platform::ScopedEventConnection hook =
        OnceAfter("Closing old configuration.", "AutoReload Config File Monitor refreshing", started, [&] {
          if (save != "during") return;
          Write("second");
          EXPECT_EQ(watchers_->RaiseChanged(path_), 0u);
        });
    log_.Clear();
    factory_->SetConfiguration(first);
    hook.Disconnect();
    ASSERT_TRUE(started);
    EXPECT_EQ(factory_->ActiveConfiguration(), first);
    timers_->Advance(1000);
    EXPECT_EQ(ActiveTarget(), save == "none" ? "first" : "second");
    timers_->Advance(5000);
    EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), save == "none" ? 0 : 1);
    EXPECT_TRUE(timers_->Timers().empty());
    EXPECT_EQ(LinesWith("failed"), 0);
  }
}

// A configuration that cannot be let go, as many times as it is told: activating the reloaded one
// fails and the factory keeps it.
class ClingingConfiguration : public XmlLoggingConfiguration {
 public:
  using XmlLoggingConfiguration::XmlLoggingConfiguration;
  void OnConfigurationAssigned(const Inkwell::ILogFactoryExceptionSettings* logFactory) override {
    if (logFactory == nullptr && refusals_ > 0) {
      --refusals_;
      throw Platform::InvalidOperationException("still in use");
    }
    XmlLoggingConfiguration::OnConfigurationAssigned(logFactory);
  }
  void SetRefusals(int refusals) { refusals_ = refusals; }

 private:
  int refusals_ = 1;
};

TEST_F(AutoReload, AFailedActivationWatchesTheOldFilesAgain) {
  Write("first");
  Platform::StreamReader reader(path_);
  const auto first = std::make_shared<ClingingConfiguration>(reader, path_, factory_.get(), items_.get());
  factory_->SetConfiguration(first);
  const auto watcher = watchers_->ActiveWatchers().at(0);
  Write("second");
  watchers_->RaiseChanged(path_);
  timers_->Advance(1000);
  EXPECT_EQ(factory_->ActiveConfiguration(), first);
  const auto warnings = log_.Records();
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const auto& record) {
    return record.level == LogLevel::Warn &&
           record.message == "AutoReload Config File Monitor failed to activate new Inkwell LoggingConfiguration." &&
           Platform::ExceptionMessage(record.exception) == "still in use";
  }));
  // The file is watched again, by a new platform watcher, and the next change is reloaded.
  ASSERT_EQ(watchers_->ActiveWatchers().size(), 1u);
  EXPECT_NE(watchers_->ActiveWatchers()[0], watcher);
  Write("third");
  EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
  timers_->Advance(1000);
  EXPECT_EQ(ActiveTarget(), "third");
}

// While the activation keeps failing nothing is reloaded again without a save; a save made while an
// activation fails, when no watcher listens, is read once the old files are watched again.
TEST_F(AutoReload, ASaveWhileAnActivationFailsIsRead) {
  Write("first");
  Platform::StreamReader reader(path_);
  const auto first = std::make_shared<ClingingConfiguration>(reader, path_, factory_.get(), items_.get());
  first->SetRefusals(1000);
  factory_->SetConfiguration(first);
  Write("second");
  EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
  timers_->Advance(1000);
  EXPECT_EQ(LinesWith("AutoReload Config File Monitor failed to activate new Inkwell LoggingConfiguration."), 1);
  timers_->Advance(5000);
  EXPECT_TRUE(timers_->Timers().empty());
  EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 1);

  first->SetRefusals(1);
  bool saved = false;
  Platform::ScopedEventConnection hook = OnceDuringReload("Closing old configuration.", saved, [&] {
    Write("fourth");
    EXPECT_EQ(watchers_->RaiseChanged(path_), 0u);
  });
  Write("third");
  EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
  timers_->Advance(1000);
  hook.Disconnect();
  ASSERT_TRUE(saved);
  EXPECT_EQ(factory_->ActiveConfiguration(), first);
  EXPECT_EQ(LinesWith("AutoReload Config File Monitor failed to activate new Inkwell LoggingConfiguration."), 2);
  timers_->Advance(1000);
  EXPECT_EQ(ActiveTarget(), "fourth");
  EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 3);
}

// An include that ignores errors is skipped while it holds a mistake (it does not parse, or it takes
// the load past the 8 MiB it may read) and is still watched: once corrected it is read again. A
// file that keeps its mistake causes no further reload.
TEST_F(AutoReload, ATolerantIncludeSavedWithAMistakeIsReadOnceCorrected) {
  const std::string include = folder_.File("inc/extra.config");
  struct Mistake {
    const char* name;
    std::string text;
    std::string logged;
  };
  const Mistake mistakes[] = {
      {"does not parse", "<inkwell><targets>", "Error when including 'inc/extra.config'."},
      {"past the budget", "<inkwell>" + std::string(std::size_t{8} << 20, ' ') + "</inkwell>",
       "Skipping included file '" + include + "' as it is too large"},
  };
  for (const Mistake& mistake : mistakes) {
    SCOPED_TRACE(mistake.name);
    Save("inc/extra.config", Inkwell("extra"));
    Save("Inkwell.config",
         Inkwell("main", "<include file='inc/extra.config' ignoreErrors='true'/>", " autoReload='true'"));
    Activate();
    ASSERT_EQ(ActiveTargets(), "main, extra");
    log_.Clear();

    Save("inc/extra.config", mistake.text);
    ASSERT_EQ(watchers_->RaiseChanged(include), 1u);
    timers_->Advance(1000);
    EXPECT_EQ(ActiveTargets(), "main");
    EXPECT_EQ(LinesWith(mistake.logged), 1) << log_.Text();
    timers_->Advance(5000);
    EXPECT_TRUE(timers_->Timers().empty());

    Save("inc/extra.config", Inkwell("extra"));
    EXPECT_EQ(watchers_->RaiseChanged(include), 1u);
    timers_->Advance(1000);
    EXPECT_EQ(ActiveTargets(), "main, extra");
    EXPECT_EQ(LinesWith("AutoReload Config File Monitor reloading configuration..."), 2);
  }
}

// A wildcard include that ignores errors reads the files after one that fails, names the failure as
// any failing include does, and reads the failed file once it is corrected. Without ignoreErrors
// the first file that fails still fails the whole load.
TEST_F(AutoReload, AWildcardIncludeReadsItsOtherFilesPastABrokenOne) {
  const std::string a = Save("local/a.config", "<inkwell><targets>");
  Save("local/b.config",
       "<inkwell><variable name='fromB' value='b'/>"
       "<targets><target name='${fromB}' type='Recording'/></targets></inkwell>");
  Save("Inkwell.config", Inkwell("main", "<include file='local/*.config'/>", " autoReload='true'"));
  EXPECT_THROW(Activate(), Inkwell::InkwellConfigurationException);

  log_.Clear();
  Save("Inkwell.config", Inkwell("main", "<include file='local/*.config' ignoreErrors='true'/>", " autoReload='true'"));
  Activate();
  EXPECT_EQ(ActiveTargets(), "main, b");
  EXPECT_EQ(LinesWith("Error when including 'local/*.config'."), 1) << log_.Text();

  Save("local/a.config", Inkwell("a"));
  EXPECT_EQ(watchers_->RaiseChanged(a), 1u);
  timers_->Advance(1000);
  EXPECT_EQ(ActiveTargets(), "main, a, b");
}

// A file broken at start fails the whole load: the factory gets the empty configuration, which
// watches what broke it too (a strict include that does not parse or is missing, or the file itself
// empty, as an in-place save leaves it for a moment). Nothing is reloaded while it stays as it was
// read, and once it is corrected the file is loaded and events are written again.
TEST_F(AutoReload, AFileBrokenAtStartIsLoadedOnceCorrected) {
  const std::string main =
      "<inkwell autoReload='true'><targets><target name='m' type='Memory' layout='${message}'/></targets>"
      "<rules><logger name='*' writeTo='m'/></rules><include file='inc.config'/></inkwell>";
  struct Case {
    const char* name;
    std::string text;                    // Inkwell.config's
    std::optional<std::string> include;  // inc.config's, none when missing
    std::string corrected;               // the file corrected
  };
  const std::vector<Case> cases = {
      {"an include that does not parse", main, "<inkwell><targets>", "inc.config"},
      {"an include that is missing", main, std::nullopt, "inc.config"},
      {"the file empty", "", "<inkwell/>", "Inkwell.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.File("inc.config"));
    if (c.include) Save("inc.config", *c.include);
    Save("Inkwell.config", c.text);
    const auto factory = std::make_shared<Inkwell::LogFactory>(
        std::make_shared<Inkwell::Config::LoggingConfigurationFileLoader>(
            std::make_shared<Inkwell::Internal::AppEnvironmentWrapper>()),
        std::make_shared<TestSupport::FakeAppEnvironment>(std::make_shared<TestSupport::FakeEnvironment>()));
    factory->SetCandidateConfigFilePaths({path_});
    const auto logger = factory->GetLogger("app");
    logger->Info("before");
    ASSERT_TRUE(factory->Configuration());
    EXPECT_EQ(factory->Configuration()->RuleCount(), 0u);
    timers_->Advance(5000);
    EXPECT_TRUE(timers_->Timers().empty());

    EXPECT_EQ(watchers_->RaiseChanged(Save(c.corrected, c.corrected == "Inkwell.config" ? main : "<inkwell/>")), 1u);
    timers_->Advance(1000);
    logger->Info("after");
    const auto memory =
        std::dynamic_pointer_cast<Inkwell::Targets::MemoryTarget>(factory->Configuration()->FindTargetByName("m"));
    ASSERT_TRUE(memory);
    EXPECT_THAT(memory->Logs().Snapshot(), testing::ElementsAre("after"));
    factory->Dispose();
  }
}

// A reload that fails on an include it names for the first time keeps the old configuration and
// watches that include too: corrected afterwards, or between the failing read and the start of its
// watching, it is loaded.
TEST_F(AutoReload, AStrictIncludeBrokenInAReloadIsLoadedOnceCorrected) {
  const std::string include = folder_.File("new.config");
  for (const bool duringTheRead : {false, true}) {
    SCOPED_TRACE(duringTheRead ? "corrected before the failing reload watched it" : "corrected afterwards");
    std::filesystem::remove(include);
    Write("first");
    const auto first = Activate();
    Save("new.config", "<inkwell><targets>");
    Save("Inkwell.config", Inkwell("second", "<include file='new.config'/>", " autoReload='true'"));
    bool corrected = false;
    Platform::ScopedEventConnection hook =
        OnceDuringReload("AutoReload Config File Monitor failed to reload", corrected, [&] {
          if (duringTheRead) Save("new.config", Inkwell("new"));
        });
    log_.Clear();
    watchers_->RaiseChanged(path_);
    timers_->Advance(1000);
    hook.Disconnect();
    ASSERT_TRUE(corrected);
    EXPECT_EQ(factory_->ActiveConfiguration(), first);
    if (!duringTheRead) {
      timers_->Advance(5000);
      EXPECT_TRUE(timers_->Timers().empty());
      Save("new.config", Inkwell("new"));
      EXPECT_EQ(watchers_->RaiseChanged(include), 1u);
    }
    timers_->Advance(1000);
    EXPECT_EQ(ActiveTargets(), "second, new");
  }
}

// Real files, the platform's folder watcher and real timers: each outcome awaited with a generous
// deadline.
class AutoReloadOnDisk : public testing::Test {
 protected:
  static std::string Config(const std::string& target) {
    return "<inkwell autoReload='true'><targets><target name='" + target + "' type='Recording'/></targets></inkwell>";
  }
  // Waits until the factory's only target has that name; false after 20 s.
  bool AwaitTarget(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ActiveTarget() == name) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string ActiveTarget() const {
    const auto targets = factory_->ActiveConfiguration()->ConfiguredNamedTargets();
    return targets.size() == 1 ? targets[0]->Name() : "<" + std::to_string(targets.size()) + " targets>";
  }

  TestSupport::ScopedLogManagerReset reset_;
  TestSupport::ScratchFolder folder_;
  std::string path_ = folder_.File("Inkwell.config");
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  TestSupport::InternalLogCapture log_{LogLevel::Debug};
};

// With many loggers activating a configuration takes a while. A save made while the reload of the
// previous one activates (as its new watcher starts, on the reloading thread) is read after it.
TEST_F(AutoReloadOnDisk, ASaveDuringTheReloadOfThePreviousOneIsRead) {
  constexpr int kLoggers = 1000;
  constexpr int kRounds = 2;
  const auto config = [](const std::string& target) {
    return "<inkwell autoReload='true'><targets><target name='" + target + "' type='Recording'/></targets>" +
           "<rules><logger name='*' minlevel='Info' writeTo='" + target + "'/></rules></inkwell>";
  };
  std::vector<std::shared_ptr<Inkwell::Logger>> loggers;
  for (int i = 0; i < kLoggers; ++i) loggers.push_back(factory_->GetLogger("App.Class" + std::to_string(i)));
  std::ofstream(path_, std::ios::binary) << config("start");
  Platform::StreamReader reader(path_);
  factory_->SetConfiguration(std::make_shared<XmlLoggingConfiguration>(reader, path_, factory_.get(), items_.get()));
  for (int round = 0; round < kRounds; ++round) {
    const std::string second = "second-" + std::to_string(round);
    bool saved = false;
    Platform::ScopedEventConnection hook = OnceDuringReload("Start watching file-filter ", saved, [&] {
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << config(second);
    });
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << config("first-" + std::to_string(round));
    ASSERT_TRUE(AwaitTarget(second)) << "round " << round << ": " << ActiveTarget();
    hook.Disconnect();
    ASSERT_TRUE(saved);
  }
  factory_->Dispose();
}

TEST_F(AutoReloadOnDisk, WritingTheFileReloadsItOnce) {
  std::ofstream(path_, std::ios::binary) << Config("first");
  Platform::StreamReader reader(path_);
  factory_->SetConfiguration(std::make_shared<XmlLoggingConfiguration>(reader, path_, factory_.get(), items_.get()));
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << Config("second");
  ASSERT_TRUE(AwaitTarget("second"));
  int reloads = 0;
  for (const std::string& line : log_.Lines()) reloads += line.find("reloading configuration") != std::string::npos;
  EXPECT_EQ(reloads, 1);
  factory_->Dispose();
}

// The test goes on as soon as the reloaded configuration is active, which may be before its watcher
// has started, and a reload may land between the deletion and the new file's write: the last
// version is active in the end whatever the timing (see AChangeWhileAReloadRunsIsReloadedAfterIt).
TEST_F(AutoReloadOnDisk, RenameOverDeleteAndCreateAreFollowed) {
  std::ofstream(path_, std::ios::binary) << Config("first");
  Platform::StreamReader reader(path_);
  factory_->SetConfiguration(std::make_shared<XmlLoggingConfiguration>(reader, path_, factory_.get(), items_.get()));
  // Saved under another name and renamed over the watched one.
  std::ofstream(folder_.File("Inkwell.config.tmp"), std::ios::binary) << Config("renamed");
  ASSERT_EQ(std::rename(folder_.File("Inkwell.config.tmp").c_str(), path_.c_str()), 0);
  ASSERT_TRUE(AwaitTarget("renamed"));
  // Deleted and made again.
  ASSERT_EQ(std::remove(path_.c_str()), 0);
  std::ofstream(path_, std::ios::binary) << Config("recreated");
  ASSERT_TRUE(AwaitTarget("recreated"));
  factory_->Dispose();
}

}  // namespace
