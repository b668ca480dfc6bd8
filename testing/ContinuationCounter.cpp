/*
 * Hands out continuations that report into fixed slots and records each report: the first call of
 * a slot stores its error, publishes it through the slot's ready flag and raises the completed and
 * failed totals, while any later call only fails the test. WaitForCompleted sleeps on the
 * condition variable that Record signals after each first call. The slots are allocated once in
 * the constructor, so Record never resizes anything.
 */
#include "testing/ContinuationCounter.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace TestSupport {

ContinuationCounter::ContinuationCounter(std::size_t capacity)
    : capacity_(capacity), slots_(std::make_unique<Slot[]>(capacity)) {}

// Continuations handed out keep a raw pointer: the counter must outlive every call (tests wait
// for completion, or close their targets, before it goes).
ContinuationCounter::~ContinuationCounter() = default;

Inkwell::AsyncContinuation ContinuationCounter::Continuation(std::size_t index) {
  if (index >= capacity_) throw Platform::ArgumentOutOfRangeException("index");
  return Inkwell::AsyncContinuation([this, index](const std::exception_ptr& error) { Record(index, error); });
}

void ContinuationCounter::Record(std::size_t index, const std::exception_ptr& error) {
  Slot& slot = slots_[index];
  // fetch_add returns the count before this call, so the first call sees 1; two racing calls still
  // get 1 and 2, and only one of them goes on to store its error.
  const int calls = slot.calls.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (calls > 1) {
    ADD_FAILURE() << "continuation of event " << index << " called " << calls << " times";
    return;
  }
  slot.error = error;
  slot.ready.store(true, std::memory_order_release);
  if (error) failed_.fetch_add(1, std::memory_order_acq_rel);
  {
    // The increment is made under mutex_ so that a waiter that has just checked its predicate, and
    // has not yet begun waiting, cannot miss this notification.
    std::lock_guard<std::mutex> guard(mutex_);
    completed_.fetch_add(1, std::memory_order_acq_rel);
  }
  changed_.notify_all();
}

int ContinuationCounter::Calls(std::size_t index) const { return slots_[index].calls.load(std::memory_order_acquire); }

std::exception_ptr ContinuationCounter::Error(std::size_t index) const {
  const Slot& slot = slots_[index];
  return slot.ready.load(std::memory_order_acquire) ? slot.error : nullptr;
}

std::vector<std::size_t> ContinuationCounter::Pending() const {
  std::vector<std::size_t> pending;
  for (std::size_t index = 0; index < capacity_; ++index) {
    if (slots_[index].calls.load(std::memory_order_acquire) == 0) pending.push_back(index);
  }
  return pending;
}

bool ContinuationCounter::WaitForCompleted(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return completed_.load(std::memory_order_acquire) >= count; });
}

}  // namespace TestSupport
