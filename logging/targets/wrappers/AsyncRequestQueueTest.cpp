/*
 * Tests the locking AsyncRequestQueue and the ConcurrentRequestQueue against one contract by
 * running each test over kKinds. The contract covers Discard, Grow and Block overflow, FIFO
 * batches, Clear, subscribers that re-enter the queue, and limits below 1. ContinuationCounter
 * items record how often, and with what error, each event's continuation ran. This separates
 * events the queue completed itself from those it handed to the caller through DequeueBatch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/targets/wrappers/AsyncRequestQueue.h"
#include "logging/targets/wrappers/ConcurrentRequestQueue.h"
#include "testing/BoundedRun.h"
#include "testing/ContinuationCounter.h"
#include "testing/LogEventFixtures.h"

namespace TestSupport::AsyncRequestQueueTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::Targets::Wrappers::AsyncRequestQueue;
using Inkwell::Targets::Wrappers::AsyncRequestQueueBase;
using Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction;
using Inkwell::Targets::Wrappers::ConcurrentRequestQueue;
using Inkwell::Targets::Wrappers::LogEventDroppedEventArgs;
using Inkwell::Targets::Wrappers::LogEventQueueGrowEventArgs;
using Overflow = AsyncTargetWrapperOverflowAction;

// One queue implementation under test: a label for SCOPED_TRACE and a factory taking the limit and
// overflow action, so each test body runs unchanged for both.
struct QueueKind {
  const char* name;
  std::function<std::shared_ptr<AsyncRequestQueueBase>(int32_t, Overflow)> make;
};

// Both factories return shared_ptr to the base, so the tests reach the queues only through the
// AsyncRequestQueueBase interface.
const QueueKind kKinds[] = {
    {"locking", [](int32_t limit, Overflow action) { return std::make_shared<AsyncRequestQueue>(limit, action); }},
    {"concurrent",
     [](int32_t limit, Overflow action) { return std::make_shared<ConcurrentRequestQueue>(limit, action); }},
};

// Builds events whose messages are "event 0", "event 1" and so on, so that Messages can check FIFO
// order and which event was dropped.
std::vector<std::shared_ptr<Inkwell::LogEventInfo>> MakeEvents(int count) {
  std::vector<std::shared_ptr<Inkwell::LogEventInfo>> events;
  for (int i = 0; i < count; ++i) {
    events.push_back(LogEvents::MakeEvent(Inkwell::LogLevel::Info, "L", "event " + std::to_string(i)));
  }
  return events;
}

std::vector<std::string> Messages(const std::vector<AsyncLogEventInfo>& items) {
  std::vector<std::string> messages;
  for (const auto& item : items) messages.push_back(item.LogEvent()->Message());
  return messages;
}

TEST(AsyncRequestQueueTest, DiscardDropsTheOldestAndCompletesItOnce) {
  for (const QueueKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // With limit 2 and Discard, the third Enqueue finds two events queued and drops event 0. It
    // raises LogEventDropped once, with the queue as sender, and completes event 0 with no error.
    auto queue = kind.make(2, Overflow::Discard);
    std::vector<std::string> dropped;
    const Platform::Object* sender = nullptr;
    Platform::ScopedEventConnection connection =
        queue->LogEventDropped().Add([&](const Platform::Object* from, const LogEventDroppedEventArgs& args) {
          sender = from;
          dropped.push_back(args.DroppedLogEventInfo->Message());
        });
    ContinuationCounter counter(3);
    const auto events = MakeEvents(3);
    EXPECT_TRUE(queue->Enqueue(counter.Item(events[0], 0)));  // was empty
    EXPECT_FALSE(queue->Enqueue(counter.Item(events[1], 1)));
    EXPECT_FALSE(queue->Enqueue(counter.Item(events[2], 2)));
    EXPECT_EQ(dropped, std::vector<std::string>{"event 0"});
    EXPECT_EQ(sender, queue.get());
    EXPECT_EQ(counter.Calls(0), 1);
    EXPECT_FALSE(counter.Error(0));
    EXPECT_EQ(Messages(queue->DequeueBatch(10)), (std::vector<std::string>{"event 1", "event 2"}));
    EXPECT_EQ(counter.Completed(), 1u);  // dequeued events belong to the caller now
  }
}

TEST(AsyncRequestQueueTest, GrowDoublesTheLimitWhenFullOnArrival) {
  for (const QueueKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Limit 2 with Grow: the limit should double only when an arriving event overflows it.
    auto queue = kind.make(2, Overflow::Grow);
    std::vector<std::pair<int64_t, int64_t>> grown;
    Platform::ScopedEventConnection connection =
        queue->LogEventQueueGrow().Add([&](const Platform::Object*, const LogEventQueueGrowEventArgs& args) {
          grown.emplace_back(args.NewQueueSize, args.RequestsCount);
        });
    std::vector<int32_t> limits;
    for (const auto& event : MakeEvents(5)) {
      queue->Enqueue(AsyncLogEventInfo(event, nullptr));
      limits.push_back(queue->RequestLimit());
    }
    // Traced: event 2 makes the count 3 > 2, so the limit becomes 4 and the notice reports (4, 3).
    // Event 4 makes the count 5 > 4, which gives (8, 5). Events 1 and 3 fit, so the limit does not
    // change there.
    EXPECT_EQ(limits, (std::vector<int32_t>{2, 2, 4, 4, 8}));
    EXPECT_EQ(grown, (std::vector<std::pair<int64_t, int64_t>>{{4, 3}, {8, 5}}));
    // Grow never drops, so all five events are still queued.
    EXPECT_EQ(queue->DequeueBatch(100).size(), 5u);
  }
}

TEST(AsyncRequestQueueTest, ConcurrentGrowDoublesOnlyWhileTheLimitIsBelowTheCount) {
  // A limit raised meanwhile (by another producer, here by hand) is not doubled again.
  ConcurrentRequestQueue queue(2, Overflow::Grow);
  const auto events = MakeEvents(3);
  queue.Enqueue(AsyncLogEventInfo(events[0], nullptr));
  queue.Enqueue(AsyncLogEventInfo(events[1], nullptr));
  queue.SetRequestLimit(3);
  queue.Enqueue(AsyncLogEventInfo(events[2], nullptr));  // count 3, not above the limit
  // Doubling would have given 6. The limit stays 3 because the count 3 does not exceed the limit
  // read at that moment.
  EXPECT_EQ(queue.RequestLimit(), 3);
}

TEST(AsyncRequestQueueTest, DequeueBatchTakesAtMostCountInArrivalOrder) {
  for (const QueueKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // A limit of 100 with five events means no overflow policy takes part; only batching and
    // emptiness are tested.
    auto queue = kind.make(100, Overflow::Discard);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(queue->DequeueBatch(5).empty());
    for (const auto& event : MakeEvents(5)) queue->Enqueue(AsyncLogEventInfo(event, nullptr));
    EXPECT_FALSE(queue->IsEmpty());
    // A count of 0 takes nothing and leaves all five events queued.
    EXPECT_TRUE(queue->DequeueBatch(0).empty());
    EXPECT_EQ(Messages(queue->DequeueBatch(2)), (std::vector<std::string>{"event 0", "event 1"}));
    std::vector<AsyncLogEventInfo> list;
    // The overload that fills the caller's vector returns the remaining three, although 10 were
    // allowed.
    queue->DequeueBatch(10, list);
    EXPECT_EQ(Messages(list), (std::vector<std::string>{"event 2", "event 3", "event 4"}));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(queue->Enqueue(AsyncLogEventInfo(MakeEvents(1)[0], nullptr)));  // empty again
  }
}

TEST(AsyncRequestQueueTest, ClearCompletesEveryQueuedEventOnceWithoutError) {
  for (const QueueKind& kind : kKinds) {
    for (const Overflow action : {Overflow::Discard, Overflow::Block}) {
      SCOPED_TRACE(kind.name);
      // Ten slots and four events: nothing overflows, so every completion the counter sees comes
      // from Clear.
      auto queue = kind.make(10, action);
      ContinuationCounter counter(4);
      const auto events = MakeEvents(4);
      for (size_t i = 0; i < events.size(); ++i) queue->Enqueue(counter.Item(events[i], i));
      queue->Clear();
      // Four completions and no failures: Clear completed each queued event exactly once, with no
      // error.
      EXPECT_EQ(counter.Completed(), 4u);
      EXPECT_EQ(counter.FailedCount(), 0u);
      EXPECT_TRUE(queue->IsEmpty());
      // Enqueue returning true shows that the queue's own count is back to zero after Clear.
      EXPECT_TRUE(queue->Enqueue(AsyncLogEventInfo(events[0], nullptr)));
    }
  }
}

TEST(AsyncRequestQueueTest, ADroppedSubscriberMayEnqueueIntoTheSameQueue) {
  // Notifications run after the queue's monitor is released, so a subscriber that logs through the
  // queue does not deadlock.
  for (const QueueKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Limit 1 with Discard, so every second event pushes out the one before it and raises a
    // notification.
    auto queue = kind.make(1, Overflow::Discard);
    const auto events = MakeEvents(3);
    int reentered = 0;
    Platform::ScopedEventConnection connection =
        queue->LogEventDropped().Add([&](const Platform::Object*, const LogEventDroppedEventArgs&) {
          // Only the first notification enqueues. The second, raised when event 2 pushes out event
          // 1, does nothing, so the recursion stops there.
          if (reentered++ == 0) queue->Enqueue(AsyncLogEventInfo(events[2], nullptr));
        });
    queue->Enqueue(AsyncLogEventInfo(events[0], nullptr));
    queue->Enqueue(AsyncLogEventInfo(events[1], nullptr));  // drops 0; the subscriber's event drops 1
    // Traced: event 1 pushes out event 0 and the first notification enqueues event 2. Event 2 then
    // pushes out event 1, raising the second notification. With limit 1, only event 2 is left.
    EXPECT_EQ(reentered, 2);
    EXPECT_EQ(Messages(queue->DequeueBatch(10)), std::vector<std::string>{"event 2"});
  }
}

TEST(AsyncRequestQueueTest, ALimitBelowOneActsAsOne) {
  // A queue that may hold nothing cannot queue the event that arrives; it holds one instead, in every
  // overflow mode, and never waits, spins or drops from an empty queue.
  for (const QueueKind& kind : kKinds) {
    // Both 0 and a negative limit are covered, because EffectiveRequestLimit clamps any value
    // below 1 to 1.
    for (const int32_t limit : {0, -3}) {
      for (const Overflow action : {Overflow::Discard, Overflow::Grow, Overflow::Block}) {
        SCOPED_TRACE(testing::Message() << kind.name << " limit " << limit << " overflow " << static_cast<int>(action));
        auto queue = kind.make(limit, action);
        // The counter and the result flag are shared_ptrs, and the queue and events are captured
        // by value. The lambda therefore holds its own references to everything it touches.
        auto counter = std::make_shared<ContinuationCounter>(2);
        const auto events = MakeEvents(2);
        // Block would wait for a consumer at the second event: one event is enough to show it.
        const size_t arriving = action == Overflow::Block ? 1 : 2;
        auto firstWasEmpty = std::make_shared<bool>(false);
        // FinishesWithin reports whether the body returned within 10 seconds, so a producer that
        // waits or spins fails the test instead of hanging it.
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [=] {
          *firstWasEmpty = queue->Enqueue(counter->Item(events[0], 0));
          if (arriving == 2) queue->Enqueue(counter->Item(events[1], 1));
        })) << "Enqueue did not return";
        // In every mode, the first event entered an empty queue.
        EXPECT_TRUE(*firstWasEmpty);
        const std::vector<std::string> left = Messages(queue->DequeueBatch(10));
        if (action == Overflow::Discard) {
          // With an effective limit of 1, event 1 drops event 0 and only event 1 remains.
          EXPECT_EQ(left, std::vector<std::string>{"event 1"});
          EXPECT_EQ(counter->Calls(0), 1);  // dropped, and completed
        } else if (action == Overflow::Grow) {
          EXPECT_EQ(left, (std::vector<std::string>{"event 0", "event 1"}));
          // Event 1 makes the count 2 > 1. GrownLimit doubles the effective limit 1, so the limit
          // becomes 2 whether it started at 0 or at -3.
          EXPECT_EQ(queue->RequestLimit(), 2);
        } else {
          // Only one event was enqueued in Block mode, and it found room because the effective
          // limit is 1.
          EXPECT_EQ(left, std::vector<std::string>{"event 0"});
        }
      }
    }
  }
}

}  // namespace
}  // namespace TestSupport::AsyncRequestQueueTests
