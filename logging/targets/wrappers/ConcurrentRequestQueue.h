// ConcurrentRequestQueue: the default request queue of the asynchronous wrapper. A FIFO beside a
// 64-bit signed request count that changes only by atomic increment, decrement, add and exchange.
// Producers count themselves in first and then add their event, so the count may run ahead of the
// FIFO for a moment; it is the count that the limit is tested against.
//
// Overflow (the count after a producer's increment is above RequestLimit):
// - Grow: the limit doubles when it is still below that count (LogEventQueueGrow).
// - Discard: the producer drops events from the head (each completes with no error, after
//   LogEventDropped) until the count is within the limit again.
// - Block: the producer spins at most 15 times (a processor pause, later yields; yields at once on
//   one processor), then steps back (decrements), parks on the monitor and tries again when a
//   consumer wakes it. Consumers in Block mode subtract what they took in one add under the monitor
//   and wake every parked producer.
//
// The FIFO itself is a deque behind a small mutex (held only to push or pop); producers never take
// the monitor except to park in Block mode. See AsyncRequestQueueBase.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "logging/targets/wrappers/AsyncRequestQueueBase.h"

namespace Inkwell::Targets::Wrappers {

class ConcurrentRequestQueue final : public AsyncRequestQueueBase {
 public:
  ConcurrentRequestQueue(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction);
  ~ConcurrentRequestQueue() override;

  // The request count now (may be ahead of the FIFO while producers add their events).
  int64_t Count() const noexcept { return count_.load(std::memory_order_acquire); }

  bool IsEmpty() const override;
  bool Enqueue(AsyncLogEventInfo logEvent) override;
  std::vector<AsyncLogEventInfo> DequeueBatch(int32_t count) override;
  void DequeueBatch(int32_t count, std::vector<AsyncLogEventInfo>& result) override;
  void Clear() override;

 private:
  // Drops the head event into `dropped` (the caller completes it once its own event is in).
  bool DequeueUntilBelowRequestLimit(AsyncLogEventInfo& dropped);
  bool WaitForBelowRequestLimit();
  int64_t TrySpinWaitForLowerCount();
  bool TryDequeue(AsyncLogEventInfo& logEvent);

  std::atomic<int64_t> count_{0};
  mutable std::mutex fifoLock_;
  std::deque<AsyncLogEventInfo> fifo_;
  std::mutex monitor_;
  std::condition_variable roomAvailable_;
};

}  // namespace Inkwell::Targets::Wrappers
