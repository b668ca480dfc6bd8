// Timers that call back on the thread pool, reached through the small interfaces ITimer and
// ITimerFactory so tests can drive time by hand (TestSupport::ManualTimerFactory).
//
// Code that needs timers takes ITimerFactory::Current() when it is made (and accepts a factory set
// on it); Current() is the process-wide real factory unless a test installed another
// (TestSupport::ScopedTimerFactory). The real factory is never destroyed.
//
// Rules (the manual factory keeps them too):
// - Due time and period are milliseconds from 0 to 4294967294, or Infinite (-1); anything else
//   raises ArgumentOutOfRangeException ("dueTime", "period"), so callers clamp. A due time of
//   Infinite leaves the timer stopped; a period of Infinite or 0 fires once.
// - Callbacks run on the pool with the flow values (AsyncLocal) of the timer's creator. Callbacks of
//   one timer may overlap (a slow callback does not hold back the next period).
// - Change(dueTime, period) restarts the countdown from now; a firing that has not started yet
//   is dropped. After Dispose() returns no new callback starts; one already running finishes.
// - Dispose(handle): the timer is disposed as by Dispose(), and the handle is set when the last
//   running callback returns (at once when none runs). Called from the timer's own callback it does
//   not accept the handle and returns false, so a callback never waits for itself; on a disposed
//   timer it returns false. The handle is shared: a waiter that gives up leaves it safely behind.
// - An exception that escapes a callback is caught and written to Platform::Trace; the timer goes on.
// - The timer's state is shared with its pending and running callbacks, so a callback may dispose
//   or destroy its own Timer object. Destroying a Timer disposes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"

namespace Platform {

class ITimer {
 public:
  static constexpr int64_t Infinite = -1;

  virtual ~ITimer() = default;
  // CheckTime: the range check of due times and periods, for every implementation.
  static void CheckTime(int64_t milliseconds, const char* parameterName);
  // Change: new due time and period (checked as above); always true. On a disposed timer
  // ObjectDisposedException.
  virtual bool Change(int64_t dueTime, int64_t period) = 0;
  // Dispose: idempotent; never waits.
  virtual void Dispose() = 0;
  // Dispose(handle): see the rules above; a null handle is ArgumentNullException ("notifyObject").
  virtual bool Dispose(std::shared_ptr<ManualResetEvent> handle) = 0;
};

class ITimerFactory {
 public:
  using Callback = std::function<void()>;

  virtual ~ITimerFactory() = default;
  // CreateTimer: a timer that calls callback after dueTime ms and then every period ms.
  virtual std::shared_ptr<ITimer> CreateTimer(Callback callback, int64_t dueTime, int64_t period) = 0;

  // Current: the installed factory, else the real process-wide one.
  static std::shared_ptr<ITimerFactory> Current();
  // Install: installs a factory for the whole process (null restores the real one) and returns the
  // one it replaces (null for the real one). Safe from any thread.
  static std::shared_ptr<ITimerFactory> Install(std::shared_ptr<ITimerFactory> factory);
};

// The real timer: one process-wide scheduling thread hands due callbacks to a thread pool
// (ThreadPool::Shared() unless one is given).
class Timer final : public ITimer {
 public:
  Timer(ITimerFactory::Callback callback, int64_t dueTime, int64_t period,
        std::shared_ptr<IThreadPool> pool = nullptr);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Change(int64_t dueTime, int64_t period) override;
  void Dispose() override;
  bool Dispose(std::shared_ptr<ManualResetEvent> handle) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The real factory: makes Timer objects on the shared pool.
class TimerFactory final : public ITimerFactory {
 public:
  std::shared_ptr<ITimer> CreateTimer(Callback callback, int64_t dueTime, int64_t period) override;
  static std::shared_ptr<TimerFactory> Shared();
};

}  // namespace Platform
