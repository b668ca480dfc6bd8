// ManualTimerFactory: an ITimerFactory whose timers follow virtual time that only the test moves;
// it never starts a thread or sleeps. ScopedTimerFactory installs a factory as
// ITimerFactory::Current() for one scope.
//
// Virtual time is in milliseconds from 0. It is separate from TestSupport::FixedClock: a test
// that needs both advances both.
// - Advance(ms) runs every callback that falls due, in due order (ties in creation order), on the
//   calling thread, with its creator's flow values: a periodic timer once per period passed. A
//   timer changed or created by a callback counts from the virtual time at which that callback ran.
// - Change and Dispose take effect at once; the timers keep the real timer's rules (ranges,
//   ObjectDisposedException from Change after Dispose, Dispose(handle) refused from the timer's own
//   callback, the handle set when the last running callback ends, exceptions written to
//   Platform::Trace).
// - HoldCallbacks() keeps every callback that runs from then on "in flight" after it returns, until
//   ReleaseCallbacks(), so a test can call Dispose or Dispose(handle) while a callback runs.
//
// Example:
//   auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
//   TestSupport::ScopedTimerFactory installed(timers);
//   auto timer = Platform::ITimerFactory::Current()->CreateTimer([&] { ++fired; }, 1000, 0);
//   timers->Advance(999);   // nothing
//   timers->Advance(1);     // fired == 1
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Timer.h"

namespace TestSupport {

class ManualTimerFactory final : public Platform::ITimerFactory {
 public:
  // One live timer: its number (1, 2, ... in creation order), the virtual time it is next due
  // (none when stopped) and its period (Infinite or 0 for one-shot).
  struct TimerInfo {
    int id = 0;
    std::optional<int64_t> dueAt;
    int64_t period = Platform::ITimer::Infinite;
  };

  ManualTimerFactory();
  ~ManualTimerFactory() override;

  std::shared_ptr<Platform::ITimer> CreateTimer(Callback callback, int64_t dueTime, int64_t period) override;

  // Now: the virtual time. Advance: moves it on by milliseconds (>= 0), running what falls due.
  int64_t Now() const;
  void Advance(int64_t milliseconds);
  // Timers: the timers not yet disposed, in creation order.
  std::vector<TimerInfo> Timers() const;

  void HoldCallbacks();
  void ReleaseCallbacks();
  // InFlight: callbacks held in flight now.
  size_t InFlight() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Installs a factory as ITimerFactory::Current() for the lifetime of the object.
class ScopedTimerFactory {
 public:
  explicit ScopedTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory);
  ~ScopedTimerFactory();
  ScopedTimerFactory(const ScopedTimerFactory&) = delete;
  ScopedTimerFactory& operator=(const ScopedTimerFactory&) = delete;

 private:
  std::shared_ptr<Platform::ITimerFactory> previous_;
};

}  // namespace TestSupport
