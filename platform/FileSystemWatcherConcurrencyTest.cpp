// The inotify watcher under threads: handlers that stop their own watcher, watchers started and
// stopped from several threads while the reader delivers, the reader ending and starting again.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystemWatcher.h"
#include "platform/ManualResetEvent.h"
#include "testing/ScratchFolder.h"
#include "testing/WatchRecorder.h"

namespace {

using Platform::FileSystemEventArgs;
using Platform::FileSystemWatcher;
using Platform::FileSystemWatcherFactory;
using Platform::NotifyFilters;
using Platform::WatcherChangeTypes;
using TestSupport::WatchRecorder;

constexpr NotifyFilters kKinds = NotifyFilters::Size | NotifyFilters::LastWrite | NotifyFilters::Attributes;

void Append(const std::string& path) { std::ofstream(path, std::ios::app) << "x"; }

TEST(FileSystemWatcherConcurrency, AWatcherStoppedByItsOwnHandler) {
  enum class How { Disable, Dispose, DisposeAndDropTheLastReference };
  for (How how : {How::Disable, How::Dispose, How::DisposeAndDropTheLastReference}) {
    SCOPED_TRACE(static_cast<int>(how));
    auto factory = std::make_shared<FileSystemWatcherFactory>();
    TestSupport::ScratchFolder folder;
    const std::string file = folder.File("a.config");
    Append(file);
    // A second watcher of the folder shows when the reader has gone past the later changes.
    auto marker = factory->Create(folder.Path(), "end", kKinds);
    WatchRecorder markerSeen(*marker);
    marker->SetEnableRaisingEvents(true);

    std::mutex holder;
    std::shared_ptr<FileSystemWatcher> watcher = factory->Create(folder.Path(), "a.config", kKinds);
    std::weak_ptr<FileSystemWatcher> weak = watcher;
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto stopped = std::make_shared<Platform::ManualResetEvent>();
    Platform::EventConnection stop = watcher->Changed().Add([&, calls, stopped](FileSystemWatcher& sender,
                                                                                const FileSystemEventArgs&) {
      ++*calls;
      if (how == How::Disable) {
        sender.SetEnableRaisingEvents(false);
      } else {
        sender.Dispose();
      }
      if (how == How::DisposeAndDropTheLastReference) {
        std::lock_guard lock(holder);
        watcher.reset();  // the reader still holds the watcher until this delivery ends
      }
      stopped->Set();
    });
    watcher->SetEnableRaisingEvents(true);

    Append(file);
    ASSERT_TRUE(stopped->WaitOne(60'000));
    for (int round = 0; round < 3; ++round) Append(file);
    Append(folder.File("end"));
    ASSERT_TRUE(markerSeen.WaitFor([](const WatchRecorder::Seen& e) { return e.type == WatcherChangeTypes::Created; }));
    EXPECT_EQ(calls->load(), 1);
    if (how == How::DisposeAndDropTheLastReference) {
      EXPECT_TRUE(weak.expired());
    } else {
      std::lock_guard lock(holder);
      ASSERT_NE(watcher, nullptr);
      EXPECT_EQ(watcher->IsDisposed(), how != How::Disable);
    }
  }
}

TEST(FileSystemWatcherConcurrency, AHandlerEndingTheLastWatchLeavesTheFactoryWorking) {
  auto factory = std::make_shared<FileSystemWatcherFactory>();
  TestSupport::ScratchFolder folder;
  auto first = factory->Create(folder.Path(), "a.config", kKinds);
  auto stopped = std::make_shared<Platform::ManualResetEvent>();
  Platform::EventConnection stop = first->Created().Add([stopped](FileSystemWatcher& sender, const FileSystemEventArgs&) {
    sender.Dispose();  // the reader's last watch: it ends after this delivery
    stopped->Set();
  });
  first->SetEnableRaisingEvents(true);
  Append(folder.File("a.config"));
  ASSERT_TRUE(stopped->WaitOne(60'000));

  auto second = factory->Create(folder.Path(), "a.config", kKinds);
  WatchRecorder seen(*second);
  second->SetEnableRaisingEvents(true);
  Append(folder.File("a.config"));
  EXPECT_TRUE(seen.WaitFor([](const WatchRecorder::Seen& e) { return e.type == WatcherChangeTypes::Changed; }));
}

TEST(FileSystemWatcherConcurrency, WatchersComeAndGoWhileTheReaderDelivers) {
  auto factory = std::make_shared<FileSystemWatcherFactory>();
  TestSupport::ScratchFolder folder;
  // Every thread writes a bounded number of changes: 4 x 25 x 20 appends make at most 8000 events,
  // below the kernel's default queue of 16384, so no change is lost however slowly the reader runs.
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  constexpr int kAppendsPerRound = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "own" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // One watcher of the busy file, stopped while deliveries to it run; one of a file of its
        // own, awaited. When every thread's watchers are gone at once the reader ends and another
        // starts.
        auto noisy = factory->Create(folder.Path(), "busy.log", kKinds);
        // The handler keeps what it touches: a delivery under way may finish after the stop.
        auto noisyCalls = std::make_shared<std::atomic<int>>(0);
        Platform::ScopedEventConnection c =
            noisy->Changed().Add([noisyCalls](FileSystemWatcher&, const FileSystemEventArgs&) { ++*noisyCalls; });
        noisy->SetEnableRaisingEvents(true);
        auto own = factory->Create(folder.Path(), name, kKinds);
        WatchRecorder seen(*own);
        own->SetEnableRaisingEvents(true);
        for (int i = 0; i < kAppendsPerRound; ++i) Append(folder.File("busy.log"));
        Append(folder.File(name));
        if (!seen.WaitFor([&](const WatchRecorder::Seen& e) { return e.name == name; })) ++failures;
        for (const WatchRecorder::Seen& e : seen.Events()) {
          if (e.isError) ++failures;
        }
        if (round % 2 == 0) {
          noisy->Dispose();
        } else {
          noisy->SetEnableRaisingEvents(false);
          noisy.reset();
        }
        own.reset();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(FileSystemWatcherConcurrency, TheReaderEndsWithItsLastWatchAndStartsAgain) {
  auto factory = std::make_shared<FileSystemWatcherFactory>();
  TestSupport::ScratchFolder folder;
  for (int round = 0; round < 20; ++round) {
    auto watcher = factory->Create(folder.Path(), "a.config", kKinds);
    WatchRecorder seen(*watcher);
    watcher->SetEnableRaisingEvents(true);
    Append(folder.File("a.config"));
    ASSERT_TRUE(seen.WaitFor([](const WatchRecorder::Seen& e) { return e.type == WatcherChangeTypes::Changed; }))
        << round;
  }
  // A watcher may outlive its factory.
  auto watcher = factory->Create(folder.Path(), "a.config", kKinds);
  factory.reset();
  WatchRecorder seen(*watcher);
  watcher->SetEnableRaisingEvents(true);
  Append(folder.File("a.config"));
  EXPECT_TRUE(seen.WaitFor([](const WatchRecorder::Seen& e) { return e.type == WatcherChangeTypes::Changed; }));
}

}  // namespace
