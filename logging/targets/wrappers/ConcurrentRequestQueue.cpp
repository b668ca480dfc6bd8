/*
 * Implements the bounded FIFO that producers fill through Enqueue and the consumer drains through
 * DequeueBatch or Clear. Each producer first raises the atomic count, then tests that count
 * against the limit and applies the overflow action, and only then pushes its event under
 * fifoLock_. In Block mode, monitor_ and roomAvailable_ pair parked producers with consumers that
 * free room. Consumers lower the count under that monitor before notifying, so a parked producer
 * cannot miss the wakeup. Enqueue's result reports, as queueWasEmpty, whether the caller should
 * treat the queue as having been empty.
 */
#include "logging/targets/wrappers/ConcurrentRequestQueue.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "logging/InternalLogger.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Inkwell::Targets::Wrappers {

namespace {

// Upper bound on the wait rounds in TrySpinWaitForLowerCount before a Block producer parks on the
// monitor.
constexpr int kMaxSpins = 15;
// Spins before the first yield on a machine with more than one processor.
constexpr int kBusySpins = 10;

// Waits without giving up the thread: a pause hint on x86, a yield hint on ARM64, and elsewhere
// only a signal fence per round.
void CpuPause(int iterations) {
  for (int i = 0; i < iterations; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
  }
}

// Computed once, on the first call. hardware_concurrency returns 0 when the value is unknown, and
// that case also counts as a single processor.
bool SingleProcessor() {
  static const bool single = std::thread::hardware_concurrency() <= 1;
  return single;
}

}  // namespace

ConcurrentRequestQueue::ConcurrentRequestQueue(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction)
    : AsyncRequestQueueBase(requestLimit, overflowAction) {}

ConcurrentRequestQueue::~ConcurrentRequestQueue() = default;

// The FIFO is checked first. An empty FIFO still reports non-empty while the count is above zero,
// which happens while a producer has counted itself in but not yet pushed.
bool ConcurrentRequestQueue::IsEmpty() const {
  {
    std::lock_guard<std::mutex> guard(fifoLock_);
    if (!fifo_.empty()) return false;
  }
  return count_.load(std::memory_order_acquire) == 0;
}

// Holds fifoLock_ only for the pop and leaves the count for the caller to adjust.
bool ConcurrentRequestQueue::TryDequeue(AsyncLogEventInfo& logEvent) {
  std::lock_guard<std::mutex> guard(fifoLock_);
  if (fifo_.empty()) return false;
  logEvent = std::move(fifo_.front());
  fifo_.pop_front();
  return true;
}

bool ConcurrentRequestQueue::Enqueue(AsyncLogEventInfo logEvent) {
  AsyncLogEventInfo dropped;
  // Example: with limit 10 and ten requests counted, the eleventh producer sees count 11 and
  // enters the overflow switch. A count of 1 means this producer found nothing ahead of it.
  const int64_t count = count_.fetch_add(1, std::memory_order_acq_rel) + 1;
  bool queueWasEmpty = count == 1;
  if (count > EffectiveRequestLimit()) {
    switch (OnOverflow()) {
      case AsyncTargetWrapperOverflowAction::Grow: {
        InternalLogger::Debug("AsyncQueue - Growing the size of queue, because queue is full");
        // One doubling per producer; when another producer doubled it meanwhile, that one counts.
        int32_t limit = RequestLimit();
        // The exchange only succeeds when no other producer changed the limit since it was read,
        // so concurrent overflows grow it once, e.g. from 10 to 20 and not on to 40.
        if (limit < count) CompareExchangeRequestLimit(limit, GrownLimit(limit));
        NotifyQueueGrow(count);
        break;
      }
      case AsyncTargetWrapperOverflowAction::Discard:
        // The head event is moved into dropped here but completed only after this producer's own
        // event is pushed.
        queueWasEmpty = DequeueUntilBelowRequestLimit(dropped);
        break;
      case AsyncTargetWrapperOverflowAction::Block:
        // WaitForBelowRequestLimit returns true on every path, so a producer that overflowed in
        // Block mode always reports queueWasEmpty.
        queueWasEmpty = WaitForBelowRequestLimit();
        break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(fifoLock_);
    fifo_.push_back(std::move(logEvent));
  }
  // After the new event is in: a subscriber or continuation that logs into this queue again then
  // finds the FIFO consistent with the count.
  if (dropped.LogEvent() || dropped.Continuation()) CompleteDropped(dropped, true);
  return queueWasEmpty;
}

// Pops one head event per successful try and gives back one count. Example: with limit 10 and
// count 11, one pop and decrement leaves 10. If the FIFO is empty because producers have counted
// in but not pushed, it yields until the count is within the limit and then returns true without
// dropping anything.
bool ConcurrentRequestQueue::DequeueUntilBelowRequestLimit(AsyncLogEventInfo& dropped) {
  bool lapped = false;
  for (;;) {
    if (TryDequeue(dropped)) {
      InternalLogger::Debug("AsyncQueue - Discarding single item, because queue is full");
      const int64_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      // A count of 1 after the decrement means only this producer's own request remains. Having
      // found the FIFO empty on an earlier lap also reports true.
      return count == 1 || lapped;
    }
    // Nothing to take yet: other producers have counted themselves in but not added their events.
    lapped = true;
    if (count_.load(std::memory_order_acquire) <= EffectiveRequestLimit()) return true;
    std::this_thread::yield();
  }
}

// Returns the last count read, so the caller can skip the monitor when room appeared during the
// spins.
int64_t ConcurrentRequestQueue::TrySpinWaitForLowerCount() {
  bool yielding = false;
  int64_t count = count_.load(std::memory_order_acquire);
  for (int spin = 0; spin < kMaxSpins && count > EffectiveRequestLimit(); ++spin) {
    if (SingleProcessor() || spin >= kBusySpins) {
      if (!yielding) {
        yielding = true;
        InternalLogger::Debug("AsyncQueue - Blocking with yield, because queue is full");
      }
      std::this_thread::yield();
    } else {
      // The pause length doubles each round: 4, 8, 16 … up to 4<<9 = 2048 pauses at spin 9. From
      // spin 10 onward, yields take over.
      CpuPause(4 << spin);
    }
    count = count_.load(std::memory_order_acquire);
  }
  return count;
}

bool ConcurrentRequestQueue::WaitForBelowRequestLimit() {
  int64_t count = TrySpinWaitForLowerCount();
  if (count > EffectiveRequestLimit()) {
    InternalLogger::Debug("AsyncQueue - Blocking until ready, because queue is full");
    // The count is reread under the monitor. Block-mode consumers subtract under this same monitor
    // before notify_all, so a decrease cannot slip in between this read and the wait.
    std::unique_lock<std::mutex> lock(monitor_);
    InternalLogger::Trace("AsyncQueue - Entered critical section.");
    count = count_.load(std::memory_order_acquire);
    while (count > EffectiveRequestLimit()) {
      // This producer steps back while it waits, so the count shows only what can be taken.
      count_.fetch_sub(1, std::memory_order_acq_rel);
      roomAvailable_.wait(lock);
      InternalLogger::Trace("AsyncQueue - Entered critical section.");
      count = count_.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
  }
  InternalLogger::Trace("AsyncQueue - Limit ok.");
  return true;
}

std::vector<AsyncLogEventInfo> ConcurrentRequestQueue::DequeueBatch(int32_t count) {
  std::vector<AsyncLogEventInfo> result;
  // The reserve is clamped to [0, count]. Example: a request for 100 with 30 counted reserves 30.
  // The count may include events that are not pushed yet.
  if (count <= 0 || IsEmpty()) return result;
  const int64_t available = count_.load(std::memory_order_acquire);
  result.reserve(static_cast<std::size_t>(std::clamp<int64_t>(available, 0, count)));
  DequeueBatch(count, result);
  return result;
}

void ConcurrentRequestQueue::DequeueBatch(int32_t count, std::vector<AsyncLogEventInfo>& result) {
  // In Block mode the count is lowered once after the loop, under the monitor; otherwise it is
  // lowered per event taken.
  const bool block = OnOverflow() == AsyncTargetWrapperOverflowAction::Block;
  int64_t taken = 0;
  for (int32_t index = 0; index < count; ++index) {
    AsyncLogEventInfo logEvent;
    if (!TryDequeue(logEvent)) break;
    result.push_back(std::move(logEvent));
    ++taken;
    if (!block) count_.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (block && taken > 0) {
    {
      std::lock_guard<std::mutex> guard(monitor_);
      count_.fetch_add(-taken, std::memory_order_acq_rel);
    }
    // Notified after the lock is released; every parked producer wakes and retests the limit.
    roomAvailable_.notify_all();
  }
}

void ConcurrentRequestQueue::Clear() {
  std::deque<AsyncLogEventInfo> dropped;
  {
    std::lock_guard<std::mutex> guard(fifoLock_);
    // The FIFO is swapped out whole, so the dropped events are completed later without holding
    // fifoLock_.
    dropped.swap(fifo_);
  }
  if (OnOverflow() == AsyncTargetWrapperOverflowAction::Block) {
    {
      std::lock_guard<std::mutex> guard(monitor_);
      count_.exchange(0, std::memory_order_acq_rel);
    }
    roomAvailable_.notify_all();
  } else {
    count_.exchange(0, std::memory_order_acq_rel);
  }
  // Completion runs after the count is reset and outside both locks.
  for (const AsyncLogEventInfo& logEvent : dropped) CompleteDropped(logEvent, false);
}

}  // namespace Inkwell::Targets::Wrappers
