#include "logging/targets/Target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "logging/LogLevel.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;

// Ends the process with a message when the test has not finished in time (a deadlock), instead of
// leaving the run hanging.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "Watchdog: the test did not finish within its time limit (deadlock?)\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST(TargetConcurrency, ContinuationsWritingIntoEachOthersTargetNeverNestTheirLocks) {
  constexpr int kEvents = 2000;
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
  std::latch start(2);
  std::thread one([&] { drive(*first, *second, start); });
  std::thread two([&] { drive(*second, *first, start); });
  one.join();
  two.join();

  EXPECT_EQ(ownCompletions.load(), 2 * kEvents);
  EXPECT_EQ(forwardedCompletions.load(), 2 * kEvents);
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(first->Lines().size(), static_cast<std::size_t>(2 * kEvents));
  EXPECT_EQ(second->Lines().size(), static_cast<std::size_t>(2 * kEvents));
}

}  // namespace
}  // namespace TestSupport
