/*
 * Drives two initialised ProbeTargets from two threads at once, and each completion of a write to
 * one target issues a write of the same event to the other. A latch releases both threads
 * together, so a continuation on one thread can run while the other thread is writing to the
 * partner target. The test expects every write and every forwarded write to complete without error
 * and to leave a line in its target.
 */
#include "logging/targets/Target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "logging/LogLevel.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;

TEST(TargetConcurrency, ContinuationsWritingIntoEachOthersTargetNeverNestTheirLocks) {
  constexpr int kEvents = 2000;
  // Built before the targets and threads and given 120 seconds, so it spans the whole run,
  // including both joins.
  Watchdog watchdog(std::chrono::seconds(120));
  auto first = std::make_shared<ProbeTarget>("first");
  auto second = std::make_shared<ProbeTarget>("second");
  first->Initialize(nullptr);
  second->Initialize(nullptr);

  std::atomic<int> ownCompletions{0};
  std::atomic<int> forwardedCompletions{0};
  std::atomic<int> errors{0};
  const auto drive = [&](ProbeTarget& target, ProbeTarget& other, std::latch& start) {
    start.arrive_and_wait();
    for (int i = 0; i < kEvents; ++i) {
      const auto event = LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "event");
      // The event is captured by value so the forwarded write sends the same event; other, the
      // counters and kEvents are captured by reference and outlive both threads, which are joined
      // before the checks.
      target.WriteAsyncLogEvent(AsyncLogEventInfo(event, AsyncContinuation([&, event](const std::exception_ptr& error) {
                                                    if (error) ++errors;
                                                    ++ownCompletions;
                                                    // Written once into the other target while this
                                                    // write's thread may hold that target's lock.
                                                    other.WriteAsyncLogEvent(AsyncLogEventInfo(
                                                        event, AsyncContinuation([&](const std::exception_ptr& inner) {
                                                          if (inner) ++errors;
                                                          ++forwardedCompletions;
                                                        })));
                                                  })));
    }
  };
  // An expected count of 2 makes each thread block in arrive_and_wait until the other has arrived,
  // so the two write loops overlap.
  std::latch start(2);
  std::thread one([&] { drive(*first, *second, start); });
  std::thread two([&] { drive(*second, *first, start); });
  one.join();
  two.join();

  // Each thread writes 2000 events, and each completion forwards one write, so each counter
  // reaches 2 × 2000 = 4000 and each target holds its own 2000 lines plus 2000 forwarded ones.
  EXPECT_EQ(ownCompletions.load(), 2 * kEvents);
  EXPECT_EQ(forwardedCompletions.load(), 2 * kEvents);
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(first->Lines().size(), static_cast<std::size_t>(2 * kEvents));
  EXPECT_EQ(second->Lines().size(), static_cast<std::size_t>(2 * kEvents));
}

}  // namespace
}  // namespace TestSupport
