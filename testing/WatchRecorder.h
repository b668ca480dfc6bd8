// WatchRecorder: records every event of a Platform::FileSystemWatcher (all five events, from any
// thread; the recorder may be destroyed while a delivery is still under way) and lets a test wait for one with a generous deadline, for tests against real inotify
// that assert what was reported, never how fast.
//
//   TestSupport::WatchRecorder seen(*watcher);
//   ... change the file ...
//   ASSERT_TRUE(seen.WaitFor([](const auto& e) { return e.type == Platform::WatcherChangeTypes::Changed; }));
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/FileSystemWatcher.h"

namespace TestSupport {

class WatchRecorder {
 public:
  struct Seen {
    bool isError = false;
    Platform::WatcherChangeTypes type = Platform::WatcherChangeTypes::Changed;
    std::string name;
    std::string fullPath;
    std::string oldName;      // renames only
    std::string oldFullPath;  // renames only
    std::string error;        // errors only: "<type name>: <message>"
  };
  static constexpr std::chrono::seconds kDeadline{60};

  explicit WatchRecorder(Platform::FileSystemWatcher& watcher);
  WatchRecorder(const WatchRecorder&) = delete;
  WatchRecorder& operator=(const WatchRecorder&) = delete;

  std::vector<Seen> Events() const;
  size_t Count() const;
  // WaitFor: true as soon as an event matching `match` was recorded (also one recorded before the
  // call), false after the deadline.
  bool WaitFor(const std::function<bool(const Seen&)>& match, std::chrono::milliseconds deadline = kDeadline) const;
  // WaitForCount: true once at least `count` events were recorded.
  bool WaitForCount(size_t count, std::chrono::milliseconds deadline = kDeadline) const;

 private:
  // Shared with the handlers: a delivery already under way may still record after the recorder
  // is gone.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> events;
    void Record(Seen seen);
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<Platform::ScopedEventConnection> connections_;
};

}  // namespace TestSupport
