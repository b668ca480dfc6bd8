// AsyncOperationCounter: counts a target's writes in flight, so that a flush can wait until as many
// writes have completed as were pending when it was asked for.
//
//   BeginOperation()                        one more operation in flight (before it starts)
//   NotifyCompletion(error)                 one operation done: the count after it; every waiting
//                                           flush counts one step down
//   RegisterCompletionNotification(c)       the continuation to hand to the flush that follows:
//                                           c itself when nothing is pending, else one that calls c
//                                           once, with the error of the last step, after the flush
//                                           and as many completions as operations are pending now
//                                           (a completion of any operation counts, also of one
//                                           begun later)
//
// The count is atomic; the list of waiting flushes and every call into it are serialised by one
// re-entrant lock (a waiting flush that completes inside a notification ends its own operation
// there). A separate atomic count of waiting flushes is read without the lock, so completions take
// no lock while no flush waits. A completion that races with a registration may be counted by it
// although it happened just before; the flush then completes one step early.
//
// The state is shared with the continuations handed out, so the counter may go before them.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>

#include "logging/AsyncContinuation.h"

namespace Inkwell::Internal {

class AsyncOperationCounter {
 public:
  AsyncOperationCounter();

  void BeginOperation() noexcept;
  int32_t NotifyCompletion(const std::exception_ptr& exception);
  AsyncContinuation RegisterCompletionNotification(AsyncContinuation asyncContinuation);

  // The operations counted as pending now.
  int32_t PendingOperations() const noexcept;

 private:
  struct Entry;
  struct State {
    std::atomic<int32_t> pendingOperations{0};
    std::atomic<int32_t> waitingEntries{0};
    std::recursive_mutex lock;
    std::list<std::shared_ptr<Entry>> pendingCompletionList;

    int32_t NotifyCompletion(const std::exception_ptr& exception);
  };

  std::shared_ptr<State> state_;
};

}  // namespace Inkwell::Internal
