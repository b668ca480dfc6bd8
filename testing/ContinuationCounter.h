// ContinuationCounter: continuations for a fixed number of events that count their calls, so a
// test can check that every event was completed exactly once. A second call for one event fails
// the running test at once (ADD_FAILURE, from whichever thread made the call).
//
// Slots are numbered 0 .. capacity-1; Continuation(i) hands out the continuation of slot i (each
// call makes a new handle over the same slot, so two handles of one slot still count as one event).
// Completed() is the number of slots called at least once; WaitForCompleted waits (bounded) until
// that many are. Errors() keeps the first error of each slot. Safe from several threads; sized up
// front, so counting takes no lock.
//
// Example:
//   TestSupport::ContinuationCounter counter(3);
//   for (int i = 0; i < 3; ++i) target->WriteAsyncLogEvent({event, counter.Continuation(i)});
//   EXPECT_TRUE(counter.WaitForCompleted(3, std::chrono::seconds(5)));
//   EXPECT_EQ(counter.FailedCount(), 0u);
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"

namespace TestSupport {

class ContinuationCounter {
 public:
  explicit ContinuationCounter(std::size_t capacity);
  ~ContinuationCounter();
  ContinuationCounter(const ContinuationCounter&) = delete;
  ContinuationCounter& operator=(const ContinuationCounter&) = delete;

  std::size_t Capacity() const noexcept { return capacity_; }
  // The continuation of slot `index` (< Capacity()).
  Inkwell::AsyncContinuation Continuation(std::size_t index);
  // The event paired with the continuation of slot `index`.
  Inkwell::AsyncLogEventInfo Item(std::shared_ptr<Inkwell::LogEventInfo> logEvent, std::size_t index) {
    return Inkwell::AsyncLogEventInfo(std::move(logEvent), Continuation(index));
  }

  // Calls of slot `index` so far (more than 1 has already failed the test).
  int Calls(std::size_t index) const;
  // The error of the first call of slot `index` (null: none, or not called).
  std::exception_ptr Error(std::size_t index) const;
  // Slots called at least once; of them, those whose first call carried an error.
  std::size_t Completed() const noexcept { return completed_.load(std::memory_order_acquire); }
  std::size_t FailedCount() const noexcept { return failed_.load(std::memory_order_acquire); }
  // Slots never called, in order (for messages).
  std::vector<std::size_t> Pending() const;
  // Waits until at least `count` slots are completed; false when the time ran out first.
  bool WaitForCompleted(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Slot {
    std::atomic<int> calls{0};
    std::exception_ptr error;  // written by the first call only, published by `ready`
    std::atomic<bool> ready{false};
  };
  void Record(std::size_t index, const std::exception_ptr& error);

  std::size_t capacity_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> completed_{0};
  std::atomic<std::size_t> failed_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

}  // namespace TestSupport
