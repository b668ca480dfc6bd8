// A manual-reset wait handle: Set opens it and it stays open (every waiter passes) until Reset.
// Built on a mutex and a condition variable, so timed waits are sound under ThreadSanitizer.
//
// Example:
//   auto done = std::make_shared<Platform::ManualResetEvent>();
//   pool.QueueUserWorkItem([done] { ...; done->Set(); });
//   if (!done->WaitOne(1000)) { /* still running after a second */ }
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Platform {

class ManualResetEvent {
 public:
  static constexpr int64_t Infinite = -1;

  explicit ManualResetEvent(bool initialState = false) noexcept : set_(initialState) {}
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  // Set: opens the handle and wakes every waiter. Reset: closes it again.
  void Set();
  void Reset();
  // IsSet: whether the handle is open now.
  bool IsSet() const;
  // WaitOne: waits until the handle is open, at most millisecondsTimeout (Infinite waits for ever,
  // 0 only tests); true when it is open. Below -1 or above 4294967294 raises
  // ArgumentOutOfRangeException ("millisecondsTimeout").
  bool WaitOne(int64_t millisecondsTimeout = Infinite);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace Platform
