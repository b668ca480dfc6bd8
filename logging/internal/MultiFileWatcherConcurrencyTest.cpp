/*
 * Runs Watch calls, raised changes and short-lived FileChanged handlers on several threads at once
 * against a fake platform watcher factory. It then checks that each file got one platform watcher,
 * that no delivery was lost or doubled, and that Dispose releases every platform watcher.
 */
#include "logging/internal/MultiFileWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/FakeFileSystemWatcher.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/RunThreads.h"
#include "testing/ScratchFolder.h"
#include "testing/Watchdog.h"

namespace {

using Inkwell::Internal::MultiFileWatcher;

// Threads watch the same files, raise changes and add and remove FileChanged handlers at once:
// each file gets exactly one platform watcher, every raise reaches the handler that stays
// subscribed throughout, and Dispose then releases every platform watcher.
TEST(MultiFileWatcherConcurrency, WatchRaiseAndSubscribeFromManyThreads) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  TestSupport::ScopedLogManagerReset reset;
  auto factory = std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
  TestSupport::ScopedFileSystemWatcherFactory installed(factory);
  TestSupport::ScratchFolder folder;
  const std::vector<std::string> paths = {folder.File("a.config"), folder.File("b.config"), folder.File("c.config")};
  MultiFileWatcher watcher(Platform::NotifyFilters::LastWrite);
  std::atomic<int> delivered{0};
  Platform::ScopedEventConnection steady = watcher.FileChanged().Add(
      [&](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) { ++delivered; });
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::atomic<int> raised{0};

  // Even-numbered threads raise changes and odd-numbered threads add a handler that is dropped at
  // the end of its round, so subscription churn overlaps delivery.
  TestSupport::RunThreads(kThreads, [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // (thread + round) % 3 sends each thread over all three paths; for example thread 4 in round
      // 5 watches paths[0]. Every path is watched again and again from several threads.
      watcher.Watch(paths[(thread + round) % paths.size()]);
      if (thread % 2 == 0) {
        // RaiseChanged returns how many platform watchers delivered the change, so summing it
        // gives how often the steady handler must have run.
        raised += static_cast<int>(factory->RaiseChanged(paths[round % paths.size()]));
      } else {
        Platform::ScopedEventConnection passing = watcher.FileChanged().Add(
            [](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) {});
      }
    }
  });

  // Concurrent Watch calls on one path still made only one platform watcher for it.
  EXPECT_EQ(factory->Watchers().size(), paths.size());
  // Every counted raise reached the steady handler exactly once.
  EXPECT_EQ(delivered.load(), raised.load());
  EXPECT_GT(raised.load(), 0);
  watcher.Dispose();
  for (const auto& made : factory->Watchers()) EXPECT_TRUE(made->IsDisposed());
  // After Dispose a raise reaches no platform watcher.
  EXPECT_EQ(factory->RaiseChanged(paths[0]), 0u);
}

}  // namespace
