/*
 * Implements the counter. Begins and completions move one atomic count in a State shared with
 * every handed-out continuation. Each registered flush becomes an Entry with its own countdown,
 * kept in a list under the lock. State::NotifyCompletion steps every listed entry down. On its
 * last step an entry leaves the list, ends the registration's operation and calls the caller's
 * continuation.
 */
#include "logging/internal/AsyncOperationCounter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Inkwell::Internal {

// One waiting flush. countdown holds the steps still needed; removed tells a notification
// iterating over an older copy of the list to skip it.
struct AsyncOperationCounter::Entry {
  std::atomic<int32_t> countdown{1};
  AsyncContinuation continuation;  // the entry's own countdown step
  bool removed = false;            // under the lock
};

AsyncOperationCounter::AsyncOperationCounter() : state_(std::make_shared<State>()) {}

void AsyncOperationCounter::BeginOperation() noexcept {
  state_->pendingOperations.fetch_add(1, std::memory_order_seq_cst);
}

int32_t AsyncOperationCounter::PendingOperations() const noexcept {
  return state_->pendingOperations.load(std::memory_order_seq_cst);
}

int32_t AsyncOperationCounter::NotifyCompletion(const std::exception_ptr& exception) {
  return state_->NotifyCompletion(exception);
}

int32_t AsyncOperationCounter::State::NotifyCompletion(const std::exception_ptr& exception) {
  // The count after this completion; it goes below zero when completions outnumber begins.
  const int32_t count = pendingOperations.fetch_sub(1, std::memory_order_seq_cst) - 1;
  if (waitingEntries.load(std::memory_order_seq_cst) > 0) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The entries listed now, each called unless it left the list meanwhile (an entry removes
    // itself, and may complete others, from inside its call).
    const std::vector<std::shared_ptr<Entry>> entries(pendingCompletionList.begin(), pendingCompletionList.end());
    for (const std::shared_ptr<Entry>& entry : entries) {
      if (!entry->removed) entry->continuation(exception);
    }
  }
  return count;
}

AsyncContinuation AsyncOperationCounter::RegisterCompletionNotification(AsyncContinuation asyncContinuation) {
  const std::shared_ptr<State> state = state_;
  // The registration counts as one operation.
  const int32_t pending = state->pendingOperations.fetch_add(1, std::memory_order_seq_cst) + 1;
  // Only the registration itself counts, so nothing is waited for and its count is undone. If that
  // leaves the count negative, the loop retries until it stores 0 or finds the value no longer
  // negative.
  if (pending <= 1) {
    if (state->NotifyCompletion(nullptr) < 0) {
      int32_t negative = state->pendingOperations.load(std::memory_order_seq_cst);
      while (negative < 0 &&
             !state->pendingOperations.compare_exchange_weak(negative, 0, std::memory_order_seq_cst)) {
      }
    }
    return asyncContinuation;
  }

  std::lock_guard<std::recursive_mutex> guard(state->lock);
  // Under the lock the provisional count is undone again; if completions meanwhile brought the
  // rest to zero, the given continuation is returned as is.
  if (state->NotifyCompletion(nullptr) <= 0) return asyncContinuation;

  auto entry = std::make_shared<Entry>();
  std::weak_ptr<Entry> weakEntry = entry;
  entry->continuation = AsyncContinuation(
      [state, weakEntry, asyncContinuation = std::move(asyncContinuation)](const std::exception_ptr& exception) {
        const std::shared_ptr<Entry> self = weakEntry.lock();
        // Only the call that takes the countdown from 1 to 0 goes on; earlier calls, and calls
        // once the entry no longer exists, return.
        if (!self || self->countdown.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        {
          std::lock_guard<std::recursive_mutex> relock(state->lock);
          self->removed = true;
          state->pendingCompletionList.remove(self);
          state->waitingEntries.fetch_sub(1, std::memory_order_seq_cst);
          state->NotifyCompletion(exception);  // ends the registration's own operation
        }
        asyncContinuation(exception);
      });
  state->pendingCompletionList.push_back(entry);
  state->waitingEntries.fetch_add(1, std::memory_order_seq_cst);
  // The registration's operation is begun again, and the count becomes the countdown. For example,
  // two pending writes plus the registration give 3: two completions and the flush's own call.
  const int32_t countdown = state->pendingOperations.fetch_add(1, std::memory_order_seq_cst) + 1;
  entry->countdown.store(std::max<int32_t>(countdown, 1), std::memory_order_release);
  return entry->continuation;
}

}  // namespace Inkwell::Internal
