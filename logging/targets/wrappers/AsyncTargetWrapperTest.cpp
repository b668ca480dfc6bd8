/*
 * Single-threaded checks of AsyncTargetWrapper on a manual timer factory and thread pool, so a
 * timer run or flush run happens only when a test advances the clock or runs the pool. Fixture
 * puts the wrapper around a probe target, whose recorded events, batches and flushes are what the
 * tests compare. BlockedWriter keeps the write lock held by a timer run stuck in the probe's
 * write, which forces lock time-outs. The cases cover defaults, initialisation's adjustments,
 * scheduling, batch limits, flush, close, missing dependencies, refused limits and an unowned
 * wrapper, and check that each event's continuation runs once.
 */
#include "logging/targets/wrappers/AsyncTargetWrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/IServiceProvider.h"
#include "logging/targets/wrappers/AsyncRequestQueue.h"
#include "logging/targets/wrappers/ConcurrentRequestQueue.h"
#include "platform/Exception.h"
#include "testing/BoundedRun.h"
#include "testing/ContinuationCounter.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ManualThreadPool.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProbeTarget.h"

namespace TestSupport::AsyncTargetWrapperTests {
namespace {

using Inkwell::Targets::Wrappers::AsyncRequestQueue;
using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
using Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction;
using Inkwell::Targets::Wrappers::ConcurrentRequestQueue;
using Overflow = AsyncTargetWrapperOverflowAction;

// The message "event n" lets tests compare the written order by text.
std::shared_ptr<Inkwell::LogEventInfo> Event(int number) {
  return LogEvents::MakeEvent(Inkwell::LogLevel::Info, "L", "event " + std::to_string(number));
}

std::vector<std::string> Messages(const std::vector<std::shared_ptr<Inkwell::LogEventInfo>>& events) {
  std::vector<std::string> messages;
  for (const auto& event : events) messages.push_back(event->Message());
  return messages;
}

// A wrapper around a probe, on a manual timer factory and pool (nothing runs until the test says).
struct Fixture {
  // Timer factory and pool are replaced in the constructor, before any Initialize, which is when
  // the wrapper must have them.
  std::shared_ptr<ManualTimerFactory> timers = std::make_shared<ManualTimerFactory>();
  std::shared_ptr<ManualThreadPool> pool = std::make_shared<ManualThreadPool>();
  std::shared_ptr<ProbeTarget> probe = std::make_shared<ProbeTarget>("probe");
  std::shared_ptr<AsyncTargetWrapper> wrapper = std::make_shared<AsyncTargetWrapper>(probe);

  Fixture() {
    wrapper->SetName("async");
    wrapper->SetTimerFactory(timers);
    wrapper->SetThreadPool(pool);
  }
  // The wrapper closes first, so its closing write of the queue still reaches an open probe.
  ~Fixture() {
    wrapper->Close();
    probe->Close();
  }
  // The probe initialises first, so the wrapper's initialisation sees its outcome and settings.
  void Initialize() {
    probe->Initialize(nullptr);
    wrapper->Initialize(nullptr);
    ASSERT_FALSE(wrapper->InitializeException());
  }
  // When the writer timer is due next, relative to now (none when stopped).
  std::optional<int64_t> DueIn() const {
    const auto all = timers->Timers();
    if (all.empty() || !all.back().dueAt) return std::nullopt;
    return *all.back().dueAt - timers->Now();
  }
};

// A wrapper on the stack is fine here since it is never initialised.
TEST(AsyncTargetWrapperTest, Defaults) {
  AsyncTargetWrapper wrapper;
  EXPECT_EQ(wrapper.BatchSize(), 200);
  EXPECT_EQ(wrapper.TimeToSleepBetweenBatches(), 1);
  EXPECT_EQ(wrapper.FullBatchSizeWriteLimit(), 10);
  EXPECT_EQ(wrapper.QueueLimit(), 10000);
  EXPECT_EQ(wrapper.OverflowAction(), Overflow::Discard);
  EXPECT_FALSE(wrapper.ForceLockingQueue().has_value());
  EXPECT_NE(dynamic_cast<ConcurrentRequestQueue*>(wrapper.RequestQueue().get()), nullptr);
}

// Each case sets options, initialises, and checks the queue kind, carried limit and overflow, and
// the resulting BatchSize.
TEST(AsyncTargetWrapperTest, InitializationAdjustsQueueKindAndBatchSize) {
  struct Case {
    Overflow overflow;
    int32_t batchSize;
    int32_t queueLimit;
    int32_t sleep;
    std::optional<bool> force;
    bool expectLocking;
    int32_t expectBatchSize;
  };
  // The last case needs a wide product: 2000000000 * 1.5 = 3000000000 does not fit in 32 bits and
  // is above the limit, so the locking queue is chosen.
  const Case cases[] = {
      {Overflow::Block, 200, 250, 1, std::nullopt, true, 200},     // 300 > 250
      {Overflow::Block, 200, 300, 1, std::nullopt, false, 200},    // 300 is not above 300
      {Overflow::Block, 200, 250, 1, false, false, 200},           // set explicitly: kept
      {Overflow::Discard, 200, 250, 1, std::nullopt, false, 200},  // only Block chooses by itself
      {Overflow::Discard, 200, 250, 1, true, true, 200},
      {Overflow::Discard, 200, 50, 1, std::nullopt, false, 50},    // batch cut to the limit
      {Overflow::Discard, 200, 50, 10, std::nullopt, false, 200},  // fixed polling: kept
      {Overflow::Block, 2000000000, 2000000000, 1, std::nullopt, true, 2000000000},  // 64-bit test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.batchSize << "/" << c.queueLimit << "/" << c.sleep);
    Fixture f;
    f.wrapper->SetOverflowAction(c.overflow);
    f.wrapper->SetBatchSize(c.batchSize);
    f.wrapper->SetQueueLimit(c.queueLimit);
    f.wrapper->SetTimeToSleepBetweenBatches(c.sleep);
    f.wrapper->SetForceLockingQueue(c.force);
    f.Initialize();
    const auto queue = f.wrapper->RequestQueue();
    EXPECT_EQ(dynamic_cast<AsyncRequestQueue*>(queue.get()) != nullptr, c.expectLocking);
    // A replaced queue must keep the limit and overflow action set on the old one.
    EXPECT_EQ(queue->RequestLimit(), c.queueLimit);
    EXPECT_EQ(queue->OnOverflow(), c.overflow);
    EXPECT_EQ(f.wrapper->BatchSize(), c.expectBatchSize);
  }
}

TEST(AsyncTargetWrapperTest, SchedulingFollowsTimeToSleepBetweenBatches) {
  struct Case {
    int32_t sleep;
    std::optional<int64_t> dueAfterInitialize;
    std::optional<int64_t> dueAfterFirstWrite;
  };
  // 0: instant on demand; 1: throttled 1 ms on demand; 50: a fixed polling period. Initialisation
  // starts the writer throttled in every on-demand mode.
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {50, 50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sleep);
    Fixture f;
    f.wrapper->SetTimeToSleepBetweenBatches(c.sleep);
    f.Initialize();
    EXPECT_EQ(f.DueIn(), c.dueAfterInitialize);
    // The first run finds an empty queue; only fixed polling re-arms after it.
    f.timers->Advance(*c.dueAfterInitialize);  // the first run finds nothing
    if (c.sleep > 1) {
      EXPECT_EQ(f.DueIn(), 50) << "polls whether or not events are queued";
    } else {
      EXPECT_EQ(f.DueIn(), std::nullopt);
    }
    // A null continuation is accepted for events nobody waits on.
    f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(1), nullptr));
    EXPECT_EQ(f.DueIn(), c.dueAfterFirstWrite);
    // A second event finds the queue not empty and schedules nothing more.
    f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(2), nullptr));
    // One run writes both events as a single batch, since 2 is under BatchSize 200.
    f.timers->Advance(*c.dueAfterFirstWrite);
    EXPECT_EQ(Messages(f.probe->Events()), (std::vector<std::string>{"event 1", "event 2"}));
    EXPECT_EQ(f.probe->Batches().size(), 1u);
  }
}

// Nine events, BatchSize 2, limit 3: the first run writes 2+2+2 and re-arms at 0; that run writes
// 2 then a short batch of 1, which ends it: 5 batches, 9 events.
TEST(AsyncTargetWrapperTest, TimerRunsWriteFullBatchesUpToTheLimitThenReschedulesInstantly) {
  Fixture f;
  f.wrapper->SetBatchSize(2);
  f.wrapper->SetFullBatchSizeWriteLimit(3);
  f.Initialize();
  for (int i = 0; i < 9; ++i) f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(i), nullptr));
  EXPECT_EQ(f.DueIn(), 1);  // throttled
  // Captured after initialisation, so only the runs' trace lines are seen.
  InternalLogCapture log(Inkwell::LogLevel::Trace);
  f.timers->Advance(1);     // one run: three full batches, then the next run is due at once ...
  // ... and Advance runs what falls due at the same time: 2 more batches, the last one short.
  EXPECT_EQ(f.probe->Batches().size(), 5u);
  EXPECT_EQ(f.probe->Events().size(), 9u);
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async): Timer scheduled instantly"));
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async): Writing 2 events (Timer)"));
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async): Timer not scheduled, since queue empty"));
  EXPECT_EQ(f.DueIn(), std::nullopt);
}

// Three events at slots 0 to 2 and the flush's continuation at slot 3; Flush only queues one pool
// item, which writes one batch, flushes the probe and completes all four.
TEST(AsyncTargetWrapperTest, FlushWritesEverythingOnThePoolThenFlushesTheWrappedTarget) {
  Fixture f;
  f.Initialize();
  ContinuationCounter counter(4);
  for (size_t i = 0; i < 3; ++i) f.wrapper->WriteAsyncLogEvent(counter.Item(Event(static_cast<int>(i)), i));
  f.wrapper->Flush(counter.Continuation(3));
  EXPECT_EQ(counter.Completed(), 0u);  // only queued so far
  EXPECT_EQ(f.pool->RunAll(), 1u);
  EXPECT_EQ(f.probe->Batches().size(), 1u);
  EXPECT_EQ(f.probe->FlushCount(), 1);
  EXPECT_EQ(counter.Completed(), 4u);
  EXPECT_EQ(counter.FailedCount(), 0u);
}

// Holds the wrapper's write lock: a timer run blocked inside the probe's write, on its own thread.
struct BlockedWriter {
  // Shared with the probe, which waits on it inside its write.
  std::shared_ptr<std::latch> release = std::make_shared<std::latch>(1);
  std::thread thread;
  explicit BlockedWriter(Fixture& f) {
    // Set before the write so the timer run below stops in the probe.
    f.probe->BlockIn(ProbeTarget::Operation::Write, release);
    f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(0), nullptr));
    // Advance(1) reaches the default throttled run, which writes event 0 and stops in the probe
    // holding the write lock.
    thread = std::thread([&f] { f.timers->Advance(1); });
    f.probe->WaitUntilBlocked();
  }
  // Releases the probe before joining, or the join would never end.
  ~BlockedWriter() {
    release->count_down();
    thread.join();
  }
};

TEST(AsyncTargetWrapperTest, FlushTimesOutWhileAnotherWriterHoldsTheLock) {
  Fixture f;
  // All three lock waits set to 20 ms, so time-outs come quickly.
  f.wrapper->SetLockTimeouts(std::chrono::milliseconds(20), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
  f.Initialize();
  ContinuationCounter counter(1);
  {
    BlockedWriter writer(f);
    f.wrapper->Flush(counter.Continuation(0));
    // The flush run executes here, waits 20 ms for the lock the blocked writer holds, and fails
    // the continuation.
    f.pool->RunAll();
    EXPECT_EQ(Platform::ExceptionMessage(counter.Error(0)),
              "Target AsyncWrapper_ProbeTarget(Name=async) failed to flush after lock timeout.");
  }
}

// Each case ends one event at slot 0 in a different way; the counter outlives the fixture so the
// destructor's close counts too.
TEST(AsyncTargetWrapperTest, EveryEventEndsOnce) {
  // Each way an event can end in the wrapper, with what its continuation gets.
  const std::string timeoutMessage = "Target AsyncWrapper_ProbeTarget(Name=async) failed to flush after lock timeout.";
  struct Case {
    const char* name;
    std::function<void(Fixture&, ContinuationCounter&)> run;
    std::string expectedError;  // "" none
  };
  const Case cases[] = {
      {"written",
       [](Fixture& f, ContinuationCounter& c) {
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
         f.timers->Advance(1);
       },
       ""},
      {"failed",
       [](Fixture& f, ContinuationCounter& c) {
         f.probe->SetFailWrite(true);
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
         f.timers->Advance(1);
       },
       "Probe write failure"},
      {"dropped on overflow",
       [](Fixture& f, ContinuationCounter& c) {
         // A limit of 1 in the default Discard mode: the second write drops event 1, whose
         // continuation gets no error.
         f.wrapper->SetQueueLimit(1);
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
         f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(2), nullptr));
       },
       ""},
      {"cleared at re-initialisation",
       [](Fixture& f, ContinuationCounter& c) {
         f.wrapper->Close();
         // Enqueued straight into the closed wrapper's queue, bypassing Write; the
         // re-initialisation clears it and completes it with no error.
         f.wrapper->RequestQueue()->Enqueue(c.Item(Event(1), 0));  // left over from a run that raced close
         f.wrapper->Initialize(nullptr);
       },
       ""},
      {"cleared when the queue kind changes",
       [](Fixture& f, ContinuationCounter& c) {
         f.wrapper->Close();
         f.wrapper->RequestQueue()->Enqueue(c.Item(Event(1), 0));
         // A forced locking queue makes initialisation replace the concurrent queue and clear the
         // old one.
         f.wrapper->SetForceLockingQueue(true);
         f.wrapper->Initialize(nullptr);
       },
       ""},
      {"written at close into a closed target, Block mode",
       [](Fixture& f, ContinuationCounter& c) {
         f.wrapper->SetOverflowAction(Overflow::Block);
         // The probe is closed before the write, so the close writes into a closed target, and the
         // event still ends with no error.
         f.probe->Close();
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
         f.wrapper->Close();
       },
       ""},
      {"left at close after a lock time-out",
       [](Fixture& f, ContinuationCounter& c) {
         // The blocked writer keeps the lock for longer than the close's 20 ms wait, so the event
         // left queued gets the time-out error.
         BlockedWriter writer(f);
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
         f.wrapper->Close();
       },
       timeoutMessage},
      {"written after the wrapper closed",
       [](Fixture& f, ContinuationCounter& c) {
         // Written once the wrapper is closed; the case expects one completion with no error.
         f.wrapper->Close();
         f.wrapper->WriteAsyncLogEvent(c.Item(Event(1), 0));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContinuationCounter counter(1);
    {
      Fixture f;
      f.wrapper->SetLockTimeouts(std::chrono::milliseconds(20), std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(20));
      f.Initialize();
      c.run(f, counter);
      // Drives any timer run or flush run left over before the fixture closes the wrapper.
      f.timers->Advance(100);
      f.pool->RunAll();
    }
    // Checked after the fixture's destructor, so a second completion from its close would show
    // here.
    EXPECT_EQ(counter.Calls(0), 1);
    EXPECT_EQ(counter.Error(0) ? Platform::ExceptionMessage(counter.Error(0)) : std::string(), c.expectedError);
  }
}

TEST(AsyncTargetWrapperTest, CloseWritesWhatIsQueued) {
  Fixture f;
  // A 50 ms period and no Advance: no timer run writes before Close.
  f.wrapper->SetTimeToSleepBetweenBatches(50);
  f.Initialize();
  for (int i = 0; i < 3; ++i) f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(i), nullptr));
  InternalLogCapture log(Inkwell::LogLevel::Trace);
  f.wrapper->Close();
  EXPECT_EQ(f.probe->Events().size(), 3u);
  // All three queued events go out in one batch written by the close.
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async): Writing 3 events (Closing Target)"));
  EXPECT_TRUE(f.timers->Timers().empty());
}

TEST(AsyncTargetWrapperTest, CloseDuringATimerRunDoesNotWaitOnItselfAndWritesTheRest) {
  // The run writes a full batch and re-arms its timer; the close took the timer out meanwhile and
  // waits for the run to end: the run finds no timer to re-arm and ends, and the close writes what
  // is left.
  Fixture f;
  // BatchSize 2 with a limit of 1 full batch: the run writes events 0 and 1 and then re-arms.
  f.wrapper->SetBatchSize(2);
  f.wrapper->SetFullBatchSizeWriteLimit(1);
  f.Initialize();
  for (int i = 0; i < 5; ++i) f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(i), nullptr));
  auto release = std::make_shared<std::latch>(1);
  f.probe->BlockIn(ProbeTarget::Operation::Write, release);
  std::thread run([&f] { f.timers->Advance(1); });
  f.probe->WaitUntilBlocked();  // the run is writing its batch
  std::thread closer([&f] { f.wrapper->Close(); });
  while (!f.timers->Timers().empty()) std::this_thread::yield();  // the close disposed the timer
  const auto released = std::chrono::steady_clock::now();
  release->count_down();
  run.join();
  closer.join();
  // A bound for the fault (the close's whole one-second wait for the run), not a measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(500));
  // Events 0 and 1 come from the run, 2 to 4 from the close, in queue order.
  EXPECT_EQ(Messages(f.probe->Events()),
            (std::vector<std::string>{"event 0", "event 1", "event 2", "event 3", "event 4"}));
  EXPECT_TRUE(f.timers->Timers().empty());
}

TEST(AsyncTargetWrapperTest, AMissingDependencyHoldsTheQueueUntilResolved) {
  Fixture f;
  f.probe->SetInitializeFailure(std::make_exception_ptr(Inkwell::Config::InkwellDependencyResolveException(
      "Dependency not ready", Inkwell::Config::ServiceType::Of<Platform::Object>())));
  // A limit of 2 in the default Discard mode: of events 0 to 3 only 2 and 3 stay queued; event 4
  // then drops 2, leaving 3 and 4.
  f.wrapper->SetQueueLimit(2);
  InternalLogCapture log(Inkwell::LogLevel::Debug);
  f.probe->Initialize(nullptr);
  f.wrapper->Initialize(nullptr);
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async) WrappedTarget has unresolved missing dependencies."));
  for (int i = 0; i < 4; ++i) f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(i), nullptr));
  // The dependency is still missing, so no run writes anything.
  f.timers->Advance(10);
  EXPECT_EQ(f.probe->WriteCount(), 0);
  // The dependency arrives: the wrapped target initialises again and the newest events go out.
  f.probe->SetInitializeFailure(nullptr);
  // Close and re-initialise the probe without the failure, as when the dependency arrives.
  f.probe->Close();
  f.probe->Initialize(nullptr);
  f.wrapper->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(Event(4), nullptr));
  f.timers->Advance(10);
  // The flush run writes whatever the timer left before the result is checked.
  f.wrapper->Flush([](const std::exception_ptr&) {});
  f.pool->RunAll();
  EXPECT_EQ(Messages(f.probe->Events()), (std::vector<std::string>{"event 3", "event 4"}));
  EXPECT_TRUE(log.Contains("AsyncWrapper_ProbeTarget(Name=async): WrappedTarget has resolved missing dependency"));
}

TEST(AsyncTargetWrapperTest, LayoutWithLockIsTakenFromTheWrappedTargetWhenUnset) {
  Fixture f;
  f.probe->SetLayoutWithLock(true);
  f.Initialize();
  // The wrapper had no LayoutWithLock of its own, so it takes the probe's.
  EXPECT_EQ(f.wrapper->LayoutWithLock(), std::optional<bool>(true));
}

TEST(AsyncTargetWrapperTest, LimitsBelowOneAreRefusedOrRaisedToOne) {
  // A queue limit below one is refused (the wrapper then fails every write); a batch size or a
  // full-batch limit below one becomes 1, with a warning. Either way each event ends once, and the
  // writer timer neither spins at 0 ms nor re-arms for ever without writing.
  const std::string refused = "Target AsyncWrapper_ProbeTarget(Name=async) failed to initialize.";
  struct Case {
    const char* option;
    int32_t value;
    std::string initializeError;  // "" accepted
    std::string warning;
  };
  const Case cases[] = {
      {"QueueLimit", 0, "The AsyncTargetWrapper's QueueLimit property must be > 0.", ""},
      {"QueueLimit", -1, "The AsyncTargetWrapper's QueueLimit property must be > 0.", ""},
      {"BatchSize", 0, "", "AsyncWrapper_ProbeTarget(Name=async): BatchSize=0 is below 1; using 1."},
      {"BatchSize", -5, "", "AsyncWrapper_ProbeTarget(Name=async): BatchSize=-5 is below 1; using 1."},
      {"FullBatchSizeWriteLimit", 0, "",
       "AsyncWrapper_ProbeTarget(Name=async): FullBatchSizeWriteLimit=0 is below 1; using 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << "=" << c.value);
    InternalLogCapture log(Inkwell::LogLevel::Warn);
    // Shared with the bounded lambda below, so fixture and counter stay alive if that lambda
    // outlives the check.
    auto f = std::make_shared<Fixture>();
    const std::string option = c.option;
    if (option == "QueueLimit") f->wrapper->SetQueueLimit(c.value);
    if (option == "BatchSize") f->wrapper->SetBatchSize(c.value);
    if (option == "FullBatchSizeWriteLimit") f->wrapper->SetFullBatchSizeWriteLimit(c.value);
    f->probe->Initialize(nullptr);
    f->wrapper->Initialize(nullptr);
    EXPECT_EQ(Platform::ExceptionMessage(f->wrapper->InitializeException()), c.initializeError);
    if (!c.warning.empty()) {
      EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
    }

    auto counter = std::make_shared<ContinuationCounter>(3);
    // Bounded at 10 s: a batch or limit left below 1 could keep the timer run going without end.
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [f, counter] {
      for (size_t i = 0; i < 3; ++i) f->wrapper->WriteAsyncLogEvent(counter->Item(Event(static_cast<int>(i)), i));
      f->timers->Advance(10);
    })) << "the write or the writer timer did not return";
    EXPECT_EQ(counter->Completed(), 3u);
    if (c.initializeError.empty()) {
      EXPECT_EQ(Messages(f->probe->Events()), (std::vector<std::string>{"event 0", "event 1", "event 2"}));
      EXPECT_EQ(counter->FailedCount(), 0u);
      EXPECT_EQ(f->DueIn(), std::nullopt) << "the writer stops once the queue is empty";
    } else {
      // A refused wrapper fails each write with its initialisation error; all three events fail.
      EXPECT_EQ(Platform::ExceptionMessage(counter->Error(0)), refused);
      EXPECT_EQ(counter->FailedCount(), 3u);
      EXPECT_TRUE(f->probe->Events().empty());
    }
  }
}

TEST(AsyncTargetWrapperTest, AWrapperNotOwnedByASharedPtrIsRefused) {
  // Its timer and flush run could not reach it: events would stay queued while Flush reported
  // success. It refuses to initialise instead, so every write ends with that failure.
  auto timers = std::make_shared<ManualTimerFactory>();
  auto pool = std::make_shared<ManualThreadPool>();
  auto probe = std::make_shared<ProbeTarget>("probe");
  probe->Initialize(nullptr);
  // Not owned by any shared_ptr, so initialisation refuses it.
  AsyncTargetWrapper wrapper(probe);
  wrapper.SetName("async");
  wrapper.SetTimerFactory(timers);
  wrapper.SetThreadPool(pool);
  wrapper.Initialize(nullptr);
  EXPECT_EQ(Platform::ExceptionMessage(wrapper.InitializeException()),
            "AsyncTargetWrapper(Name=async): must be owned by a std::shared_ptr (make it with std::make_shared).");
  ContinuationCounter counter(1);
  wrapper.WriteAsyncLogEvent(counter.Item(Event(1), 0));
  timers->Advance(10);
  pool->RunAll();
  EXPECT_EQ(counter.Calls(0), 1);
  // The write ends once, with the refusal, rather than staying queued.
  EXPECT_EQ(Platform::ExceptionMessage(counter.Error(0)), "Target AsyncWrapper_ProbeTarget(Name=async) failed to initialize.");
  wrapper.Close();
  probe->Close();
}

}  // namespace
}  // namespace TestSupport::AsyncTargetWrapperTests
