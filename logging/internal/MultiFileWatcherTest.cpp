/*
 * Checks MultiFileWatcher against a fake platform watcher factory and a capture of the internal
 * log. The tests cover one platform watcher per path, the folder plus name filter it gets, missing
 * folders, every kind of change, throwing handlers, stop and dispose, a handler that destroys its
 * own watcher, start and create failures under both ThrowExceptions settings, and watcher errors.
 * The fixture's handler records each change as "<full path> <change type number>" in seen_, and
 * Messages() turns the log into "<level> <message>" lines that tests match exactly.
 */
#include "logging/internal/MultiFileWatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/LogManager.h"
#include "platform/Exception.h"
#include "testing/FakeFileSystemWatcher.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::LogLevel;
using Inkwell::Internal::MultiFileWatcher;
using testing::ElementsAre;

// Three kinds combined, so the test at 222 shows the filter is passed through whole rather than as
// a single flag.
constexpr Platform::NotifyFilters kKinds = Platform::NotifyFilters::Attributes | Platform::NotifyFilters::Size |
                                           Platform::NotifyFilters::LastWrite;

// Members are built in declaration order: the log manager is reset and the fake factory installed
// before watcher_ exists, so watcher_'s platform watchers come from factory_. connection_ is
// declared last, so it is destroyed first, before seen_ and watcher_.
class MultiFileWatcherTest : public testing::Test {
 protected:
  MultiFileWatcherTest() {
    connection_ = watcher_.FileChanged().Add(
        [this](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs& change) {
          seen_.push_back(change.FullPath() + " " + std::to_string(static_cast<int>(change.ChangeType())));
        });
  }
  // "<level> <message>" of every record at Debug or above.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const auto& record : log_.Records()) messages.push_back(record.level.ToString() + " " + record.message);
    return messages;
  }
  // Null unless exactly one platform watcher was made, so a single ASSERT_NE rejects both none and
  // duplicates.
  std::shared_ptr<TestSupport::FakeFileSystemWatcher> OnlyWatcher() const {
    const auto all = factory_->Watchers();
    return all.size() == 1 ? all[0] : nullptr;
  }

  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<TestSupport::FakeFileSystemWatcherFactory> factory_ =
      std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
  TestSupport::ScopedFileSystemWatcherFactory installed_{factory_};
  TestSupport::ScratchFolder folder_;
  std::string path_ = folder_.File("a.config");
  TestSupport::InternalLogCapture log_{LogLevel::Debug};
  MultiFileWatcher watcher_{kKinds};
  std::vector<std::string> seen_;
  Platform::ScopedEventConnection connection_;
};

TEST_F(MultiFileWatcherTest, OnePlatformWatcherPerPathOnTheFolderWithTheNameAsFilter) {
  // The same path given twice in one call and once more afterwards: still one watcher, started
  // once, with one Debug line.
  watcher_.Watch(std::vector<std::string>{path_, path_});
  watcher_.Watch(path_);
  const auto platform = OnlyWatcher();
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->Path(), folder_.Path());
  EXPECT_EQ(platform->Filter(), "a.config");
  EXPECT_EQ(platform->NotifyFilter(), kKinds);
  EXPECT_EQ(platform->Starts(), 1);
  EXPECT_THAT(Messages(), ElementsAre("Debug Start watching file-filter 'a.config' in directory: " + folder_.Path()));

  // A relative path names a file of the current folder; a second path in the folder is watched apart.
  const std::filesystem::path previous = std::filesystem::current_path();
  // Watch resolves a relative name against the current folder, so the folder is switched only
  // around that call and then restored for later tests.
  std::filesystem::current_path(folder_.Path());
  watcher_.Watch("b.config");
  std::filesystem::current_path(previous);
  ASSERT_EQ(factory_->ActiveWatchers().size(), 2u);
  EXPECT_EQ(factory_->Watchers()[1]->Path(), folder_.Path());
  EXPECT_EQ(factory_->Watchers()[1]->Filter(), "b.config");
}

TEST_F(MultiFileWatcherTest, AMissingFolderIsNotWatchedNowOrOnceItExists) {
  const std::string missing = folder_.File("later");
  watcher_.Watch(missing + "/a.config");
  EXPECT_TRUE(factory_->Watchers().empty());
  EXPECT_THAT(Messages(), ElementsAre("Warn Cannot watch file-filter 'a.config' when non-existing directory: " + missing));
  std::filesystem::create_directory(missing);
  // The folder now exists, but RaiseChanged finds no platform watcher: nothing re-watches it.
  EXPECT_EQ(factory_->RaiseChanged(missing + "/a.config"), 0u);
  EXPECT_TRUE(factory_->Watchers().empty());
  EXPECT_TRUE(seen_.empty());
}

TEST_F(MultiFileWatcherTest, EveryKindOfChangeIsRaisedWithItsPath) {
  watcher_.Watch(path_);
  const auto platform = OnlyWatcher();
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->RaiseChanged("a.config"));
  EXPECT_TRUE(platform->RaiseCreated("a.config"));
  // The first argument is the new name. The file moved away to a.config.bak, and the event's full
  // path is that new name.
  EXPECT_TRUE(platform->RaiseRenamed("a.config.bak", "a.config"));  // renamed away
  // a.tmp was renamed onto a.config, so the full path is the watched file.
  EXPECT_TRUE(platform->RaiseRenamed("a.config", "a.tmp"));         // renamed over
  EXPECT_TRUE(platform->RaiseDeleted("a.config"));
  const std::string bak = folder_.File("a.config.bak");
  // The numbers are the ChangeType values as seen: Changed 4, Created 1, Renamed 8, Deleted 2.
  EXPECT_THAT(seen_, ElementsAre(path_ + " 4", path_ + " 1", bak + " 8", path_ + " 8", path_ + " 2"));
}

TEST_F(MultiFileWatcherTest, AThrowingSubscriberStopsNeitherTheOthersNorLaterEvents) {
  int later = 0;
  Platform::ScopedEventConnection throwing = watcher_.FileChanged().Add(
      [](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) { throw std::runtime_error("handler failed"); });
  Platform::ScopedEventConnection counting = watcher_.FileChanged().Add(
      [&later](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) { ++later; });
  watcher_.Watch(path_);
  // Drops the "Start watching" line so that only records from the two raises remain.
  log_.Clear();
  // Each raise counts one platform watcher even though a handler threw during delivery.
  EXPECT_EQ(factory_->RaiseChanged(path_), 1u);
  EXPECT_EQ(factory_->RaiseChanged(path_), 1u);
  EXPECT_EQ(seen_.size(), 2u);
  EXPECT_EQ(later, 2);
  const auto records = log_.Records();
  // One Error record per raise, each from the throwing handler.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].message,
            "Error handling event from FileSystemWatcher with file-filter: 'a.config' in directory: " + path_);
  EXPECT_EQ(Platform::ExceptionMessage(records[0].exception), "handler failed");
}

TEST_F(MultiFileWatcherTest, StopAndDisposeReleaseEveryPlatformWatcher) {
  const std::string other = folder_.File("b.config");
  watcher_.Watch(std::vector<std::string>{path_, other});
  log_.Clear();
  watcher_.StopWatching();
  EXPECT_THAT(Messages(), testing::UnorderedElementsAre(
                              "Debug Stop watching file-filter 'a.config' in directory: " + folder_.Path(),
                              "Debug Stop watching file-filter 'b.config' in directory: " + folder_.Path()));
  EXPECT_TRUE(factory_->ActiveWatchers().empty());
  // Zero watchers deliver after a stop: the stopped ones are no longer active.
  EXPECT_EQ(factory_->RaiseChanged(path_), 0u);

  // Watched again after a stop: a new platform watcher; after Dispose nothing is raised, no
  // handler is left and only the factory keeps its watchers.
  watcher_.Watch(path_);
  ASSERT_EQ(factory_->ActiveWatchers().size(), 1u);
  auto platform = factory_->ActiveWatchers()[0];
  watcher_.Dispose();
  EXPECT_FALSE(watcher_.FileChanged().HasHandlers());
  EXPECT_FALSE(connection_.Connected());
  EXPECT_FALSE(platform->RaiseChanged("a.config"));
  EXPECT_FALSE(platform->Changed().HasHandlers());
  EXPECT_FALSE(platform->Error().HasHandlers());
  // Drops this extra reference so that the use_count check below sees only the factory's list and
  // the loop's copy.
  platform.reset();
  for (const auto& made : factory_->Watchers()) {
    EXPECT_TRUE(made->IsDisposed());
    EXPECT_EQ(made.use_count(), 2);  // the factory's list and this copy
  }
  EXPECT_TRUE(seen_.empty());
}

// A handler may dispose and even destroy the watcher that raised the event: the raise under way
// ends over its handlers, and nothing is raised afterwards.
TEST_F(MultiFileWatcherTest, AHandlerMayDestroyItsOwnWatcher) {
  auto owned = std::make_unique<MultiFileWatcher>(kKinds);
  int first = 0;
  int second = 0;
  Platform::ScopedEventConnection destroying = owned->FileChanged().Add(
      [&](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) {
        ++first;
        // Destroys the MultiFileWatcher while it is delivering. The delivery keeps the shared
        // state alive, so the next handler still runs.
        owned.reset();
      });
  Platform::ScopedEventConnection counting = owned->FileChanged().Add(
      [&](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) { ++second; });
  owned->Watch(path_);
  const auto platform = factory_->ActiveWatchers().at(0);
  EXPECT_TRUE(platform->RaiseChanged("a.config"));
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(first, 1);
  // The second handler ran despite the destruction inside the first.
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(platform->IsDisposed());
  // The destroyed watcher disposed its platform watcher, so a later raise delivers nothing and
  // first stays 1.
  EXPECT_FALSE(platform->RaiseChanged("a.config"));
  EXPECT_EQ(first, 1);
}

// A table of start failures. Access denied, not supported and not implemented never throw. An I/O
// failure throws only under ThrowExceptions; otherwise the half-made watcher is stopped, which
// adds its Debug line.
TEST_F(MultiFileWatcherTest, SetUpFailures) {
  struct Case {
    const char* name;
    std::function<std::exception_ptr()> failure;
    bool throwExceptions;
    bool thrown;       // Watch throws it on
    bool stopped;      // the half-made watcher is stopped (its Debug line)
  };
  const auto unauthorized = [] { return std::make_exception_ptr(Platform::UnauthorizedAccessException("denied")); };
  const auto io = [] { return std::make_exception_ptr(Platform::IOException("too many watches")); };
  const std::vector<Case> cases = {
      {"access denied", unauthorized, false, false, false},
      {"access denied, throwing", unauthorized, true, false, false},
      {"not supported", [] { return std::make_exception_ptr(Platform::PlatformNotSupportedException("no")); }, true,
       false, false},
      {"not implemented", [] { return std::make_exception_ptr(Platform::NotImplementedException("no")); }, true, false,
       false},
      {"I/O", io, false, false, true},
      {"I/O, throwing", io, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto factory = std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
    TestSupport::ScopedFileSystemWatcherFactory installed(factory);
    Inkwell::LogManager::SetThrowExceptions(c.throwExceptions);
    // Every Start on this case's factory fails with the case's exception; creation still succeeds.
    factory->FailStart(c.failure());
    MultiFileWatcher watcher(kKinds);
    log_.Clear();
    if (c.thrown) {
      EXPECT_THROW(watcher.Watch(path_), Platform::IOException);
    } else {
      EXPECT_NO_THROW(watcher.Watch(path_));
      // The start still fails, so a direct retry also reports false.
      EXPECT_FALSE(watcher.TryAddWatch(path_, folder_.Path(), "a.config"));  // nothing kept: tried again
    }
    std::vector<std::string> expected = {"Error Failed to start FileSystemWatcher with file-filter 'a.config' in directory: " +
                                         folder_.Path()};
    // Only the quiet I/O case stops the half-made watcher, which logs "Stop watching".
    if (c.stopped) expected.push_back("Debug Stop watching file-filter 'a.config' in directory: " + folder_.Path());
    // When Watch throws, its own Debug line follows the Error line from TryAddWatch.
    if (c.thrown) expected.push_back("Debug Failed to start FileSystemWatcher with file-path: " + path_);
    const auto messages = Messages();
    // Only the leading lines are compared, since more records may follow the expected ones.
    ASSERT_GE(messages.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + static_cast<long>(expected.size())), expected);
    // The first record, the Error, carries the start failure.
    EXPECT_NE(log_.Records()[0].exception, nullptr);
    EXPECT_TRUE(factory->ActiveWatchers().empty());
    // A use_count of 2 means no failed platform watcher is still held by the MultiFileWatcher.
    for (const auto& made : factory->Watchers()) EXPECT_EQ(made.use_count(), 2);
  }
  Inkwell::LogManager::SetThrowExceptions(false);

  // The watcher itself cannot be made: nothing to stop.
  factory_->FailCreate(std::make_exception_ptr(Platform::IOException("no descriptor")));
  log_.Clear();
  watcher_.Watch(path_);
  EXPECT_THAT(Messages(), ElementsAre("Error Failed to start FileSystemWatcher with file-filter 'a.config' in directory: " +
                                      folder_.Path()));
}

TEST_F(MultiFileWatcherTest, WatcherErrorsAreWarnings) {
  watcher_.Watch(path_);
  log_.Clear();
  const auto lost = std::make_exception_ptr(Platform::IOException("changes were lost"));
  ASSERT_TRUE(OnlyWatcher()->RaiseError(lost));
  // A call with no sender still logs, with an empty filter and folder.
  watcher_.OnWatcherError(nullptr, Platform::ErrorEventArgs(lost));
  const auto records = log_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, LogLevel::Warn);
  EXPECT_EQ(records[0].message, "Error from FileSystemWatcher with file-filter 'a.config' in directory: " + folder_.Path());
  EXPECT_EQ(records[0].exception, lost);
  EXPECT_EQ(records[1].message, "Error from FileSystemWatcher with file-filter '' in directory: ");
  // Watcher errors never reach FileChanged handlers.
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
