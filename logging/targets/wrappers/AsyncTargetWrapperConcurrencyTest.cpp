// The asynchronous wrapper, the auto-flush and the buffering wrappers under several threads, with
// the real timers and thread pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/AsyncRequestQueue.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/AutoFlushTargetWrapper.h"
#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "logging/targets/wrappers/ConcurrentRequestQueue.h"
#include "testing/ContinuationCounter.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProbeTarget.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport::WrapperConcurrencyTests {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;
using namespace Inkwell::Targets::Wrappers;
using Overflow = AsyncTargetWrapperOverflowAction;

// The bound on every flush and completion wait below; a wait that runs out fails its assertion
// instead of hanging the test.
constexpr auto kWait = std::chrono::seconds(60);

// Events made up front for `producers` threads, `perProducer` each; slot p * perProducer + s.
struct EventTable {
  // Builds producers * perProducer events up front so producer p's s-th event sits at slot p *
  // perProducer + s; with perProducer 20000, producer 3's event 5 is slot 60005.
  EventTable(int producers, int perProducer) : perProducer(perProducer) {
    events.reserve(static_cast<size_t>(producers * perProducer));
    for (int p = 0; p < producers; ++p) {
      for (int s = 0; s < perProducer; ++s) {
        events.push_back(LogEvents::MakeEvent(LogLevel::Info, "P" + std::to_string(p), "m"));
        // Keyed by the event's address, which stays fixed because `events` shares ownership of it;
        // events.size() - 1 is the slot of the event just pushed.
        slotOf.emplace(events.back().get(), events.size() - 1);
      }
    }
  }
  // Lets a reader of a slot recover its producer as slot / perProducer.
  int perProducer;
  std::vector<std::shared_ptr<LogEventInfo>> events;
  std::unordered_map<const LogEventInfo*, size_t> slotOf;
};

// Records the slot of every event written, in order (writes reach it one at a time, under its lock).
class CountingTarget final : public Target {
 public:
  // Initialised here so the wrapper finds a ready target; with a null table it records nothing and
  // only completes each event.
  explicit CountingTarget(const EventTable* table) : table_(table) { Initialize(nullptr); }
  // Returns a copy taken under the mutex, so a caller can inspect it while writes may still
  // arrive.
  std::vector<size_t> Written() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return written_;
  }

 protected:
  // The slot lookup runs outside the mutex because slotOf is only read after construction; an
  // event not in the table, such as a notice, is recorded as SIZE_MAX.
  void Write(const AsyncLogEventInfo& logEvent) override {
    if (table_ != nullptr) {
      const auto found = table_->slotOf.find(logEvent.LogEvent().get());
      std::lock_guard<std::mutex> guard(mutex_);
      written_.push_back(found == table_->slotOf.end() ? SIZE_MAX : found->second);
    }
    // Completed after the slot is recorded, so a counter that has seen every completion also sees
    // every recorded slot.
    logEvent.Continuation()(nullptr);
  }
  using Target::Write;

 private:
  const EventTable* table_;
  mutable std::mutex mutex_;
  std::vector<size_t> written_;
};

// Waits for the wrapper's flush to complete.
bool FlushAndWait(Target& target) {
  // The promise is shared with the continuation, so it stays alive when the wait below gives up
  // and the flush completes later.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> future = done->get_future();
  target.Flush(AsyncContinuation([done](const std::exception_ptr&) { done->set_value(); }));
  return future.wait_for(kWait) == std::future_status::ready;
}

// Every producer's written events in the order it enqueued them.
void ExpectFifoPerProducer(const std::vector<size_t>& written, int perProducer) {
  // Holds each producer's last written slot; since a producer's slots rise in enqueue order, each
  // later write must have a larger one (slot 40001 then 40000 from producer 2 fails), while gaps
  // from dropped events are allowed.
  std::unordered_map<size_t, size_t> lastOf;
  for (const size_t slot : written) {
    // SIZE_MAX marks an event that did not come from the table.
    ASSERT_NE(slot, SIZE_MAX);
    const size_t producer = slot / static_cast<size_t>(perProducer);
    const auto last = lastOf.find(producer);
    if (last != lastOf.end()) {
      ASSERT_LT(last->second, slot) << "producer " << producer;
    }
    lastOf[producer] = slot;
  }
}

// locking picks the queue through ForceLockingQueue (true: AsyncRequestQueue, false:
// ConcurrentRequestQueue); overflow is the queue's action when full.
struct QueueCase {
  bool locking;
  Overflow overflow;
};

class AsyncTargetWrapperProducers : public testing::TestWithParam<QueueCase> {};

// 8 producers * 20000 = 160000 events against a queue limit of 1000, so the queue can reach its
// limit and each overflow action comes into play.
TEST_P(AsyncTargetWrapperProducers, EightProducersLoseNothingAndKeepTheirOrder) {
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 20000;
  Watchdog watchdog(std::chrono::seconds(300));
  const EventTable table(kProducers, kPerProducer);
  const auto [locking, overflow] = GetParam();
  auto target = std::make_shared<CountingTarget>(&table);
  auto wrapper = std::make_shared<AsyncTargetWrapper>(target, 1000, overflow);
  // Set explicitly so initialisation keeps this kind; unset, Block would choose by itself, and
  // with 200 * 1.5 = 300 not above 1000 it would stay concurrent.
  wrapper->SetForceLockingQueue(locking);
  wrapper->Initialize(nullptr);
  ASSERT_FALSE(wrapper->InitializeException());

  ContinuationCounter counter(table.events.size());
  RunThreads(kProducers, [&](int producer) {
    for (int s = 0; s < kPerProducer; ++s) {
      const size_t slot = static_cast<size_t>(producer * kPerProducer + s);
      wrapper->WriteAsyncLogEvent(counter.Item(table.events[slot], slot));
    }
  });
  // Producers have all returned here; the flush writes whatever is still queued before the
  // completions are awaited.
  ASSERT_TRUE(FlushAndWait(*wrapper));
  ASSERT_TRUE(counter.WaitForCompleted(table.events.size(), kWait)) << counter.Pending().size() << " pending";
  // Dropped events complete with no error, so no case, Discard included, may report a failure.
  EXPECT_EQ(counter.FailedCount(), 0u);

  const std::vector<size_t> written = target->Written();
  // Only Discard may lose events; Grow and Block must write every one of the 160000.
  if (overflow == Overflow::Discard) {
    EXPECT_LE(written.size(), table.events.size());
  } else {
    EXPECT_EQ(written.size(), table.events.size());
  }
  // Drops leave gaps but must not reorder what a producer's surviving events look like.
  ExpectFifoPerProducer(written, kPerProducer);
  EXPECT_TRUE(wrapper->RequestQueue()->IsEmpty());
  // The concurrent queue's own count must agree with IsEmpty once everything is written.
  if (auto* concurrent = dynamic_cast<ConcurrentRequestQueue*>(wrapper->RequestQueue().get())) {
    EXPECT_EQ(concurrent->Count(), 0);
  }
  wrapper->Close();
}

INSTANTIATE_TEST_SUITE_P(AsyncTargetWrapperConcurrency, AsyncTargetWrapperProducers,
                         testing::Values(QueueCase{false, Overflow::Discard}, QueueCase{false, Overflow::Grow},
                                         QueueCase{false, Overflow::Block}, QueueCase{true, Overflow::Discard},
                                         QueueCase{true, Overflow::Grow}, QueueCase{true, Overflow::Block}),
                         [](const testing::TestParamInfo<QueueCase>& info) {
                           // Names each case from its parameters, e.g. "LockingBlock" or
                           // "ConcurrentDiscard".
                           const char* overflow = info.param.overflow == Overflow::Discard ? "Discard"
                                                  : info.param.overflow == Overflow::Grow  ? "Grow"
                                                                                           : "Block";
                           return std::string(info.param.locking ? "Locking" : "Concurrent") + overflow;
                         });

// A queue limit of 50 in Discard mode makes drops frequent, while drop subscribers and
// continuations log back into the same wrapper and a flusher runs alongside the producers.
TEST(AsyncTargetWrapperConcurrency, DroppedSubscribersAndContinuationsLogIntoTheSameWrapper) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  Watchdog watchdog(std::chrono::seconds(300));
  const EventTable table(kProducers, kPerProducer);
  auto target = std::make_shared<CountingTarget>(nullptr);
  auto wrapper = std::make_shared<AsyncTargetWrapper>(target, 50, Overflow::Discard);
  wrapper->Initialize(nullptr);

  // A drop notice and a completion notice are logged through the wrapper itself, once per event
  // (a notice's own drop or completion logs nothing).
  thread_local bool inNotice = false;
  // notices counts the notices written and noticesCompleted their continuations; equal counts at
  // the end mean each notice ended once.
  std::atomic<int> notices{0};
  std::atomic<int> noticesCompleted{0};
  const auto notice = [&] {
    // thread_local because the drop or completion a notice causes is handled on the thread that
    // caused it, and re-entering notice there would recurse without end.
    if (inNotice) return;
    inNotice = true;
    ++notices;
    // Called from inside a drop callback or a write's continuation, so the wrapper is re-entered
    // from its own enqueue or write on the same thread.
    wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Warn, "N", "notice"),
                                                  AsyncContinuation([&](const std::exception_ptr&) { ++noticesCompleted; })));
    inNotice = false;
  };
  // The subscription lasts only while this connection is in scope.
  Platform::ScopedEventConnection connection =
      wrapper->LogEventDropped().Add([&](const Platform::Object*, const LogEventDroppedEventArgs&) { notice(); });

  ContinuationCounter counter(table.events.size());
  std::atomic<bool> producing{true};
  // Flushes over and over while producing, so flush runs contend with timer runs for the write
  // lock.
  std::thread flusher([&] {
    while (producing.load()) ASSERT_TRUE(FlushAndWait(*wrapper));
  });
  RunThreads(kProducers, [&](int producer) {
    for (int s = 0; s < kPerProducer; ++s) {
      const size_t slot = static_cast<size_t>(producer * kPerProducer + s);
      // The counter's own continuation for the slot; the wrapper around it calls it and then logs
      // a notice for each completed event.
      const AsyncContinuation own = counter.Continuation(slot);
      wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(table.events[slot], AsyncContinuation([&, own](const std::exception_ptr& e) {
                                                      own(e);
                                                      notice();
                                                    })));
    }
  });
  // Producers are done; the flusher stops after its current flush.
  producing.store(false);
  flusher.join();
  // This last flush writes the notices enqueued while the final flushes ran.
  ASSERT_TRUE(FlushAndWait(*wrapper));
  ASSERT_TRUE(counter.WaitForCompleted(table.events.size(), kWait));
  // Close writes the notices still queued, so their continuations have run before the counts are
  // compared.
  wrapper->Close();
  EXPECT_EQ(noticesCompleted.load(), notices.load());
  // Each completed producer event logs a notice unless it completed inside one, so at least one is
  // expected.
  EXPECT_GT(notices.load(), 0);
}

// Producers wait on the full queue of a blocking wrapper when it closes. The close takes the queue
// out to write it, which wakes them; what they enqueue while that write is still going on is
// written too, not dropped.
TEST(AsyncTargetWrapperConcurrency, ProducersWokenByTheCloseOfABlockingWrapperAreWritten) {
  constexpr int kLimit = 4;
  constexpr int kProducers = 3;
  Watchdog watchdog(std::chrono::seconds(120));
  InternalLogCapture log(LogLevel::Debug);
  auto probe = std::make_shared<ProbeTarget>("probe");
  auto wrapper = std::make_shared<AsyncTargetWrapper>(probe, kLimit, Overflow::Block);
  // A manual timer factory that is never advanced: the four events stay queued and the three
  // producers must wait for room.
  wrapper->SetTimerFactory(std::make_shared<ManualTimerFactory>());  // no timer run: the queue stays full
  // Every lock wait set to 60 s so the close cannot give up on the write lock and fail events
  // instead of writing them.
  wrapper->SetLockTimeouts(kWait, kWait, kWait);
  probe->Initialize(nullptr);
  wrapper->Initialize(nullptr);
  // Block with BatchSize 200 * 1.5 = 300 above the limit of 4 makes initialisation choose the
  // locking queue, whose RequestCount is read below.
  const auto queue = std::dynamic_pointer_cast<AsyncRequestQueue>(wrapper->RequestQueue());
  ASSERT_NE(queue, nullptr);

  ContinuationCounter counter(kLimit + kProducers);
  for (int i = 0; i < kLimit; ++i) {
    wrapper->WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Q", std::to_string(i)), i));
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      const int slot = kLimit + p;
      wrapper->WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "P", std::to_string(slot)), slot));
    });
  }
  // Counts the queue's blocking notices; the loop below goes on until each of the three producers
  // has logged one.
  const auto blocked = [&] {
    int count = 0;
    for (const std::string& line : log.Lines()) {
      count += line == "Debug AsyncQueue - Blocking until ready, because queue is full" ? 1 : 0;
    }
    return count;
  };
  while (blocked() < kProducers) std::this_thread::yield();

  auto release = std::make_shared<std::latch>(1);
  // The probe stops inside its write until release, so the close stays in the middle of writing
  // the queue it took out.
  probe->BlockIn(ProbeTarget::Operation::Write, release);
  std::thread closer([&] { wrapper->Close(); });
  probe->WaitUntilBlocked();  // the close took the queue out and writes it
  while (queue->RequestCount() < kProducers) std::this_thread::yield();
  // Lets the close finish its write; it then writes what the producers enqueued, as the count
  // below requires.
  release->count_down();
  closer.join();
  for (std::thread& producer : producers) producer.join();

  ASSERT_TRUE(counter.WaitForCompleted(kLimit + kProducers, kWait));
  // 4 queued before the close plus 3 producers: 7 events.
  EXPECT_EQ(probe->Events().size(), static_cast<size_t>(kLimit + kProducers));
  EXPECT_TRUE(queue->IsEmpty());
}

// Counts the events it writes, taking a while over each batch: a writer behind it is busy.
class SlowCountingTarget final : public Target {
 public:
  size_t Count() const { return count_.load(); }

 protected:
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override {
    // 200 µs per batch keeps a writer busy long enough for a close to meet a timer run in
    // progress.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The count relies on the base batch Write handing each event to the single-event Write below.
    Target::Write(logEvents);
  }
  void Write(const AsyncLogEventInfo& logEvent) override {
    ++count_;
    logEvent.Continuation()(nullptr);
  }
  using Target::Write;

 private:
  std::atomic<size_t> count_{0};
};

// Disposing a factory while its asynchronous wrapper's timer run writes full batches: the run
// re-arms its timer after each, so a close that waited for it holding the timer lock would stall
// for the whole second of that wait. The dispose ends at once and every event is written.
TEST(AsyncTargetWrapperConcurrency, DisposingAFactoryWhileTheWrapperWritesEndsPromptlyAndWritesTheQueue) {
  // Repeated because the close must meet a running timer run, which depends on timing.
  constexpr int kRounds = 10;
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 1000;
  // Far beyond what the close takes (milliseconds, also under the sanitizers), below the stall.
  constexpr auto kBound = std::chrono::milliseconds(500);
  Watchdog watchdog(std::chrono::seconds(120));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A fresh factory, target and wrapper each round, so no round inherits queued events or
    // timers.
    auto factory = std::make_shared<Inkwell::LogFactory>();
    auto target = std::make_shared<SlowCountingTarget>();
    // A limit of 2000 against 8000 events in Block mode: no event is dropped, and timer runs write
    // full batches of 200 and re-arm after each.
    auto wrapper = std::make_shared<AsyncTargetWrapper>(target, 2000, Overflow::Block);
    wrapper->SetName("async");
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
    // Routes Info through Fatal from every logger name to the wrapper.
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, wrapper, "*");
    factory->SetConfiguration(configuration);
    const auto logger = factory->GetLogger("L");
    // 8 producers * 1000 = 8000 events; when this returns, many can still be queued.
    RunThreads(kProducers, [&](int) {
      for (int s = 0; s < kPerProducer; ++s) logger->Info("m");
    });
    const auto start = std::chrono::steady_clock::now();
    // Disposing the factory closes the wrapper while its timer run may still be writing; only this
    // call is timed.
    factory->Dispose();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // Block drops nothing and the close writes what remains, so the count is exact.
    EXPECT_EQ(target->Count(), static_cast<size_t>(kProducers * kPerProducer));
  }
}

// A queue limit of 10 in Discard mode makes drops common; each flush through the auto-flush
// wrapper must still complete, and its pending operations must return to zero.
TEST(AsyncTargetWrapperConcurrency, AnAutoFlushAroundAnAsynchronousWrapperEndsItsFlushDespiteDrops) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  Watchdog watchdog(std::chrono::seconds(300));
  auto target = std::make_shared<CountingTarget>(nullptr);
  auto async = std::make_shared<AsyncTargetWrapper>(target, 10, Overflow::Discard);
  auto autoFlush = std::make_shared<AutoFlushTargetWrapper>(async);
  autoFlush->SetCondition(nullptr);
  // Inner wrapper first, so the auto-flush wrapper initialises around a ready target.
  async->Initialize(nullptr);
  autoFlush->Initialize(nullptr);

  ContinuationCounter counter(static_cast<size_t>(kProducers * kPerProducer));
  RunThreads(kProducers, [&](int producer) {
    for (int s = 0; s < kPerProducer; ++s) {
      const size_t slot = static_cast<size_t>(producer * kPerProducer + s);
      autoFlush->WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "L", "m"), slot));
      // True at s = 0, 1000, 2000, 3000 and 4000: five explicit flushes per producer, mixed with
      // writes.
      if (s % 1000 == 0) {
        ASSERT_TRUE(FlushAndWait(*autoFlush));
      }
    }
  });
  ASSERT_TRUE(FlushAndWait(*autoFlush));
  // Capacity is 4 * 5000 = 20000, every event written.
  ASSERT_TRUE(counter.WaitForCompleted(counter.Capacity(), kWait));
  // The last write's operation may still be counted down on the thread that completed it.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (autoFlush->PendingOperations() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(autoFlush->PendingOperations(), 0);
  autoFlush->Close();
  // Outer wrapper closed before the wrapper it holds.
  async->Close();
}

// Four writers race the buffering wrapper's timer; no event may be lost and each writer's order
// must hold.
TEST(AsyncTargetWrapperConcurrency, BufferingTimerAgainstWriters) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 5000;
  Watchdog watchdog(std::chrono::seconds(300));
  const EventTable table(kWriters, kPerWriter);
  auto target = std::make_shared<CountingTarget>(&table);
  auto buffering = std::make_shared<BufferingTargetWrapper>(target, 50, 1);
  buffering->SetSlidingTimeout(false);
  buffering->Initialize(nullptr);

  ContinuationCounter counter(table.events.size());
  RunThreads(kWriters, [&](int writer) {
    for (int s = 0; s < kPerWriter; ++s) {
      const size_t slot = static_cast<size_t>(writer * kPerWriter + s);
      buffering->WriteAsyncLogEvent(counter.Item(table.events[slot], slot));
    }
  });
  // Writes what is still buffered before the completions are awaited.
  ASSERT_TRUE(FlushAndWait(*buffering));
  ASSERT_TRUE(counter.WaitForCompleted(table.events.size(), kWait));
  const std::vector<size_t> written = target->Written();
  EXPECT_EQ(written.size(), table.events.size());
  ExpectFifoPerProducer(written, kPerWriter);
  buffering->Close();
}

}  // namespace
}  // namespace TestSupport::WrapperConcurrencyTests
