/*
 * Holds a bounded first-in first-out queue of pending log events, shared by logging threads and
 * the thread that writes them, with monitor_ guarding the queue. When the count reaches the
 * effective limit, Enqueue applies the overflow action: Discard drops the oldest event, Grow
 * raises the limit, and Block waits on roomAvailable_. DequeueBatch and Clear wake blocked
 * producers once they free room. Dropped events are completed, and growth is announced, only after
 * the monitor is released.
 */
#include "logging/targets/wrappers/AsyncRequestQueue.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "logging/InternalLogger.h"

namespace Inkwell::Targets::Wrappers {

AsyncRequestQueue::AsyncRequestQueue(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction)
    : AsyncRequestQueueBase(requestLimit, overflowAction) {}

AsyncRequestQueue::~AsyncRequestQueue() = default;

int32_t AsyncRequestQueue::RequestCount() const {
  std::lock_guard<std::mutex> guard(monitor_);
  return static_cast<int32_t>(queue_.size());
}

// Takes the lock through RequestCount; the answer can be stale as soon as the lock is released.
bool AsyncRequestQueue::IsEmpty() const { return RequestCount() == 0; }

bool AsyncRequestQueue::Enqueue(AsyncLogEventInfo logEvent) {
  std::optional<AsyncLogEventInfo> dropped;
  std::optional<int64_t> grownTo;
  bool wasEmpty = false;
  {
    std::unique_lock<std::mutex> lock(monitor_);
    int64_t count = static_cast<int64_t>(queue_.size());
    // Reaching the limit counts as full: with a limit of 1000, the 1001st event triggers the
    // overflow action.
    if (count >= EffectiveRequestLimit()) {
      switch (OnOverflow()) {
        case AsyncTargetWrapperOverflowAction::Discard:
          InternalLogger::Debug("AsyncQueue - Discarding single item, because queue is full");
          // The oldest event is dropped, not the one arriving.
          dropped = std::move(queue_.front());
          queue_.pop_front();
          break;
        case AsyncTargetWrapperOverflowAction::Grow:
          InternalLogger::Debug("AsyncQueue - Growing the size of queue, because queue is full");
          SetRequestLimit(GrownLimit(RequestLimit()));
          // This is the size after the push below; for example, 1000 queued becomes 1001.
          grownTo = count + 1;
          break;
        case AsyncTargetWrapperOverflowAction::Block:
          // The loop re-checks after every wake, because another producer may have taken the freed
          // room first, or the wake may be spurious.
          while (count >= EffectiveRequestLimit()) {
            InternalLogger::Debug("AsyncQueue - Blocking until ready, because queue is full");
            roomAvailable_.wait(lock);
            InternalLogger::Trace("AsyncQueue - Entered critical section.");
            count = static_cast<int64_t>(queue_.size());
          }
          InternalLogger::Trace("AsyncQueue - Limit ok.");
          break;
      }
    }
    queue_.push_back(std::move(logEvent));
    // Uses the count from before the push, so true means this event went into an empty queue.
    wasEmpty = count == 0;
  }
  // Raised after the monitor is released: a subscriber may log through this queue again.
  if (grownTo) NotifyQueueGrow(*grownTo);
  if (dropped) CompleteDropped(*dropped, true);
  return wasEmpty;
}

std::vector<AsyncLogEventInfo> AsyncRequestQueue::DequeueBatch(int32_t count) {
  std::vector<AsyncLogEventInfo> result;
  DequeueBatch(count, result);
  return result;
}

void AsyncRequestQueue::DequeueBatch(int32_t count, std::vector<AsyncLogEventInfo>& result) {
  {
    std::lock_guard<std::mutex> guard(monitor_);
    // A negative count takes nothing, and a count larger than the queue takes what is there.
    const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), queue_.size());
    // Nothing was removed, so there is no room to announce.
    if (taken == 0) return;
    result.reserve(result.size() + taken);
    for (std::size_t index = 0; index < taken; ++index) {
      result.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
  }
  // Notified after unlocking, so woken producers do not immediately block on the monitor.
  roomAvailable_.notify_all();
}

void AsyncRequestQueue::Clear() {
  std::deque<AsyncLogEventInfo> dropped;
  {
    std::lock_guard<std::mutex> guard(monitor_);
    // The swap empties the queue under the lock; the dropped events are completed afterwards,
    // outside it.
    dropped.swap(queue_);
  }
  roomAvailable_.notify_all();
  for (const AsyncLogEventInfo& logEvent : dropped) CompleteDropped(logEvent, false);
}

}  // namespace Inkwell::Targets::Wrappers
