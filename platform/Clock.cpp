/*
 * Answers the process-wide current time: a system clock reads CLOCK_REALTIME, and one slot, made
 * on first use, can hold an installed replacement. Install swaps the slot under its mutex and sets
 * a flag. CurrentUtcNow reads the system clock without locking while the flag is down; otherwise
 * it copies the shared pointer under the lock, so the clock outlives the read.
 */
#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

class SystemClock final : public Clock {
 public:
  DateTime UtcNow() const override {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Ticks are 100 ns units offset from the Unix epoch; a tv_nsec of 250 adds 2 ticks and drops
    // the remainder.
    int64_t ticks = DateTime::UnixEpochTicks + static_cast<int64_t>(now.tv_sec) * TimeSpan::TicksPerSecond +
                    now.tv_nsec / 100;
    return DateTime(ticks, DateTimeKind::Utc);
  }
};

struct Installed {
  std::mutex mutex;
  std::shared_ptr<const Clock> clock;
  // Lets the usual case (nothing installed) skip the lock.
  std::atomic<bool> any{false};
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed: time may be read during exit
  return *installed;
}

}  // namespace

const Clock& Clock::System() {
  static const SystemClock* system = new SystemClock();
  return *system;
}

std::shared_ptr<const Clock> Clock::Install(std::shared_ptr<const Clock> clock) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  installed.any.store(clock != nullptr, std::memory_order_release);
  return std::exchange(installed.clock, std::move(clock));
}

DateTime Clock::CurrentUtcNow() {
  Installed& installed = GetInstalled();
  if (!installed.any.load(std::memory_order_acquire)) {
    return System().UtcNow();
  }
  std::shared_ptr<const Clock> clock;
  {
    std::lock_guard lock(installed.mutex);
    clock = installed.clock;
  }
  const Clock& source = clock ? *clock : System();
  // Forces Utc, since an installed clock may return another kind.
  return DateTime::SpecifyKind(source.UtcNow(), DateTimeKind::Utc);
}

}  // namespace Platform
