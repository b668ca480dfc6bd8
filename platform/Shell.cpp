/*
 * Routes shell change notifications to a process-wide notifier that can be swapped at run time.
 * When none is installed, they fall back to a system notifier that does nothing.
 */
#include "platform/Shell.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

class SystemNotifier final : public ShellNotifier {
 public:
  // Ignores every notification; it is used whenever no notifier is installed.
  void ChangeNotify(int32_t, uint32_t) override {}
};

struct Installed {
  std::mutex mutex;
  std::shared_ptr<ShellNotifier> notifier;
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed, like the other installed services
  return *installed;
}

}  // namespace

ShellNotifier& ShellNotifier::System() {
  static SystemNotifier* system = new SystemNotifier();
  return *system;
}

std::shared_ptr<ShellNotifier> ShellNotifier::Install(std::shared_ptr<ShellNotifier> notifier) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  return std::exchange(installed.notifier, std::move(notifier));
}

void Shell::ChangeNotify(int32_t eventId, uint32_t flags) {
  // The pointer is copied under the lock and called outside it. A notifier replaced during the
  // call therefore stays alive until the call ends, and a notifier that calls Install does not
  // deadlock.
  std::shared_ptr<ShellNotifier> notifier;
  {
    Installed& installed = GetInstalled();
    std::lock_guard lock(installed.mutex);
    notifier = installed.notifier;
  }
  if (notifier) {
    notifier->ChangeNotify(eventId, flags);
  } else {
    ShellNotifier::System().ChangeNotify(eventId, flags);
  }
}

}  // namespace Platform
