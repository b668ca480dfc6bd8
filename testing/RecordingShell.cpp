/*
 * Records each ChangeNotify call in a mutex-guarded list inside a shared Notifier that is
 * installed process-wide; Count and Notifications read that list under the same mutex, and the
 * destructor reinstalls the notifier that was current before.
 */
#include "testing/RecordingShell.h"

#include <mutex>

namespace TestSupport {

class RecordingShell::Notifier final : public Platform::ShellNotifier {
 public:
  void ChangeNotify(int32_t eventId, uint32_t flags) override {
    std::lock_guard lock(mutex_);
    notifications_.push_back({eventId, flags});
  }

  mutable std::mutex mutex_;
  std::vector<Notification> notifications_;
};

RecordingShell::RecordingShell()
    : notifier_(std::make_shared<Notifier>()), previous_(Platform::ShellNotifier::Install(notifier_)) {}

RecordingShell::~RecordingShell() { Platform::ShellNotifier::Install(previous_); }

int RecordingShell::Count() const {
  std::lock_guard lock(notifier_->mutex_);
  return static_cast<int>(notifier_->notifications_.size());
}

std::vector<RecordingShell::Notification> RecordingShell::Notifications() const {
  std::lock_guard lock(notifier_->mutex_);
  return notifier_->notifications_;
}

}  // namespace TestSupport
