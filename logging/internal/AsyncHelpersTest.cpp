/*
 * Tests AsyncHelpers and AsyncOperationCounter with GoogleTest. Each test hands the code
 * continuations that record every call in a Calls object, then checks how many calls arrive, in
 * what order and with which error. A manual thread pool and a manual timer factory decide exactly
 * when queued work and timer callbacks run, so each asynchronous step can be driven by hand.
 * ThrowingGlobalFactory makes the global exception settings report ThrowExceptions for one scope,
 * which makes guarded actions rethrow.
 */
#include "logging/internal/AsyncHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogLevel.h"
#include "logging/internal/AsyncOperationCounter.h"
#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"
#include "platform/TimeSpan.h"
#include "platform/Timer.h"
#include "testing/InternalLogCapture.h"
#include "testing/ManualThreadPool.h"
#include "testing/ManualTimerFactory.h"

namespace {

using Inkwell::AsyncContinuation;
using Inkwell::Internal::AsyncHelpers;
using Inkwell::Internal::AsyncOperationCounter;
using Inkwell::Internal::AsynchronousAction;
using Inkwell::Internal::AsynchronousItemAction;

std::exception_ptr Failure(const std::string& message) {
  return std::make_exception_ptr(Platform::IOException(message));
}

// Records every call of a continuation.
struct Calls {
  // One entry per call, in call order; a null entry is a call that reported success.
  std::vector<std::exception_ptr> errors;
  // The continuation captures this, so the Calls object has to outlive every copy that the code
  // under test keeps or queues.
  AsyncContinuation Continuation() {
    return AsyncContinuation([this](const std::exception_ptr& error) { errors.push_back(error); });
  }
};

// The global factory with ThrowExceptions on, as the log manager will plug it in.
class ThrowingGlobalFactory final : public Inkwell::ILogFactoryExceptionSettings {
 public:
  // Installs an accessor that returns the static ThrowingSettings rather than this object, and
  // keeps what SetGlobalLogFactoryAccessor returns so the destructor can put it back.
  ThrowingGlobalFactory() : previous_(Inkwell::SetGlobalLogFactoryAccessor([] { return Instance(); })) {}
  ~ThrowingGlobalFactory() override { Inkwell::SetGlobalLogFactoryAccessor(previous_); }
  bool ThrowExceptions() const override { return true; }
  std::optional<bool> ThrowConfigExceptions() const override { return std::nullopt; }

 private:
  // A function-local static is built once and kept until exit, so the returned pointer stays valid
  // after the ThrowingGlobalFactory that installed the accessor is gone.
  static const Inkwell::ILogFactoryExceptionSettings* Instance() {
    static const ThrowingSettings settings;
    return &settings;
  }
  class ThrowingSettings final : public Inkwell::ILogFactoryExceptionSettings {
   public:
    bool ThrowExceptions() const override { return true; }
    std::optional<bool> ThrowConfigExceptions() const override { return std::nullopt; }
  };
  Inkwell::GlobalLogFactoryAccessor previous_;
};

TEST(AsyncHelpers, PreventMultipleCallsPassesOneCallAndKeepsHandlerErrorsFromTheCaller) {
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Error);
  Calls calls;
  const AsyncContinuation once = AsyncHelpers::PreventMultipleCalls(calls.Continuation());
  const std::exception_ptr first = Failure("first");
  // Only this first call reaches calls; the null call that follows is dropped, so exactly one
  // entry, equal to first, is recorded.
  once(first);
  once(nullptr);
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_EQ(calls.errors[0], first);

  // Not wrapped twice; an empty continuation becomes the shared one that does nothing.
  EXPECT_EQ(AsyncHelpers::PreventMultipleCalls(once), once);
  EXPECT_EQ(AsyncHelpers::PreventMultipleCalls(AsyncContinuation()), AsyncHelpers::CompletedContinuation());
  AsyncHelpers::CompletedContinuation()(first);

  // A failing handler is written and swallowed; out of memory goes on to the caller.
  const AsyncContinuation failing = AsyncHelpers::PreventMultipleCalls(
      AsyncContinuation([](const std::exception_ptr&) { throw Platform::InvalidOperationException("handler"); }));
  // The handler's InvalidOperationException is caught inside the wrapper and logged at Error, so
  // the caller sees no exception.
  EXPECT_NO_THROW(failing(nullptr));
  EXPECT_THAT(log.Lines(), testing::ElementsAre(testing::StartsWith(
                               "Error Exception in asynchronous handler. Exception: System.InvalidOperationException: handler")));
  const AsyncContinuation starving = AsyncHelpers::PreventMultipleCalls(
      AsyncContinuation([](const std::exception_ptr&) { throw std::bad_alloc(); }));
  // Unlike the handler error above, std::bad_alloc propagates through the wrapper to the caller.
  EXPECT_THROW(starving(nullptr), std::bad_alloc);
}

TEST(AsyncHelpers, ExceptionGuardHandsTheActionsErrorToItsContinuation) {
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Off);
  Calls calls;
  // The action throws before calling its continuation; the guard catches the IOException and
  // passes it to the continuation as the first recorded error.
  AsyncHelpers::ExceptionGuard(AsynchronousAction([](AsyncContinuation) { throw Platform::IOException("disk full"); }))(
      calls.Continuation());
  AsyncHelpers::ExceptionGuard<int>(
      AsynchronousItemAction<int>([](const int& item, AsyncContinuation next) {
        if (item == 2) throw Platform::IOException("item 2");
        next(nullptr);
      }))(2, calls.Continuation());
  ASSERT_EQ(calls.errors.size(), 2u);
  EXPECT_EQ(Platform::ExceptionMessage(calls.errors[0]), "disk full");
  EXPECT_EQ(Platform::ExceptionMessage(calls.errors[1]), "item 2");

  EXPECT_THROW(AsyncHelpers::ExceptionGuard(AsynchronousAction([](AsyncContinuation) { throw std::bad_alloc(); }))(
                   calls.Continuation()),
               std::bad_alloc);
  {
    // While this object lives, the global settings report ThrowExceptions, so the guard rethrows
    // the IOException instead of calling the continuation.
    ThrowingGlobalFactory throwing;
    EXPECT_THROW(AsyncHelpers::ExceptionGuard(
                     AsynchronousAction([](AsyncContinuation) { throw Platform::IOException("thrown on"); }))(
                     calls.Continuation()),
                 Platform::IOException);
  }
  // Still two: neither the out-of-memory case nor the thrown-on case called the continuation.
  EXPECT_EQ(calls.errors.size(), 2u);
}

TEST(AsyncHelpers, RepeatRunsInSequenceAndStopsAtTheFirstFailure) {
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Off);
  struct Case {
    int count;
    int failingRun;  // 0: none
    int expectedRuns;
    bool expectError;
  };
  // Each case is {count, failingRun, expectedRuns, expectError}. For {3, 2, 2, true}, run 1 calls
  // next, run 2 throws "run 2", no third run starts, and the final continuation gets that error.
  // Counts of 0 and -1 start no run but still complete once with no error.
  for (const Case& c : {Case{3, 2, 2, true}, Case{3, 0, 3, false}, Case{0, 0, 0, false}, Case{-1, 0, 0, false},
                        Case{1, 1, 1, true}}) {
    int runs = 0;
    std::exception_ptr failure;
    Calls final;
    AsyncHelpers::Repeat(c.count, final.Continuation(), [&](AsyncContinuation next) {
      // runs is incremented before the comparison, so a failingRun of 0 never matches.
      if (++runs == c.failingRun) {
        failure = Failure("run " + std::to_string(runs));
        throw Platform::IOException("run " + std::to_string(runs));
      }
      next(nullptr);
    });
    EXPECT_EQ(runs, c.expectedRuns) << c.count;
    ASSERT_EQ(final.errors.size(), 1u) << c.count;
    EXPECT_EQ(final.errors[0] != nullptr, c.expectError) << c.count;
    if (c.expectError) {
      EXPECT_EQ(Platform::ExceptionMessage(final.errors[0]), "run " + std::to_string(c.failingRun));
    }
  }
}

// Every run completes synchronously, and 100000 of them are started. The test expects all runs to
// finish and a single successful final call, which a Repeat that nested each run inside the
// previous run's next would not reach without that many stacked frames.
TEST(AsyncHelpers, RepeatOfRunsCompletingAtOnceDoesNotDeepenTheStack) {
  int runs = 0;
  Calls final;
  AsyncHelpers::Repeat(100000, final.Continuation(), [&](AsyncContinuation next) {
    ++runs;
    next(nullptr);
    next(nullptr);  // a second call is ignored
  });
  EXPECT_EQ(runs, 100000);
  EXPECT_THAT(final.errors, testing::ElementsAre(nullptr));
}

TEST(AsyncHelpers, RepeatOfRunsCompletingLaterGoesOnFromTheirContinuation) {
  auto pool = std::make_shared<TestSupport::ManualThreadPool>();
  TestSupport::ScopedThreadPool installed(pool);
  int runs = 0;
  Calls final;
  AsyncHelpers::Repeat(4, final.Continuation(), [&](AsyncContinuation next) {
    ++runs;
    // runs is captured by value when the item is queued, so the item queued by the third run sees
    // 3 and reports "late".
    Platform::IThreadPool::Current()->QueueUserWorkItem([next, runs] { next(runs == 3 ? Failure("late") : nullptr); });
  });
  // Only the first run happens inside Repeat, because its next is queued rather than called.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(final.errors.empty());
  // RunAll also runs items queued while it runs: item 1 starts run 2, whose item starts run 3,
  // whose item fails. So three items run and no fourth run starts.
  EXPECT_EQ(pool->RunAll(), 3u);
  EXPECT_EQ(runs, 3);
  ASSERT_EQ(final.errors.size(), 1u);
  EXPECT_EQ(Platform::ExceptionMessage(final.errors[0]), "late");
}

TEST(AsyncHelpers, ForEachItemInParallelCallsTheFinalContinuationOnceWithTheCombinedErrors) {
  auto pool = std::make_shared<TestSupport::ManualThreadPool>();
  TestSupport::ScopedThreadPool installed(pool);
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Trace);

  // No items: at once, without the pool.
  Calls none;
  // With no items, the final continuation is called at once with no error and nothing is queued.
  AsyncHelpers::ForEachItemInParallel<int>({}, none.Continuation(), [](const int&, AsyncContinuation) {});
  EXPECT_THAT(none.errors, testing::ElementsAre(nullptr));
  EXPECT_EQ(pool->Pending(), 0u);

  // Three items, two failing, completed in the order 3, 1, 2.
  std::vector<AsyncContinuation> pending(4);
  Calls final;
  AsyncHelpers::ForEachItemInParallel<int>({1, 2, 3}, final.Continuation(), [&](const int& item, AsyncContinuation next) {
    // Each continuation is stored under its item's value, hence four slots for items 1 to 3; the
    // action itself never completes.
    pending[item] = next;
  });
  // Each item starts through its own pool work item; after the three items run, all of them wait
  // on the stored continuations.
  EXPECT_EQ(pool->RunAll(), 3u);
  const std::exception_ptr three = Failure("item 3");
  const std::exception_ptr one = Failure("item 1");
  pending[3](three);
  pending[3](nullptr);  // each item's continuation passes one call
  pending[1](one);
  EXPECT_TRUE(final.errors.empty());
  pending[2](nullptr);
  ASSERT_EQ(final.errors.size(), 1u);
  // With more than one error, the final continuation gets an InkwellRuntimeException listing the
  // errors in arrival order, item 3 before item 1. Each is followed by CRLF and separated from the
  // next by an empty line; any other type would escape the catch.
  try {
    std::rethrow_exception(final.errors[0]);
  } catch (const Inkwell::InkwellRuntimeException& combined) {
    EXPECT_EQ(combined.Message(), "Got multiple exceptions:\r\n" + Platform::ExceptionToString(three) + "\r\n\r\n" +
                                      Platform::ExceptionToString(one) + "\r\n");
  }
  EXPECT_TRUE(log.Contains("Trace ForEachItemInParallel() 3 items"));
  EXPECT_TRUE(log.Contains("Trace Continuation invoked: System.IO.IOException: item 3"));
  EXPECT_TRUE(log.Contains("Trace Parallel task completed. 0 items remaining"));

  // One failure passes unchanged; an item whose guarded action still throws (ThrowExceptions on)
  // is written and completes with its error.
  ThrowingGlobalFactory throwing;
  Calls single;
  // Item 2 throws, and with ThrowExceptions on the guard rethrows; ForEachItemInParallel then logs
  // the error and completes item 2 with it.
  AsyncHelpers::ForEachItemInParallel<int>({1, 2}, single.Continuation(), [&](const int& item, AsyncContinuation next) {
    if (item == 2) throw Platform::IOException("thrown on");
    next(nullptr);
  });
  // Clears earlier lines so the check below sees only what these two work items wrote.
  log.Clear();
  EXPECT_EQ(pool->RunAll(), 2u);
  ASSERT_EQ(single.errors.size(), 1u);
  // A single error reaches the final continuation unchanged, not combined.
  EXPECT_EQ(Platform::ExceptionMessage(single.errors[0]), "thrown on");
  EXPECT_TRUE(log.Contains("Error ForEachItemInParallel - Unhandled Exception Exception: System.IO.IOException: thrown on"));
}

TEST(AsyncHelpers, GetCombinedExceptionOfNoneAndOne) {
  EXPECT_EQ(AsyncHelpers::GetCombinedException({}), nullptr);
  const std::exception_ptr one = Failure("one");
  EXPECT_EQ(AsyncHelpers::GetCombinedException({one}), one);
}

// Forwards to a timer and keeps the wait handle it is disposed with.
class HandleRecordingTimer final : public Platform::ITimer {
 public:
  explicit HandleRecordingTimer(std::shared_ptr<Platform::ITimer> inner) : inner_(std::move(inner)) {}
  bool Change(int64_t dueTime, int64_t period) override { return inner_->Change(dueTime, period); }
  void Dispose() override { inner_->Dispose(); }
  // The handle is recorded before forwarding, so the test can inspect it whether or not the inner
  // timer accepts it.
  bool Dispose(std::shared_ptr<Platform::ManualResetEvent> handle) override {
    handle_ = handle;
    return inner_->Dispose(std::move(handle));
  }
  const std::shared_ptr<Platform::ManualResetEvent>& Handle() const { return handle_; }

 private:
  std::shared_ptr<Platform::ITimer> inner_;
  std::shared_ptr<Platform::ManualResetEvent> handle_;
};

TEST(AsyncHelpers, WaitForDisposeWaitsForTheRunningCallbackOrGivesUp) {
  auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
  int fired = 0;
  const auto timeout = Platform::TimeSpan::FromMilliseconds(20);

  // Zero: stopped and disposed at once.
  auto quiet = timers->CreateTimer([&] { ++fired; }, 10, 10);
  // With a zero timeout, the timer is stopped and disposed without waiting, and the factory no
  // longer lists it.
  EXPECT_TRUE(AsyncHelpers::WaitForDispose(*quiet, Platform::TimeSpan::Zero()));
  EXPECT_TRUE(timers->Timers().empty());

  // Nothing running: the handle is set at once.
  HandleRecordingTimer idle(timers->CreateTimer([&] { ++fired; }, 10, 10));
  EXPECT_TRUE(AsyncHelpers::WaitForDispose(idle, timeout));
  EXPECT_TRUE(idle.Handle()->IsSet());

  // A callback in flight: the wait expires, and the handle is set when the callback returns.
  HandleRecordingTimer busy(timers->CreateTimer([&] { ++fired; }, 10, 10));
  // HoldCallbacks lets the callback fired by Advance(10) start but not return until
  // ReleaseCallbacks, which keeps it in flight during the wait.
  timers->HoldCallbacks();
  timers->Advance(10);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(AsyncHelpers::WaitForDispose(busy, timeout));
  EXPECT_FALSE(busy.Handle()->IsSet());
  timers->ReleaseCallbacks();
  EXPECT_TRUE(busy.Handle()->IsSet());
  // The disposed timer does not fire again, although 100 ms span several of its 10 ms periods.
  timers->Advance(100);
  EXPECT_EQ(fired, 1);

  // From inside its own callback: the timer refuses the handle and nothing waits.
  std::shared_ptr<Platform::ITimer> self;
  std::optional<bool> result;
  // Due at 5 with period 0, the timer fires once. Its callback disposes its own timer, which
  // returns true without waiting on itself and removes the timer.
  self = timers->CreateTimer([&] { result = AsyncHelpers::WaitForDispose(*self, timeout); }, 5, 0);
  timers->Advance(5);
  EXPECT_EQ(result, true);
  EXPECT_TRUE(timers->Timers().empty());
}

TEST(AsyncOperationCounter, AFlushWithNothingPendingCompletesDirectly) {
  AsyncOperationCounter counter;
  Calls flushed;
  const AsyncContinuation given = flushed.Continuation();
  EXPECT_EQ(counter.RegisterCompletionNotification(given), given);
  EXPECT_EQ(counter.PendingOperations(), 0);
  // More completions than operations never leave a negative count behind a registration.
  EXPECT_EQ(counter.NotifyCompletion(nullptr), -1);
  EXPECT_EQ(counter.RegisterCompletionNotification(given), given);
  EXPECT_EQ(counter.PendingOperations(), 0);
}

TEST(AsyncOperationCounter, AFlushWaitsForTheWritesPendingWhenItWasRegistered) {
  // Whether the flush's own completion comes first, between or last.
  for (int flushAt = 0; flushAt <= 2; ++flushAt) {
    AsyncOperationCounter counter;
    counter.BeginOperation();
    counter.BeginOperation();
    Calls flushed;
    // Two writes are pending at registration, so the returned continuation needs three steps: the
    // flush's own call and two completions.
    const AsyncContinuation flushDone = counter.RegisterCompletionNotification(flushed.Continuation());
    counter.BeginOperation();  // a later write is not waited for

    const std::exception_ptr second = Failure("second");
    std::vector<std::function<void()>> events = {[&] { counter.NotifyCompletion(nullptr); },
                                                 [&] { counter.NotifyCompletion(second); }};
    // flushAt puts the flush's own call first, second or last among the three steps.
    events.insert(events.begin() + flushAt, [&] { flushDone(nullptr); });
    for (std::size_t step = 0; step < events.size(); ++step) {
      events[step]();
      if (step + 1 < events.size()) {
        EXPECT_TRUE(flushed.errors.empty()) << flushAt << "/" << step;
      }
    }
    ASSERT_EQ(flushed.errors.size(), 1u) << flushAt;
    // The flush reports the error of its last step. That is the second completion when flushAt is
    // 0 or 1, and the flush's null call when it is 2.
    EXPECT_EQ(flushed.errors[0] == second, flushAt != 2) << flushAt;
    // Three begun plus the registration make four. Two completions and the end of the
    // registration's own operation leave 1, the later write.
    EXPECT_EQ(counter.PendingOperations(), 1) << flushAt;
    counter.NotifyCompletion(nullptr);
    // After the flush has completed, neither a further completion nor a second call of its
    // continuation reaches the recorded continuation.
    flushDone(nullptr);
    EXPECT_EQ(flushed.errors.size(), 1u) << flushAt;
  }
}

}  // namespace
