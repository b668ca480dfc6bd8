// A typed GoogleTest suite that checks what every thread pool and timer factory promises, so a test
// that passes with the manual forms (ManualThreadPool, ManualTimerFactory) means the same with the
// real ones: items run once with the flow values of their queueing; one-shot and periodic timers,
// Change, the due-time range, no callback starting after Dispose, Dispose(handle) refused inside
// the timer's own callback and set when the last running callback returns, a callback that disposes
// and destroys its own timer, escaping exceptions written to the trace sink.
//
// To run it over a pair, write a traits class and instantiate the suite in a test file:
//
//   struct MyTraits {
//     std::shared_ptr<Platform::IThreadPool> Pool();
//     std::shared_ptr<Platform::ITimerFactory> Timers();
//     // Lets time pass until done() holds; gives up after a generous real wait or after
//     // `virtualLimit` ms of virtual time. Returns done().
//     bool RunUntil(const std::function<bool()>& done, int64_t virtualLimit);
//     // Lets `milliseconds` pass (and runs what falls due).
//     void Pass(int64_t milliseconds);
//     // HoldCallbacks: callbacks that run from now on stay in flight until ReleaseCallbacks. A test
//     // callback calls InCallbackHold() where a real callback would block.
//     void HoldCallbacks();
//     void ReleaseCallbacks();
//     void InCallbackHold();
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, TimerPoolContract, ::testing::Types<MyTraits>);
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AsyncLocal.h"
#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"
#include "platform/Timer.h"
#include "testing/TraceCapture.h"

namespace TestSupport {

template <typename Traits>
class TimerPoolContract : public ::testing::Test {
 protected:
  Traits traits_;
};

TYPED_TEST_SUITE_P(TimerPoolContract);

TYPED_TEST_P(TimerPoolContract, QueuedItemsRunOnceWithTheFlowValuesOfTheirQueueing) {
  auto& traits = this->traits_;
  Platform::AsyncLocal<int> local;
  std::atomic<int> before{-1};
  std::atomic<int> after{-1};
  std::atomic<int> runs{0};
  auto pool = traits.Pool();
  pool->QueueUserWorkItem([&] {
    before = local.Value();
    ++runs;
  });
  local.SetValue(5);
  pool->QueueUserWorkItem([&] {
    after = local.Value();
    ++runs;
    local.SetValue(6);  // stays with this item's run
  });
  ASSERT_TRUE(traits.RunUntil([&] { return runs.load() == 2; }, 0));
  traits.Pass(5);
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(before.load(), 0);
  EXPECT_EQ(after.load(), 5);
  EXPECT_EQ(local.Value(), 5);
}

TYPED_TEST_P(TimerPoolContract, EscapingExceptionsAreTracedAndWorkGoesOn) {
  auto& traits = this->traits_;
  TraceCapture trace;
  std::atomic<bool> later{false};
  traits.Pool()->QueueUserWorkItem([] { throw Platform::InvalidOperationException("item failed"); });
  traits.Pool()->QueueUserWorkItem([&] { later = true; });
  // One failure at a time: the stack-trace library's first symbolisation is not to be raced.
  ASSERT_TRUE(traits.RunUntil([&] { return later.load() && trace.Lines().size() >= 1; }, 0));
  auto timer = traits.Timers()->CreateTimer([] { throw Platform::InvalidOperationException("callback failed"); }, 0,
                                            Platform::ITimer::Infinite);
  ASSERT_TRUE(traits.RunUntil([&] { return trace.Lines().size() >= 2; }, 1));
  std::string all;
  for (const auto& line : trace.Lines()) all += line + "\n";
  EXPECT_NE(all.find("System.InvalidOperationException: item failed"), std::string::npos) << all;
  EXPECT_NE(all.find("System.InvalidOperationException: callback failed"), std::string::npos) << all;
}

TYPED_TEST_P(TimerPoolContract, OneShotTimersFireOnce) {
  auto& traits = this->traits_;
  std::atomic<int> infinitePeriod{0};
  std::atomic<int> zeroPeriod{0};
  auto a = traits.Timers()->CreateTimer([&] { ++infinitePeriod; }, 5, Platform::ITimer::Infinite);
  auto b = traits.Timers()->CreateTimer([&] { ++zeroPeriod; }, 5, 0);
  ASSERT_TRUE(traits.RunUntil([&] { return infinitePeriod.load() == 1 && zeroPeriod.load() == 1; }, 5));
  traits.Pass(30);
  EXPECT_EQ(infinitePeriod.load(), 1);
  EXPECT_EQ(zeroPeriod.load(), 1);
}

TYPED_TEST_P(TimerPoolContract, NoCallbackStartsAfterDisposeReturns) {
  auto& traits = this->traits_;
  std::atomic<int> starts{0};
  auto timer = traits.Timers()->CreateTimer([&] { ++starts; }, 0, 5);
  ASSERT_TRUE(traits.RunUntil([&] { return starts.load() >= 3; }, 100));
  auto handle = std::make_shared<Platform::ManualResetEvent>();
  EXPECT_TRUE(timer->Dispose(handle));
  ASSERT_TRUE(handle->WaitOne(30000));
  const int seen = starts.load();
  traits.Pass(30);
  EXPECT_EQ(starts.load(), seen);
  timer->Dispose();  // again: nothing
  EXPECT_FALSE(timer->Dispose(std::make_shared<Platform::ManualResetEvent>()));
  EXPECT_THROW(timer->Change(0, 0), Platform::ObjectDisposedException);
}

TYPED_TEST_P(TimerPoolContract, ChangeStartsRestartsAndStopsATimer) {
  auto& traits = this->traits_;
  std::atomic<int> fired{0};
  auto timer = traits.Timers()->CreateTimer([&] { ++fired; }, Platform::ITimer::Infinite, Platform::ITimer::Infinite);
  traits.Pass(20);
  EXPECT_EQ(fired.load(), 0);
  EXPECT_TRUE(timer->Change(5, Platform::ITimer::Infinite));
  ASSERT_TRUE(traits.RunUntil([&] { return fired.load() == 1; }, 5));
  EXPECT_TRUE(timer->Change(0, 5));
  ASSERT_TRUE(traits.RunUntil([&] { return fired.load() >= 3; }, 100));
  EXPECT_TRUE(timer->Change(Platform::ITimer::Infinite, Platform::ITimer::Infinite));
  traits.Pass(100);  // a callback that had already started may still count itself
  const int stopped = fired.load();
  traits.Pass(30);
  EXPECT_EQ(fired.load(), stopped);
}

TYPED_TEST_P(TimerPoolContract, DueTimesAndPeriodsOutsideTheRangeAreRefused) {
  auto& traits = this->traits_;
  auto factory = traits.Timers();
  const int64_t bad[] = {-2, 4294967295, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  for (int64_t value : bad) {
    SCOPED_TRACE(value);
    try {
      factory->CreateTimer([] {}, value, Platform::ITimer::Infinite);
      ADD_FAILURE() << "due time accepted";
    } catch (const Platform::ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "dueTime");
    }
    try {
      factory->CreateTimer([] {}, Platform::ITimer::Infinite, value);
      ADD_FAILURE() << "period accepted";
    } catch (const Platform::ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "period");
    }
  }
  std::atomic<int> fired{0};
  auto longest = factory->CreateTimer([&] { ++fired; }, 4294967294, 4294967294);
  EXPECT_THROW(longest->Change(-2, 0), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(longest->Change(0, 4294967295), Platform::ArgumentOutOfRangeException);
  traits.Pass(10);
  EXPECT_EQ(fired.load(), 0);
}

TYPED_TEST_P(TimerPoolContract, DisposeWithAHandleIsRefusedInsideTheTimersOwnCallback) {
  auto& traits = this->traits_;
  struct Holder {
    std::mutex mutex;
    std::shared_ptr<Platform::ITimer> timer;
  };
  auto holder = std::make_shared<Holder>();
  auto handle = std::make_shared<Platform::ManualResetEvent>();
  std::atomic<int> result{-1};
  {
    std::lock_guard lock(holder->mutex);  // the callback waits until the timer is stored
    holder->timer = traits.Timers()->CreateTimer(
        [holder, handle, &result] {
          std::lock_guard inner(holder->mutex);
          result = holder->timer->Dispose(handle) ? 1 : 0;
        },
        1, Platform::ITimer::Infinite);
  }
  ASSERT_TRUE(traits.RunUntil([&] { return result.load() != -1; }, 1));
  std::lock_guard lock(holder->mutex);
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(handle->IsSet());
  EXPECT_FALSE(holder->timer->Dispose(std::make_shared<Platform::ManualResetEvent>()));  // already disposed
  holder->timer.reset();
}

TYPED_TEST_P(TimerPoolContract, DisposeWithAHandleSetsItWhenTheRunningCallbackReturns) {
  auto& traits = this->traits_;
  std::atomic<int> starts{0};
  traits.HoldCallbacks();
  auto timer = traits.Timers()->CreateTimer(
      [&] {
        ++starts;
        traits.InCallbackHold();
      },
      0, Platform::ITimer::Infinite);
  ASSERT_TRUE(traits.RunUntil([&] { return starts.load() == 1; }, 0));
  auto handle = std::make_shared<Platform::ManualResetEvent>();
  EXPECT_TRUE(timer->Dispose(handle));
  EXPECT_FALSE(handle->IsSet());
  traits.ReleaseCallbacks();
  EXPECT_TRUE(handle->WaitOne(30000));
  // A timer that runs nothing sets the handle at once.
  auto idle = traits.Timers()->CreateTimer([] {}, Platform::ITimer::Infinite, Platform::ITimer::Infinite);
  auto idleHandle = std::make_shared<Platform::ManualResetEvent>();
  EXPECT_TRUE(idle->Dispose(idleHandle));
  EXPECT_TRUE(idleHandle->IsSet());
}

TYPED_TEST_P(TimerPoolContract, ACallbackMayDisposeAndDestroyItsOwnTimer) {
  auto& traits = this->traits_;
  struct Holder {
    std::mutex mutex;
    std::shared_ptr<Platform::ITimer> timer;
    int runs = 0;
  };
  auto holder = std::make_shared<Holder>();
  {
    std::lock_guard lock(holder->mutex);
    holder->timer = traits.Timers()->CreateTimer(
        [holder] {
          std::shared_ptr<Platform::ITimer> self;
          {
            std::lock_guard inner(holder->mutex);
            ++holder->runs;
            self = std::move(holder->timer);
          }
          if (self) self->Dispose();
          self.reset();  // the last owner: the timer object goes away inside its own callback
        },
        1, 1000);
  }
  ASSERT_TRUE(traits.RunUntil(
      [&] {
        std::lock_guard lock(holder->mutex);
        return holder->runs == 1;
      },
      1));
  traits.Pass(30);
  std::lock_guard lock(holder->mutex);
  EXPECT_EQ(holder->runs, 1);
  EXPECT_EQ(holder->timer, nullptr);
}

TYPED_TEST_P(TimerPoolContract, TimerCallbacksSeeTheirCreatorsFlowValues) {
  auto& traits = this->traits_;
  Platform::AsyncLocal<std::string> local;
  local.SetValue("creator");
  std::mutex mutex;
  std::string seen;
  bool ran = false;
  auto timer = traits.Timers()->CreateTimer(
      [&] {
        std::lock_guard lock(mutex);
        seen = local.Value();
        ran = true;
      },
      1, Platform::ITimer::Infinite);
  local.SetValue("changed after creation");
  ASSERT_TRUE(traits.RunUntil(
      [&] {
        std::lock_guard lock(mutex);
        return ran;
      },
      1));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, "creator");
}

REGISTER_TYPED_TEST_SUITE_P(TimerPoolContract, QueuedItemsRunOnceWithTheFlowValuesOfTheirQueueing,
                            EscapingExceptionsAreTracedAndWorkGoesOn, OneShotTimersFireOnce,
                            NoCallbackStartsAfterDisposeReturns, ChangeStartsRestartsAndStopsATimer,
                            DueTimesAndPeriodsOutsideTheRangeAreRefused,
                            DisposeWithAHandleIsRefusedInsideTheTimersOwnCallback,
                            DisposeWithAHandleSetsItWhenTheRunningCallbackReturns,
                            ACallbackMayDisposeAndDestroyItsOwnTimer, TimerCallbacksSeeTheirCreatorsFlowValues);

}  // namespace TestSupport
