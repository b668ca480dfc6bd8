/*
 * Implements real timers on one detached scheduling thread that keeps a priority queue of due
 * entries and hands each firing to a thread pool. A Timer owns a shared State that the queued
 * entries and pool work items also hold, so firings outlive the Timer object. Each Arm, Change and
 * Retire bumps a generation number, and Fire and RunCallback drop any entry whose generation is
 * stale. Lock order is the state's mutex, then the scheduler's; the scheduler releases its own
 * mutex before calling Fire. The process-wide factory and any installed one are also kept here.
 */
#include "platform/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AsyncLocal.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"
#include "platform/internal/Timeouts.h"

namespace Platform {

using SteadyClock = std::chrono::steady_clock;

// Fields other than callback, context and pool are read and written only under mutex; those three
// are set before the first Arm.
struct Timer::State : std::enable_shared_from_this<Timer::State> {
  std::mutex mutex;
  ITimerFactory::Callback callback;
  ExecutionContext context;
  std::shared_ptr<IThreadPool> pool;
  // Incremented by each Arm and Retire; an entry or work item carrying an older value is ignored.
  uint64_t generation = 0;
  int64_t period = ITimer::Infinite;
  bool disposed = false;
  // Number of callbacks executing now; the last one to finish after disposal sets disposeHandle.
  int running = 0;
  std::shared_ptr<ManualResetEvent> disposeHandle;

  void Arm(int64_t dueTime);                  // with the lock held
  void Fire(uint64_t firedGeneration);        // on the scheduling thread
  void RunCallback(uint64_t firedGeneration);  // on a pool thread
  ITimerFactory::Callback Retire();            // with the lock held
};

namespace {

// The timers whose callbacks run on this thread now: a chain of frames on the stack, innermost
// first. A plain pointer, so it can still be read after exit() has destroyed the exiting thread's
// thread-local objects (the exit handlers dispose timers).
struct RunningFrame {
  const Timer::State* state;
  const RunningFrame* outer;
};
thread_local const RunningFrame* tRunning = nullptr;

// One scheduling thread for every real timer of the process; never destroyed.
class Scheduler {
 public:
  static Scheduler& Instance() {
    static Scheduler* scheduler = new Scheduler();
    return *scheduler;
  }

  void Add(SteadyClock::time_point due, uint64_t generation, std::shared_ptr<Timer::State> state) {
    bool earliest = false;
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        // The thread starts on the first Add and is detached, since the scheduler is never
        // destroyed.
        std::thread([this] { Loop(); }).detach();
        started_ = true;
      }
      entries_.push(Entry{due, ++sequence_, generation, std::move(state)});
      // Only a new front entry needs a wake; otherwise the loop's current wait_until deadline is
      // still the earliest.
      earliest = entries_.top().sequence == sequence_;
    }
    if (earliest) wake_.notify_one();
  }

 private:
  struct Entry {
    SteadyClock::time_point due;
    uint64_t sequence;
    uint64_t generation;
    std::shared_ptr<Timer::State> state;
    bool operator>(const Entry& other) const {
      // Equal due times fire in insertion order by sequence.
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (entries_.empty()) {
        // Neither wait uses a predicate; the loop re-examines the queue after every wake, so
        // spurious wakes are harmless.
        wake_.wait(lock);
        continue;
      }
      const SteadyClock::time_point due = entries_.top().due;
      if (SteadyClock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      Entry entry = entries_.top();
      entries_.pop();
      // Fire runs without the scheduler's mutex because it may call Add, which takes that mutex
      // again.
      lock.unlock();
      entry.state->Fire(entry.generation);
      // Drops the entry's state reference before relocking, so a last release of a State happens
      // outside the scheduler's mutex.
      entry = Entry{};
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> entries_;
  uint64_t sequence_ = 0;
  bool started_ = false;
};

}  // namespace

void Timer::State::Arm(int64_t dueTime) {
  ++generation;
  // Infinite still bumps generation, so pending entries are cancelled and the timer stops.
  if (dueTime == ITimer::Infinite) return;
  Scheduler::Instance().Add(SteadyClock::now() + std::chrono::milliseconds(dueTime), generation, shared_from_this());
}

void Timer::State::Fire(uint64_t firedGeneration) {
  std::shared_ptr<IThreadPool> target;
  {
    std::lock_guard lock(mutex);
    if (disposed || firedGeneration != generation) return;
    // The next firing is queued before the callback runs and timed from now, so a slow callback
    // does not delay it; period 0 or Infinite fires once.
    if (period > 0) {
      Scheduler::Instance().Add(SteadyClock::now() + std::chrono::milliseconds(period), generation,
                                shared_from_this());
    }
    target = pool;
  }
  target->QueueUserWorkItem([self = shared_from_this(), firedGeneration] { self->RunCallback(firedGeneration); });
}

void Timer::State::RunCallback(uint64_t firedGeneration) {
  ITimerFactory::Callback fn;
  ExecutionContext flow;
  {
    std::lock_guard lock(mutex);
    // Rechecked because Change or Dispose may have run between Fire and this pool thread.
    if (disposed || firedGeneration != generation) return;
    ++running;
    fn = callback;
    flow = context;
  }
  // Frames chain, so a callback running another timer's callback still records both for
  // Dispose(handle).
  const RunningFrame frame{this, tRunning};
  tRunning = &frame;
  try {
    flow.Run(fn);
  } catch (...) {
    Trace::WriteLine(Format(CultureInfo::InvariantCulture(), Wordings::TimerCallbackFailed,
                            ExceptionToString(std::current_exception())));
  }
  tRunning = frame.outer;
  // Releases the callback copy before running is decremented, so a waiter on the handle sees it
  // gone.
  fn = nullptr;
  std::shared_ptr<ManualResetEvent> handle;
  {
    std::lock_guard lock(mutex);
    // Only the last running callback after disposal takes the handle; it is set outside the lock.
    if (--running == 0 && disposed) handle = std::move(disposeHandle);
  }
  if (handle) handle->Set();
}

void ITimer::CheckTime(int64_t milliseconds, const char* parameterName) {
  Internal::CheckTimeout(milliseconds, parameterName);
}

Timer::Timer(ITimerFactory::Callback callback, int64_t dueTime, int64_t period, std::shared_ptr<IThreadPool> pool)
    : state_(std::make_shared<State>()) {
  Internal::CheckTimeout(dueTime, "dueTime");
  Internal::CheckTimeout(period, "period");
  if (!callback) throw ArgumentNullException("callback");
  state_->callback = std::move(callback);
  state_->context = ExecutionContext::Capture();
  state_->pool = pool ? std::move(pool) : ThreadPool::Shared();
  // Arm requires the state's lock; period is set first because Fire reads it.
  std::lock_guard lock(state_->mutex);
  state_->period = period;
  state_->Arm(dueTime);
}

Timer::~Timer() {
  // A destructor must not throw, so any exception from Dispose is swallowed.
  try {
    Dispose();
  } catch (...) {
  }
}

bool Timer::Change(int64_t dueTime, int64_t period) {
  Internal::CheckTimeout(dueTime, "dueTime");
  Internal::CheckTimeout(period, "period");
  std::lock_guard lock(state_->mutex);
  if (state_->disposed) throw ObjectDisposedException("", Wordings::ObjectDisposed);
  state_->period = period;
  state_->Arm(dueTime);
  return true;
}

// Marks the state disposed and hands back what the callback held, to be released outside the lock
// (pending firings still hold the state until they come due).
ITimerFactory::Callback Timer::State::Retire() {
  disposed = true;
  ++generation;
  context = ExecutionContext();
  return std::exchange(callback, nullptr);
}

void Timer::Dispose() {
  // Declared before the lock guard, so the callback is destroyed after the lock is released.
  ITimerFactory::Callback released;
  std::lock_guard lock(state_->mutex);
  if (state_->disposed) return;
  released = state_->Retire();
}

bool Timer::Dispose(std::shared_ptr<ManualResetEvent> handle) {
  if (!handle) throw ArgumentNullException("notifyObject");
  bool inOwnCallback = false;
  // Checks every frame on this thread, not only the innermost, before taking the lock.
  for (const RunningFrame* frame = tRunning; frame && !inOwnCallback; frame = frame->outer) {
    inOwnCallback = frame->state == state_.get();
  }
  ITimerFactory::Callback released;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return false;
    released = state_->Retire();
    // The timer is still disposed, but the handle is not kept, so a callback never waits for
    // itself.
    if (inOwnCallback) return false;
    if (state_->running > 0) {
      state_->disposeHandle = std::move(handle);
      return true;
    }
  }
  handle->Set();
  return true;
}

// ---- Factories ------------------------------------------------------------------------------

std::shared_ptr<ITimer> TimerFactory::CreateTimer(Callback callback, int64_t dueTime, int64_t period) {
  return std::make_shared<Timer>(std::move(callback), dueTime, period);
}

std::shared_ptr<TimerFactory> TimerFactory::Shared() {
  // A heap object never destroyed, so timers made during exit still find the factory.
  static auto* shared = new std::shared_ptr<TimerFactory>(std::make_shared<TimerFactory>());
  return *shared;
}

namespace {

struct InstalledFactory {
  std::mutex mutex;
  std::shared_ptr<ITimerFactory> factory;
  std::atomic<bool> any{false};
};

InstalledFactory& GetInstalledFactory() {
  static InstalledFactory* installed = new InstalledFactory();
  return *installed;
}

}  // namespace

std::shared_ptr<ITimerFactory> ITimerFactory::Current() {
  InstalledFactory& installed = GetInstalledFactory();
  // The atomic flag lets the usual case, no installed factory, skip the mutex.
  if (installed.any.load(std::memory_order_acquire)) {
    std::lock_guard lock(installed.mutex);
    if (installed.factory) return installed.factory;
  }
  return TimerFactory::Shared();
}

std::shared_ptr<ITimerFactory> ITimerFactory::Install(std::shared_ptr<ITimerFactory> factory) {
  InstalledFactory& installed = GetInstalledFactory();
  std::lock_guard lock(installed.mutex);
  // Written under the mutex, so a reader that sees true then finds the factory or falls back.
  installed.any.store(factory != nullptr, std::memory_order_release);
  return std::exchange(installed.factory, std::move(factory));
}

}  // namespace Platform
