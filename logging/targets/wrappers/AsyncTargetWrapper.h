// AsyncTargetWrapper ("AsyncWrapper"): decouples the logging threads from a slow target. A logging
// thread only puts its event into a bounded request queue; a one-shot timer, re-armed by the
// wrapper, takes events out in batches and hands each batch to WrappedTarget on a pool thread.
//
// Options: BatchSize (200), TimeToSleepBetweenBatches (1 ms; 0: the writer is scheduled at once,
// 1 or less: throttled 1 ms scheduling on demand, above 1: fixed polling period), OverflowAction
// (Discard) and QueueLimit (10000), both kept by the queue, FullBatchSizeWriteLimit (10 full batches
// per timer run), ForceLockingQueue (unset: chosen at initialisation; true: AsyncRequestQueue;
// false: ConcurrentRequestQueue, the default).
//
// Initialisation: the wrapper base's (a wrapped target is required); a wrapper that no
// std::shared_ptr owns is refused (InkwellConfigurationException), and so is a QueueLimit below 1;
// a BatchSize or FullBatchSizeWriteLimit below 1 becomes 1, with a Warn to the internal logger (the
// timer run never uses less than 1, should either be changed later); an unset ForceLockingQueue
// becomes true for Block when BatchSize * 1.5 > QueueLimit; the queue is replaced when its kind
// does not match; BatchSize is cut to QueueLimit when the limit is smaller and
// TimeToSleepBetweenBatches is 1 or less; LayoutWithLock is taken from the wrapped target when
// unset; a wrapped target waiting for a missing dependency (Discard only) holds the queue until it
// is resolved; the queue is cleared and the timer made.
//
// Every event ends once: written through the wrapped target (its continuation goes along), dropped
// by the queue (overflow Discard, Clear at re-initialisation: completed with no error), or left
// queued at close after the write attempt failed (lock time-out): completed with
// InkwellRuntimeException "Target {0} failed to flush after lock timeout.". Close writes the queue,
// which wakes the producers waiting for room (Block); what they enqueue then, they write.
//
// Threads: producers only enqueue (Write runs without the target lock). One writer at a time: the
// timer run, the flush run (a pool work item) and close write only under the write lock (a
// recursive mutex: a continuation of a write that logs through this wrapper reaches it again on the
// same thread). The timer lock (a mutex) serialises every change and the disposal of the timer; the
// write lock may be held while it is taken, never the other way round. Close takes the timer out
// under the timer lock and then, without it, waits for a running timer run (at most 1 s) and for
// the write lock: that run takes the timer lock to re-arm and finds no timer. Timer and pool
// callbacks hold a weak reference and do nothing once the wrapper is gone; nothing thrown leaves
// them (Error to the internal logger).
// Timers and pool come from ITimerFactory::Current() and IThreadPool::Current() when the wrapper is
// made (SetTimerFactory, SetThreadPool before initialisation replace them). Make the wrapper with
// std::make_shared: the callbacks find it through a weak reference (initialisation refuses a
// wrapper that no shared_ptr owns).
//
// Example:
//   auto wrapper = std::make_shared<AsyncTargetWrapper>(fileTarget);
//   wrapper->SetName("logfile");
//   configuration->AddTarget(wrapper);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/internal/ReusableAsyncLogEventList.h"
#include "logging/targets/wrappers/AsyncRequestQueueBase.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Event.h"
#include "platform/ThreadPool.h"
#include "platform/Timer.h"

namespace Inkwell::Targets::Wrappers {

class AsyncTargetWrapper : public WrapperTargetBase, public std::enable_shared_from_this<AsyncTargetWrapper> {
 public:
  AsyncTargetWrapper();
  explicit AsyncTargetWrapper(std::shared_ptr<Target> wrappedTarget);
  AsyncTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t queueLimit,
                     AsyncTargetWrapperOverflowAction overflowAction);
  ~AsyncTargetWrapper() override;

  // ---- Options ----
  int32_t BatchSize() const noexcept { return batchSize_.load(std::memory_order_acquire); }
  void SetBatchSize(int32_t value) noexcept { batchSize_.store(value, std::memory_order_release); }
  int32_t TimeToSleepBetweenBatches() const noexcept { return timeToSleep_.load(std::memory_order_acquire); }
  void SetTimeToSleepBetweenBatches(int32_t value) noexcept { timeToSleep_.store(value, std::memory_order_release); }
  AsyncTargetWrapperOverflowAction OverflowAction() const { return RequestQueue()->OnOverflow(); }
  void SetOverflowAction(AsyncTargetWrapperOverflowAction value) { RequestQueue()->SetOnOverflow(value); }
  int32_t QueueLimit() const { return RequestQueue()->RequestLimit(); }
  void SetQueueLimit(int32_t value) { RequestQueue()->SetRequestLimit(value); }
  int32_t FullBatchSizeWriteLimit() const noexcept { return fullBatchSizeWriteLimit_.load(std::memory_order_acquire); }
  void SetFullBatchSizeWriteLimit(int32_t value) noexcept {
    fullBatchSizeWriteLimit_.store(value, std::memory_order_release);
  }
  std::optional<bool> ForceLockingQueue() const noexcept;
  void SetForceLockingQueue(std::optional<bool> value) noexcept;

  // ---- Queue and notifications ----
  // The queue in use (replaced at initialisation when its kind changes).
  std::shared_ptr<AsyncRequestQueueBase> RequestQueue() const { return requestQueue_.Load(); }
  // Forwarded from whichever queue is in use, the wrapper as sender.
  AsyncRequestQueueBase::DroppedEvent& LogEventDropped() noexcept { return logEventDropped_; }
  AsyncRequestQueueBase::GrowEvent& EventQueueGrow() noexcept { return eventQueueGrow_; }

  // ---- Seams ----
  void SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory);
  void SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool);
  // The bounded waits for the write lock: the flush run (1500 ms) and close (500 ms in Discard mode,
  // else 1500 ms). Tests shorten them.
  void SetLockTimeouts(std::chrono::milliseconds flush, std::chrono::milliseconds closeDiscard,
                       std::chrono::milliseconds closeOther) noexcept;

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) override;
  using WrapperTargetBase::Write;
  using WrapperTargetBase::WriteAsyncThreadSafe;

  virtual void StartLazyWriterTimer();
  virtual bool StartInstantWriterTimer();
  virtual void StopLazyWriterThread();

 private:
  void SubscribeTo(const std::shared_ptr<AsyncRequestQueueBase>& queue);
  void StartTimerUnlessWriterActive(bool instant);
  bool StartLazyWriterThread(bool instant);
  void ProcessPendingEvents();
  void FlushEventsInQueue(const AsyncContinuation& asyncContinuation);
  int32_t WriteLogEventsInQueue(int32_t batchSize, const char* reason);
  int32_t WriteLogEventsToTarget(std::vector<AsyncLogEventInfo>& logEvents, const char* reason);
  // Events still queued when nobody will write them: completed with the lock-time-out error.
  void FailQueuedEvents();
  // After an enqueue that raced with close: write what is left, or fail it.
  void WriteLeftAfterClose();
  std::chrono::milliseconds CloseLockTimeout() const;

  std::atomic<int32_t> batchSize_{200};
  std::atomic<int32_t> timeToSleep_{1};
  std::atomic<int32_t> fullBatchSizeWriteLimit_{10};
  std::atomic<int8_t> forceLockingQueue_{-1};  // -1 unset, 0 false, 1 true
  std::atomic<bool> missingDependency_{false};

  Internal::PublishedPointer<AsyncRequestQueueBase> requestQueue_;
  AsyncRequestQueueBase::DroppedEvent logEventDropped_;
  AsyncRequestQueueBase::GrowEvent eventQueueGrow_;
  std::vector<Platform::ScopedEventConnection> queueConnections_;  // under the target lock

  std::recursive_mutex writeLock_;
  Internal::ReusableAsyncLogEventList reusableLogEvents_{200};  // used under writeLock_

  std::mutex timerLock_;
  std::shared_ptr<Platform::ITimer> lazyWriterTimer_;  // under timerLock_
  std::atomic<bool> timerActive_{false};               // whether lazyWriterTimer_ is set; written under timerLock_
  Internal::PublishedPointer<Platform::ITimerFactory> timerFactory_;
  Internal::PublishedPointer<Platform::IThreadPool> threadPool_;

  std::atomic<int64_t> flushLockTimeoutMs_{1500};
  std::atomic<int64_t> closeDiscardLockTimeoutMs_{500};
  std::atomic<int64_t> closeLockTimeoutMs_{1500};
};

}  // namespace Inkwell::Targets::Wrappers
