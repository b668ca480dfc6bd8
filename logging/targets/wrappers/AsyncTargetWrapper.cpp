/*
 * Lets writes return once the event is queued: Write puts each event and its continuation on a
 * request queue, and a timer drains the queue in batches to the wrapped target. The timer is
 * reached through a weak reference and runs with an Infinite period, so each run re-arms it.
 * timerLock_ guards the timer object. The recursive writeLock_ serializes every drain: timer runs,
 * flushes and closing. InitializeTarget must run first; it checks the settings, may swap the
 * concurrent queue for a locking one, and arms the timer. CloseTarget stops the timer and then
 * writes or fails what is left; producers arriving afterwards write their own events.
 */
#include "logging/targets/wrappers/AsyncTargetWrapper.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/internal/AsyncHelpers.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/wrappers/AsyncRequestQueue.h"
#include "logging/targets/wrappers/ConcurrentRequestQueue.h"
#include "logging/targets/wrappers/TimedLock.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Targets::Wrappers {

namespace {

using Internal::ExceptionHelper;

// Passing this batch size means "take everything in one DequeueBatch". WriteLogEventsInQueue tests
// for this exact value to skip the batch loop.
constexpr int32_t kWriteEverything = INT32_MAX;

}  // namespace

// Defaults: no wrapped target, a limit of 10000 and Discard overflow.
AsyncTargetWrapper::AsyncTargetWrapper()
    : AsyncTargetWrapper(nullptr, 10000, AsyncTargetWrapperOverflowAction::Discard) {}

AsyncTargetWrapper::AsyncTargetWrapper(std::shared_ptr<Target> wrappedTarget)
    : AsyncTargetWrapper(std::move(wrappedTarget), 10000, AsyncTargetWrapperOverflowAction::Discard) {}

AsyncTargetWrapper::AsyncTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t queueLimit,
                                       AsyncTargetWrapperOverflowAction overflowAction)
    : timerFactory_(Platform::ITimerFactory::Current()), threadPool_(Platform::IThreadPool::Current()) {
  // The wrapper always starts with a ConcurrentRequestQueue. InitializeTarget may replace it with
  // a locking one.
  auto queue = std::make_shared<ConcurrentRequestQueue>(queueLimit, overflowAction);
  SubscribeTo(queue);
  requestQueue_.Store(std::move(queue));
  if (wrappedTarget) SetWrappedTarget(std::move(wrappedTarget));
}

AsyncTargetWrapper::~AsyncTargetWrapper() {
  try {
    // Dispose's errors are swallowed, because an exception leaving a destructor would terminate
    // the program.
    Dispose();
  } catch (...) {
  }
}

std::optional<bool> AsyncTargetWrapper::ForceLockingQueue() const noexcept {
  // Tri-state stored in one atomic byte: -1 means unset, 0 means false, 1 means true.
  const int8_t value = forceLockingQueue_.load(std::memory_order_acquire);
  if (value < 0) return std::nullopt;
  return value != 0;
}

void AsyncTargetWrapper::SetForceLockingQueue(std::optional<bool> value) noexcept {
  forceLockingQueue_.store(value ? static_cast<int8_t>(*value ? 1 : 0) : int8_t{-1}, std::memory_order_release);
}

void AsyncTargetWrapper::SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory) {
  // A null factory restores the current process-wide one, so timerFactory_ is never null when
  // InitializeTarget creates the timer. The same holds for the pool below.
  timerFactory_.Store(factory ? std::move(factory) : Platform::ITimerFactory::Current());
}

void AsyncTargetWrapper::SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool) {
  threadPool_.Store(pool ? std::move(pool) : Platform::IThreadPool::Current());
}

void AsyncTargetWrapper::SetLockTimeouts(std::chrono::milliseconds flush, std::chrono::milliseconds closeDiscard,
                                         std::chrono::milliseconds closeOther) noexcept {
  flushLockTimeoutMs_.store(flush.count(), std::memory_order_relaxed);
  closeDiscardLockTimeoutMs_.store(closeDiscard.count(), std::memory_order_relaxed);
  closeLockTimeoutMs_.store(closeOther.count(), std::memory_order_relaxed);
}

std::chrono::milliseconds AsyncTargetWrapper::CloseLockTimeout() const {
  // Discard mode uses its own close timeout, separate from the one used by Grow and Block.
  return std::chrono::milliseconds(OverflowAction() == AsyncTargetWrapperOverflowAction::Discard
                                       ? closeDiscardLockTimeoutMs_.load(std::memory_order_relaxed)
                                       : closeLockTimeoutMs_.load(std::memory_order_relaxed));
}

void AsyncTargetWrapper::SubscribeTo(const std::shared_ptr<AsyncRequestQueueBase>& queue) {
  // Releases the connections held for the previous queue, so only the current queue's
  // notifications are forwarded.
  queueConnections_.clear();
  queueConnections_.emplace_back(
      queue->LogEventDropped().Add([this](const Platform::Object*, const LogEventDroppedEventArgs& args) {
        if (logEventDropped_.HasHandlers()) logEventDropped_.Raise(this, args);
      }));
  queueConnections_.emplace_back(
      queue->LogEventQueueGrow().Add([this](const Platform::Object*, const LogEventQueueGrowEventArgs& args) {
        if (eventQueueGrow_.HasHandlers()) eventQueueGrow_.Raise(this, args);
      }));
}

// ---- Life cycle ----

void AsyncTargetWrapper::InitializeTarget() {
  WrapperTargetBase::InitializeTarget();
  // weak_from_this is empty when no shared_ptr owns this object.
  if (weak_from_this().expired()) {
    // The timer and the flush run reach the wrapper through a weak reference: without an owning
    // shared_ptr nothing queued would ever be written.
    throw InkwellConfigurationException(std::string(GetType().Name()) + "(Name=" + Name() +
                                        "): must be owned by a std::shared_ptr (make it with std::make_shared).");
  }

  std::shared_ptr<AsyncRequestQueueBase> queue = RequestQueue();
  // Non-positive limits are rejected here, although the queues themselves would treat them as 1.
  if (queue->RequestLimit() < 1) {
    // 0 may be meant as "no limit" or as "hold nothing"; neither can be honoured, and a limit of 1
    // would drop almost every event.
    throw InkwellConfigurationException("The AsyncTargetWrapper's QueueLimit property must be > 0.");
  }
  // Below 1 the writer would find nothing to write and re-arm at once for ever: one event per batch
  // and one batch per run only slow it down.
  if (const int32_t batchSize = BatchSize(); batchSize < 1) {
    InternalLogger::Warn("{0}: BatchSize={1} is below 1; using 1.", *this, batchSize);
    SetBatchSize(1);
  }
  if (const int32_t fullBatchSizeWriteLimit = FullBatchSizeWriteLimit(); fullBatchSizeWriteLimit < 1) {
    InternalLogger::Warn("{0}: FullBatchSizeWriteLimit={1} is below 1; using 1.", *this, fullBatchSizeWriteLimit);
    SetFullBatchSizeWriteLimit(1);
  }
  // Block mode with a batch larger than two thirds of the limit forces the locking queue. With
  // limit 100, a batch of 70 gives 210 > 200 and forces it; a batch of 66 gives 198 and does not.
  // int64 keeps the products from overflowing.
  if (!ForceLockingQueue() && queue->OnOverflow() == AsyncTargetWrapperOverflowAction::Block &&
      static_cast<int64_t>(BatchSize()) * 3 > static_cast<int64_t>(queue->RequestLimit()) * 2) {
    SetForceLockingQueue(true);
  }
  if (const std::optional<bool> force = ForceLockingQueue();
      force && *force != (dynamic_cast<AsyncRequestQueue*>(queue.get()) != nullptr)) {
    std::shared_ptr<AsyncRequestQueueBase> replacement;
    if (*force) {
      replacement = std::make_shared<AsyncRequestQueue>(queue->RequestLimit(), queue->OnOverflow());
    } else {
      replacement = std::make_shared<ConcurrentRequestQueue>(queue->RequestLimit(), queue->OnOverflow());
    }
    // Clearing the old queue completes its events with no error before the subscriptions and the
    // stored queue move to the replacement.
    queue->Clear();
    SubscribeTo(replacement);
    requestQueue_.Store(replacement);
    queue = std::move(replacement);
  }

  // Without a sleep between batches, a batch never exceeds the limit. For example, limit 50 with
  // batch 200 gives batch 50.
  if (queue->RequestLimit() < BatchSize() && TimeToSleepBetweenBatches() <= 1) SetBatchSize(queue->RequestLimit());

  const std::shared_ptr<Target> wrapped = WrappedTarget();
  // A LayoutWithLock setting that is still unset is taken from the wrapped target.
  if (!LayoutWithLock()) SetLayoutWithLock(wrapped->LayoutWithLock());

  // Only in Discard mode does an unresolved dependency hold writes back. Events then stay queued,
  // and overflow drops the oldest, until WriteLogEventsInQueue sees the dependency resolved.
  if (Platform::ExceptionIs<Config::InkwellDependencyResolveException>(wrapped->InitializeException()) &&
      queue->OnOverflow() == AsyncTargetWrapperOverflowAction::Discard) {
    missingDependency_.store(true, std::memory_order_release);
    InternalLogger::Debug("{0} WrappedTarget has unresolved missing dependencies.", *this);
  }

  // Whatever was queued before initialization is completed with no error, not written.
  queue->Clear();
  InternalLogger::Trace("{0}: Start Timer", *this);
  {
    const std::weak_ptr<AsyncTargetWrapper> weak = weak_from_this();
    std::lock_guard<std::mutex> guard(timerLock_);
    // The timer is created with Infinite due time and period. StartLazyWriterTimer below sets its
    // first due time.
    lazyWriterTimer_ = timerFactory_.Load()->CreateTimer(
        [weak] {
          // A run after the wrapper is destroyed finds the weak reference empty and does nothing.
          if (const std::shared_ptr<AsyncTargetWrapper> self = weak.lock()) self->ProcessPendingEvents();
        },
        Platform::ITimer::Infinite, Platform::ITimer::Infinite);
    // Set under timerLock_ together with the timer, so Write only sees an active timer once the
    // timer exists.
    timerActive_.store(true, std::memory_order_release);
  }
  StartLazyWriterTimer();
}

void AsyncTargetWrapper::CloseTarget() {
  // The timer is stopped first. Any run still starting then sees timerActive_ false and returns,
  // so the final write below is the last drain.
  StopLazyWriterThread();

  if (TryLockFor(writeLock_, CloseLockTimeout())) {
    // TryLockFor leaves writeLock_ held on success. adopt_lock hands it to the guard, which
    // releases it at scope end.
    std::unique_lock<std::recursive_mutex> guard(writeLock_, std::adopt_lock);
    WriteLogEventsInQueue(kWriteEverything, "Closing Target");
  } else {
    InternalLogger::Debug("{0}: Failed to flush after lock timeout", *this);
    // When the lock cannot be taken in time, each remaining event's continuation gets a
    // flush-timeout error.
    FailQueuedEvents();
  }
  // Taking the queue out wakes the producers waiting for room (Block). What they enqueue now is
  // theirs to write (they find the timer stopped), so the queue is not cleared behind them.
}

void AsyncTargetWrapper::StopLazyWriterThread() {
  std::shared_ptr<Platform::ITimer> timer;
  {
    std::lock_guard<std::mutex> guard(timerLock_);
    // The timer is moved out under the lock, so StartLazyWriterThread, which checks
    // lazyWriterTimer_ under that lock, finds none and cannot re-arm it.
    timer = std::move(lazyWriterTimer_);
    lazyWriterTimer_ = nullptr;
    timerActive_.store(false, std::memory_order_release);
  }
  // Waited for without the timer lock: a running timer run takes it to re-arm the timer (and finds
  // none now).
  if (timer) Internal::AsyncHelpers::WaitForDispose(*timer, Platform::TimeSpan::FromSeconds(1));
}

// ---- Enqueueing ----

void AsyncTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  // Volatile layouts are evaluated on the caller's thread, before the event is handed to a later
  // timer run.
  PrecalculateVolatileLayouts(*logEvent.LogEvent());
  const bool queueWasEmpty = RequestQueue()->Enqueue(logEvent);
  // timerActive_ is read after the enqueue. A close that cleared it earlier may already have
  // drained the queue, so this producer writes what it finds.
  if (!timerActive_.load(std::memory_order_acquire)) {
    // Closed while this event was on its way in: nobody else would take it out.
    WriteLeftAfterClose();
    return;
  }
  // Only the producer that found the queue empty schedules a run. Others rely on the run already
  // scheduled or active.
  if (!queueWasEmpty) return;
  const int32_t sleep = TimeToSleepBetweenBatches();
  // A sleep of 0 or below asks for an immediate run, and a sleep of 1 for a 1 ms throttled one.
  // Above 1, the fixed polling timer is already armed.
  if (sleep <= 0) {
    StartTimerUnlessWriterActive(true);
  } else if (sleep <= 1) {
    StartLazyWriterTimer();
  }
}

void AsyncTargetWrapper::WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) {
  try {
    Write(logEvent);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Fatal errors always propagate. ExceptionMustBeRethrown decides for the others. Otherwise the
    // error goes to the event's continuation instead of the caller.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    if (ExceptionMustBeRethrown(error, "WriteAsyncThreadSafe")) throw;
    logEvent.Continuation()(error);
  }
}

void AsyncTargetWrapper::WriteLeftAfterClose() {
  // Same as closing: write everything if writeLock_ can be had within the close timeout, otherwise
  // fail what is left.
  if (TryLockFor(writeLock_, CloseLockTimeout())) {
    std::unique_lock<std::recursive_mutex> guard(writeLock_, std::adopt_lock);
    WriteLogEventsInQueue(kWriteEverything, "Closing Target");
  } else {
    FailQueuedEvents();
  }
}

void AsyncTargetWrapper::FailQueuedEvents() {
  // Takes everything at once. Each event's continuation gets the same timeout exception object.
  std::vector<AsyncLogEventInfo> left = RequestQueue()->DequeueBatch(kWriteEverything);
  if (left.empty()) return;
  const std::exception_ptr error = std::make_exception_ptr(
      InkwellRuntimeException("Target " + ToString() + " failed to flush after lock timeout."));
  for (const AsyncLogEventInfo& logEvent : left) logEvent.Continuation()(error);
}

// ---- Scheduling ----

void AsyncTargetWrapper::StartLazyWriterTimer() {
  const int32_t sleep = TimeToSleepBetweenBatches();
  // Above 1, the timer is re-armed at the sleep interval even while a writer is active, which
  // gives fixed polling.
  if (sleep > 1) {
    std::lock_guard<std::mutex> guard(timerLock_);
    if (lazyWriterTimer_) lazyWriterTimer_->Change(sleep, Platform::ITimer::Infinite);
  } else {
    StartTimerUnlessWriterActive(false);
  }
}

bool AsyncTargetWrapper::StartInstantWriterTimer() { return StartLazyWriterThread(true); }

void AsyncTargetWrapper::StartTimerUnlessWriterActive(bool instant) {
  // Non-blocking: if another thread holds writeLock_, that writer re-arms the timer when it
  // finishes, in ProcessPendingEvents.
  if (writeLock_.try_lock()) {
    std::unique_lock<std::recursive_mutex> guard(writeLock_, std::adopt_lock);
    StartLazyWriterThread(instant);
  } else {
    // The active writer schedules the next run when it finishes.
    InternalLogger::Trace("{0}: Timer not scheduled, since already active", *this);
  }
}

bool AsyncTargetWrapper::StartLazyWriterThread(bool instant) {
  std::lock_guard<std::mutex> guard(timerLock_);
  // After close there is no timer, and false tells the caller nothing was scheduled.
  if (!lazyWriterTimer_) return false;
  if (instant) {
    InternalLogger::Trace("{0}: Timer scheduled instantly", *this);
    // Due time 0 runs at once; the Infinite period makes the timer fire only once per arming.
    lazyWriterTimer_->Change(0, Platform::ITimer::Infinite);
  } else {
    InternalLogger::Trace("{0}: Timer scheduled throttled", *this);
    lazyWriterTimer_->Change(1, Platform::ITimer::Infinite);
  }
  return true;
}

// ---- Writing ----

void AsyncTargetWrapper::ProcessPendingEvents() {
  // A run that fires after close does nothing; CloseTarget or the producers handle what is left.
  if (!timerActive_.load(std::memory_order_acquire)) return;
  bool wroteFullBatch = false;
  try {
    std::lock_guard<std::recursive_mutex> guard(writeLock_);
    // Values below 1 are clamped here as well, since BatchSize may have been changed after
    // initialization.
    const int32_t batchSize = std::max(BatchSize(), 1);  // also when changed since initialisation
    const int32_t count = WriteLogEventsInQueue(batchSize, "Timer");
    // A full batch suggests more events are waiting, so the next run is made instant.
    // wroteFullBatch is true only if a timer existed to re-arm.
    if (count == batchSize && TimeToSleepBetweenBatches() <= 1) {
      // The next batch follows at once.
      wroteFullBatch = StartLazyWriterThread(true);
    }
  } catch (...) {
    wroteFullBatch = false;
    InternalLogger::Error(std::current_exception(), "{0}: Error in lazy writer timer procedure.", *this);
  }

  // Rescheduling runs after writeLock_ is released and has its own try, so a write failure still
  // leaves the timer re-armed.
  try {
    if (TimeToSleepBetweenBatches() > 1) {
      StartLazyWriterTimer();  // fixed polling
    } else if (!wroteFullBatch) {
      // If neither a full batch nor polling re-armed the timer, an empty queue lets the timer rest
      // until the next producer finds the queue empty.
      if (RequestQueue()->IsEmpty()) {
        InternalLogger::Trace("{0}: Timer not scheduled, since queue empty", *this);
      } else {
        // Events arrived during the write: a throttled run takes them.
        StartLazyWriterTimer();
      }
    }
  } catch (...) {
    InternalLogger::Error(std::current_exception(), "{0}: Error in lazy writer timer procedure.", *this);
  }
}

void AsyncTargetWrapper::FlushAsync(AsyncContinuation asyncContinuation) {
  const std::weak_ptr<AsyncTargetWrapper> weak = weak_from_this();
  // The flush runs on the thread pool through a weak reference. If the wrapper is gone, the
  // continuation gets success, since nothing remains to write.
  threadPool_.Load()->QueueUserWorkItem([weak, asyncContinuation] {
    if (const std::shared_ptr<AsyncTargetWrapper> self = weak.lock()) {
      self->FlushEventsInQueue(asyncContinuation);
    } else {
      asyncContinuation(nullptr);  // nothing left to flush
    }
  });
}

void AsyncTargetWrapper::FlushEventsInQueue(const AsyncContinuation& asyncContinuation) {
  try {
    const std::chrono::milliseconds timeout(flushLockTimeoutMs_.load(std::memory_order_relaxed));
    if (TryLockFor(writeLock_, timeout)) {
      {
        std::unique_lock<std::recursive_mutex> guard(writeLock_, std::adopt_lock);
        WriteLogEventsInQueue(kWriteEverything, "Flush Async");
        // The wrapped target is flushed while writeLock_ is still held, after its queued events
        // were handed to it.
        if (asyncContinuation) WrapperTargetBase::FlushAsync(asyncContinuation);
      }
      // Outside the lock, events that arrived during the flush get a throttled run, unless fixed
      // polling already covers them.
      if (TimeToSleepBetweenBatches() <= 1 && !RequestQueue()->IsEmpty()) StartLazyWriterTimer();
    } else if (asyncContinuation) {
      asyncContinuation(std::make_exception_ptr(
          InkwellRuntimeException("Target " + ToString() + " failed to flush after lock timeout.")));
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    InternalLogger::Error(error, "{0}: Error in flush procedure.", *this);
    // A flush always ends: a continuation not reached yet gets the failure (a second call is
    // ignored, the continuation being single-call).
    try {
      if (asyncContinuation) asyncContinuation(error);
    } catch (...) {
    }
  }
}

int32_t AsyncTargetWrapper::WriteLogEventsInQueue(int32_t batchSize, const char* reason) {
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  if (!wrapped) {
    InternalLogger::Error("{0}: WrappedTarget is NULL", *this);
    return 0;
  }
  if (missingDependency_.load(std::memory_order_acquire)) {
    // While the wrapped target still reports the dependency failure, nothing is dequeued and
    // events stay queued. The flag is cleared once the failure is gone.
    if (Platform::ExceptionIs<Config::InkwellDependencyResolveException>(wrapped->InitializeException())) return 0;
    missingDependency_.store(false, std::memory_order_release);
    InternalLogger::Debug("{0}: WrappedTarget has resolved missing dependency", *this);
  }

  const std::shared_ptr<AsyncRequestQueueBase> queue = RequestQueue();
  // Everything is taken in one DequeueBatch into a fresh vector, bypassing the batch loop and
  // FullBatchSizeWriteLimit.
  if (batchSize == kWriteEverything) {
    std::vector<AsyncLogEventInfo> logEvents = queue->DequeueBatch(batchSize);
    return WriteLogEventsToTarget(logEvents, reason);
  }
  int32_t count = 0;
  const int32_t limit = std::max(FullBatchSizeWriteLimit(), 1);
  // Writes at most FullBatchSizeWriteLimit batches while each is full, and returns the size of the
  // last. With batch 100, limit 5 and 250 queued, it writes 100, 100 and 50, then stops and
  // returns 50. ProcessPendingEvents therefore does not schedule an instant run.
  for (int32_t run = 0; run < limit; ++run) {
    auto lent = reusableLogEvents_.Allocate();
    // Each run fills a vector taken from reusableLogEvents_, in place of building a new one.
    queue->DequeueBatch(batchSize, lent.Result());
    count = WriteLogEventsToTarget(lent.Result(), reason);
    if (count < batchSize) break;
  }
  return count;
}

int32_t AsyncTargetWrapper::WriteLogEventsToTarget(std::vector<AsyncLogEventInfo>& logEvents, const char* reason) {
  const int32_t count = static_cast<int32_t>(logEvents.size());
  // An empty batch writes no trace and does not call the wrapped target.
  if (count == 0) return 0;
  if (reason != nullptr) InternalLogger::Trace("{0}: Writing {1} events ({2})", *this, count, std::string(reason));
  WrappedTarget()->WriteAsyncLogEvents(logEvents);
  return count;
}

}  // namespace Inkwell::Targets::Wrappers
