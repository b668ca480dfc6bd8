// AsyncRequestQueue: the locking request queue. One monitor (a mutex with a condition variable)
// around a FIFO; every operation runs under it. In Block mode a full queue parks the producer on
// the monitor; every dequeue and clear wakes all parked producers, which test the limit again.
// Also the buffer of BufferingTargetWrapper (Discard mode). See AsyncRequestQueueBase.h.
//
// Example:
//   AsyncRequestQueue queue(2, AsyncTargetWrapperOverflowAction::Discard);
//   queue.Enqueue(a); queue.Enqueue(b); queue.Enqueue(c);  // a dropped (and completed), b and c kept
//   auto batch = queue.DequeueBatch(10);                   // b, c
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "logging/targets/wrappers/AsyncRequestQueueBase.h"

namespace Inkwell::Targets::Wrappers {

class AsyncRequestQueue final : public AsyncRequestQueueBase {
 public:
  AsyncRequestQueue(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction);
  ~AsyncRequestQueue() override;

  // The number queued now.
  int32_t RequestCount() const;

  bool IsEmpty() const override;
  bool Enqueue(AsyncLogEventInfo logEvent) override;
  std::vector<AsyncLogEventInfo> DequeueBatch(int32_t count) override;
  void DequeueBatch(int32_t count, std::vector<AsyncLogEventInfo>& result) override;
  void Clear() override;

 private:
  mutable std::mutex monitor_;
  std::condition_variable roomAvailable_;
  std::deque<AsyncLogEventInfo> queue_;
};

}  // namespace Inkwell::Targets::Wrappers
