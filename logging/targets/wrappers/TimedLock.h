// TryLockFor: takes a lock within a time limit by polling try_lock with a back-off (a few yields,
// then 1 ms sleeps), for the wrappers' bounded waits. Polling rather than a timed mutex: this
// toolchain's timed mutexes give ThreadSanitizer false reports. A zero or negative limit tries once.
#pragma once

#include <chrono>
#include <thread>

namespace Inkwell::Targets::Wrappers {

template <typename Lockable>
bool TryLockFor(Lockable& lock, std::chrono::milliseconds timeout) {
  if (lock.try_lock()) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (int attempt = 0;; ++attempt) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (attempt < 8) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (lock.try_lock()) return true;
  }
}

}  // namespace Inkwell::Targets::Wrappers
