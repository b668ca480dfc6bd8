/*
 * Keeps a flag under a mutex with a condition variable. Set raises the flag and wakes all waiters,
 * Reset lowers it without waking anyone, and WaitOne waits on the flag through a predicate, so
 * spurious wakeups are ignored.
 */
#include "platform/ManualResetEvent.h"

#include <chrono>

#include "platform/Exception.h"
#include "platform/internal/Timeouts.h"

namespace Platform {

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // The notify comes after the lock is released, so woken waiters need not block on the mutex.
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ManualResetEvent::WaitOne(int64_t millisecondsTimeout) {
  Internal::CheckTimeout(millisecondsTimeout, "millisecondsTimeout");
  std::unique_lock lock(mutex_);
  if (millisecondsTimeout == Infinite) {
    changed_.wait(lock, [this] { return set_; });
    return true;
  }
  // When time runs out, wait_for returns the predicate's value, so a timeout of 0 only tests the
  // flag.
  return changed_.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout), [this] { return set_; });
}

}  // namespace Platform
