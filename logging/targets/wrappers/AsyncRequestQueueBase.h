// The request queues of the asynchronous wrapper (and the buffer of the buffering wrapper): a
// bounded FIFO of events with their continuations, and what happens when it is full.
//
//   AsyncTargetWrapperOverflowAction   Grow (0): double the limit and queue the event;
//                                      Discard (1): drop the oldest queued event, queue the new one;
//                                      Block (2): the enqueuing thread waits until there is room
//   AsyncRequestQueueBase              RequestLimit, OnOverflow, the LogEventDropped and
//                                      LogEventQueueGrow notifications (the queue as sender), and
//                                      the operations Enqueue, DequeueBatch, Clear, IsEmpty
//   AsyncRequestQueue                  one monitor around a plain FIFO (AsyncRequestQueue.h)
//   ConcurrentRequestQueue             an atomic 64-bit count beside the FIFO; producers take no
//                                      monitor except to park in Block mode (ConcurrentRequestQueue.h)
//
// Every event that enters a queue ends once: it is dequeued (the caller then owns its
// continuation), or the queue drops it (overflow Discard, Clear) and completes its continuation
// with no error, after LogEventDropped for an overflow. Notifications and those completions run
// after the queue's monitor is released, so a subscriber or a continuation may log through the
// same queue again.
//
// Enqueue returns true when the queue held no request before this one (the caller then starts its
// writer). DequeueBatch takes at most `count` events in FIFO order (count 0: none).
//
// A RequestLimit below 1 acts as 1: the event that arrives always finds room for itself, so a
// producer never waits or spins for a queue that may hold nothing, nor drops from an empty one.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "platform/Enum.h"
#include "platform/Event.h"
#include "platform/Object.h"

namespace Inkwell::Targets::Wrappers {

enum class AsyncTargetWrapperOverflowAction : int { Grow = 0, Discard = 1, Block = 2 };
PLATFORM_DECLARE_ENUM(AsyncTargetWrapperOverflowAction, "Inkwell.Targets.Wrappers.AsyncTargetWrapperOverflowAction",
                      Grow, Discard, Block)

// What LogEventDropped reports: the event dropped because the queue was full.
struct LogEventDroppedEventArgs {
  std::shared_ptr<LogEventInfo> DroppedLogEventInfo;
};

// What LogEventQueueGrow reports: the new limit and the requests queued when it grew.
struct LogEventQueueGrowEventArgs {
  int64_t NewQueueSize = 0;
  int64_t RequestsCount = 0;
};

class AsyncRequestQueueBase : public Platform::Object {
 public:
  using DroppedEvent = Platform::Event<const Platform::Object*, const LogEventDroppedEventArgs&>;
  using GrowEvent = Platform::Event<const Platform::Object*, const LogEventQueueGrowEventArgs&>;

  ~AsyncRequestQueueBase() override;
  AsyncRequestQueueBase(const AsyncRequestQueueBase&) = delete;
  AsyncRequestQueueBase& operator=(const AsyncRequestQueueBase&) = delete;

  int32_t RequestLimit() const noexcept { return requestLimit_.load(std::memory_order_acquire); }
  void SetRequestLimit(int32_t requestLimit) noexcept { requestLimit_.store(requestLimit, std::memory_order_release); }
  AsyncTargetWrapperOverflowAction OnOverflow() const noexcept { return onOverflow_.load(std::memory_order_acquire); }
  void SetOnOverflow(AsyncTargetWrapperOverflowAction action) noexcept {
    onOverflow_.store(action, std::memory_order_release);
  }

  DroppedEvent& LogEventDropped() noexcept { return logEventDropped_; }
  GrowEvent& LogEventQueueGrow() noexcept { return logEventQueueGrow_; }

  virtual bool IsEmpty() const = 0;
  virtual bool Enqueue(AsyncLogEventInfo logEvent) = 0;
  virtual std::vector<AsyncLogEventInfo> DequeueBatch(int32_t count) = 0;
  virtual void DequeueBatch(int32_t count, std::vector<AsyncLogEventInfo>& result) = 0;
  // Drops every queued event; each one's continuation completes with no error.
  virtual void Clear() = 0;

 protected:
  AsyncRequestQueueBase(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction);

  // The limit the overflow test uses: RequestLimit, at least 1.
  int32_t EffectiveRequestLimit() const noexcept { return std::max<int32_t>(RequestLimit(), 1); }
  // The limit after one Grow from `limit`: the effective limit doubled, at most INT32_MAX.
  static int32_t GrownLimit(int32_t limit) noexcept {
    const int32_t effective = std::max<int32_t>(limit, 1);
    return effective > INT32_MAX / 2 ? INT32_MAX : effective * 2;
  }
  // Replaces the limit when it is still `expected` (else `expected` receives the limit now).
  bool CompareExchangeRequestLimit(int32_t& expected, int32_t desired) noexcept {
    return requestLimit_.compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
  }
  // Raise the notifications when anybody subscribed. Never call them under the queue's monitor.
  void OnLogEventDropped(const std::shared_ptr<LogEventInfo>& logEvent);
  void OnLogEventQueueGrows(int64_t requestsCount);
  // An event dropped by a policy: LogEventDropped when `notify`, then its continuation, no error.
  // A subscriber's failure is written at Error and goes no further (out of memory passes).
  void CompleteDropped(const AsyncLogEventInfo& logEvent, bool notify);
  // LogEventQueueGrow, with a subscriber's failure handled as above.
  void NotifyQueueGrow(int64_t requestsCount);

 private:
  std::atomic<int32_t> requestLimit_;
  std::atomic<AsyncTargetWrapperOverflowAction> onOverflow_;
  DroppedEvent logEventDropped_;
  GrowEvent logEventQueueGrow_;
};

}  // namespace Inkwell::Targets::Wrappers
