// File: testing/RecordingShell.h
//
// A shell notifier that counts and records the change notifications, installed for the whole
// process while the object lives (the previous notifier comes back when it is destroyed). Safe from
// any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Shell.h"

namespace TestSupport {

class RecordingShell {
 public:
  struct Notification {
    int32_t eventId;
    uint32_t flags;
    bool operator==(const Notification&) const = default;
  };

  RecordingShell();
  ~RecordingShell();
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;

  int Count() const;
  std::vector<Notification> Notifications() const;

 private:
  class Notifier;
  std::shared_ptr<Notifier> notifier_;
  std::shared_ptr<Platform::ShellNotifier> previous_;
};

}  // namespace TestSupport
