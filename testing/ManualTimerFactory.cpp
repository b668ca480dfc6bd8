/*
 * Runs test timers on a virtual clock. Each ManualTimer handle and the factory share a TimerState
 * listed in Shared. Advance repeatedly picks the earliest due timer under one mutex, moves the
 * clock to that timer's due time and runs its callback on the calling thread with the lock
 * released. Change, Dispose and CreateTimer only edit TimerState fields under that mutex, so their
 * effect shows at the next pick. A run count in each timer decides when a dispose handle is set;
 * Advance ends each run, or ReleaseCallbacks does while runs are held.
 */
#include "testing/ManualTimerFactory.h"

#include <algorithm>
#include <utility>

#include "platform/AsyncLocal.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"

namespace TestSupport {

using Platform::ITimer;

namespace ManualTimerDetail {

// Read and written only under Shared::mutex. running counts runs that Advance began and has not
// yet ended, held ones included; disposeHandle waits here until that count drops to 0.
struct TimerState {
  int id = 0;
  Platform::ITimerFactory::Callback callback;
  Platform::ExecutionContext context;
  std::optional<int64_t> dueAt;
  int64_t period = ITimer::Infinite;
  bool disposed = false;
  int running = 0;
  std::shared_ptr<Platform::ManualResetEvent> disposeHandle;
};

}  // namespace ManualTimerDetail

using ManualTimerDetail::TimerState;

namespace {

// The timers whose callbacks run on this thread now, innermost last.
thread_local std::vector<const TimerState*> tRunning;

}  // namespace

// timers keeps creation order, which Advance's tie rule relies on. inFlight lists a state once per
// held run, so one state may appear several times.
struct ManualTimerFactory::Shared {
  mutable std::mutex mutex;
  int64_t now = 0;
  int lastId = 0;
  bool hold = false;
  std::vector<std::shared_ptr<TimerState>> timers;   // live ones
  std::vector<std::shared_ptr<TimerState>> inFlight;  // held callbacks, one entry per callback

  // Ends one run of state's callback (with the lock held); gives back a handle to set.
  static std::shared_ptr<Platform::ManualResetEvent> EndRun(TimerState& state) {
    // The caller sets the returned handle after unlocking. Example: two held runs plus
    // Dispose(handle) give running 2; the first EndRun returns null and the second returns the
    // handle.
    if (--state.running == 0 && state.disposed) return std::move(state.disposeHandle);
    return nullptr;
  }

  // Callers declare released before their lock, so the callback is destroyed only after the mutex
  // is unlocked.
  void Retire(TimerState& state, Platform::ITimerFactory::Callback& released) {
    state.disposed = true;
    state.dueAt.reset();
    released = std::exchange(state.callback, nullptr);
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const auto& t) { return t.get() == &state; }),
                 timers.end());
  }
};

namespace {

class ManualTimer final : public ITimer {
 public:
  ManualTimer(std::shared_ptr<ManualTimerFactory::Shared> shared, std::shared_ptr<TimerState> state)
      : shared_(std::move(shared)), state_(std::move(state)) {}
  // Dropping the last reference retires the timer, so a test must keep the returned pointer to see
  // the timer fire.
  ~ManualTimer() override { Dispose(); }

  bool Change(int64_t dueTime, int64_t period) override {
    CheckTime(dueTime, "dueTime");
    CheckTime(period, "period");
    std::lock_guard lock(shared_->mutex);
    if (state_->disposed) throw Platform::ObjectDisposedException("", Platform::Wordings::ObjectDisposed);
    state_->period = period;
    if (dueTime == Infinite) {
      state_->dueAt.reset();
    } else {
      // Counts from the current virtual time: inside a callback run at 10, Change(100, ...) makes
      // the timer due at 110.
      state_->dueAt = shared_->now + dueTime;
    }
    return true;
  }

  void Dispose() override {
    Platform::ITimerFactory::Callback released;
    std::lock_guard lock(shared_->mutex);
    if (state_->disposed) return;
    shared_->Retire(*state_, released);
  }

  bool Dispose(std::shared_ptr<Platform::ManualResetEvent> handle) override {
    if (!handle) throw Platform::ArgumentNullException("notifyObject");
    // Read before locking. tRunning lists the timers whose callbacks are running on this thread,
    // nested runs included.
    const bool inOwnCallback = std::find(tRunning.begin(), tRunning.end(), state_.get()) != tRunning.end();
    Platform::ITimerFactory::Callback released;
    {
      std::lock_guard lock(shared_->mutex);
      if (state_->disposed) return false;
      shared_->Retire(*state_, released);
      // Called from the timer's own callback, the timer is retired but the handle is never set.
      if (inOwnCallback) return false;
      // A run, still executing or held, has not ended yet; the last EndRun sets the handle.
      if (state_->running > 0) {
        state_->disposeHandle = std::move(handle);
        return true;
      }
    }
    handle->Set();
    return true;
  }

 private:
  std::shared_ptr<ManualTimerFactory::Shared> shared_;
  std::shared_ptr<TimerState> state_;
};

}  // namespace

ManualTimerFactory::ManualTimerFactory() : shared_(std::make_shared<Shared>()) {}

ManualTimerFactory::~ManualTimerFactory() = default;

std::shared_ptr<ITimer> ManualTimerFactory::CreateTimer(Callback callback, int64_t dueTime, int64_t period) {
  ITimer::CheckTime(dueTime, "dueTime");
  ITimer::CheckTime(period, "period");
  if (!callback) throw Platform::ArgumentNullException("callback");
  auto state = std::make_shared<TimerState>();
  state->callback = std::move(callback);
  state->context = Platform::ExecutionContext::Capture();
  state->period = period;
  std::lock_guard lock(shared_->mutex);
  state->id = ++shared_->lastId;
  if (dueTime != ITimer::Infinite) state->dueAt = shared_->now + dueTime;
  shared_->timers.push_back(state);
  return std::make_shared<ManualTimer>(shared_, std::move(state));
}

int64_t ManualTimerFactory::Now() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->now;
}

// target is fixed up front, so timers that callbacks create or change still run in this call if
// they fall due by then. Example: from 0, Advance(20) runs a child made at 10 with due time 5, and
// it runs at 15.
void ManualTimerFactory::Advance(int64_t milliseconds) {
  if (milliseconds < 0) throw Platform::ArgumentOutOfRangeException("milliseconds");
  int64_t target = 0;
  {
    std::lock_guard lock(shared_->mutex);
    target = shared_->now + milliseconds;
  }
  for (;;) {
    std::shared_ptr<TimerState> next;
    Callback callback;
    Platform::ExecutionContext context;
    {
      std::lock_guard lock(shared_->mutex);
      for (const auto& timer : shared_->timers) {
        if (!timer->dueAt || *timer->dueAt > target) continue;
        if (!next || *timer->dueAt < *next->dueAt) next = timer;  // ties: the earlier-made timer
      }
      if (!next) {
        shared_->now = target;
        return;
      }
      shared_->now = *next->dueAt;
      // Set before the callback runs, so a Change made by the callback overrides it. A timer due
      // at 10 with period 10, under Advance(35), runs at 10, 20 and 30 and is left due at 40.
      if (next->period > 0) {
        next->dueAt = *next->dueAt + next->period;
      } else {
        next->dueAt.reset();
      }
      ++next->running;
      callback = next->callback;
      context = next->context;
    }
    // Runs without the lock, so the callback may create, change or dispose timers. It runs from
    // copies, so a Dispose made meanwhile does not stop this run.
    tRunning.push_back(next.get());
    try {
      context.Run(callback);
    } catch (...) {
      Platform::Trace::WriteLine(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                                  Platform::Wordings::TimerCallbackFailed,
                                                  Platform::ExceptionToString(std::current_exception())));
    }
    tRunning.pop_back();
    callback = nullptr;
    std::shared_ptr<Platform::ManualResetEvent> handle;
    {
      std::lock_guard lock(shared_->mutex);
      // While runs are held, running stays raised until ReleaseCallbacks ends the run.
      if (shared_->hold) {
        shared_->inFlight.push_back(next);
      } else {
        handle = Shared::EndRun(*next);
      }
    }
    if (handle) handle->Set();
  }
}

std::vector<ManualTimerFactory::TimerInfo> ManualTimerFactory::Timers() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<TimerInfo> out;
  for (const auto& timer : shared_->timers) out.push_back(TimerInfo{timer->id, timer->dueAt, timer->period});
  return out;
}

void ManualTimerFactory::HoldCallbacks() {
  std::lock_guard lock(shared_->mutex);
  shared_->hold = true;
}

void ManualTimerFactory::ReleaseCallbacks() {
  std::vector<std::shared_ptr<Platform::ManualResetEvent>> handles;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->hold = false;
    for (const auto& state : shared_->inFlight) {
      if (auto handle = Shared::EndRun(*state)) handles.push_back(std::move(handle));
    }
    shared_->inFlight.clear();
  }
  for (const auto& handle : handles) handle->Set();
}

size_t ManualTimerFactory::InFlight() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->inFlight.size();
}

// Install returns the factory it replaced, and the destructor reinstalls it.
ScopedTimerFactory::ScopedTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory)
    : previous_(Platform::ITimerFactory::Install(std::move(factory))) {}

ScopedTimerFactory::~ScopedTimerFactory() { Platform::ITimerFactory::Install(std::move(previous_)); }

}  // namespace TestSupport
