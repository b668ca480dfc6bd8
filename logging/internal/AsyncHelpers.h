// AsyncHelpers: combinators over AsyncContinuation for targets, wrappers and flushes.
//
//   PreventMultipleCalls(c)          a continuation that passes only its first call on to c; a
//                                    single-call continuation is returned as it is, an empty one
//                                    gives the shared do-nothing continuation. An error raised by c
//                                    is written at Error ("Exception in asynchronous handler.") and
//                                    thrown on only when the exception policy says so.
//   ExceptionGuard(action)           an action that runs the given one; an error it raises goes to
//                                    the continuation instead (the policy's fatal kinds are thrown)
//   Repeat(count, final, action)     runs the action count times, one after the other; the first
//                                    failing run ends the sequence; final is called once, with that
//                                    run's error or none. Runs that complete during the action's call
//                                    are followed from a loop, so the stack does not grow with count.
//   ForEachItemInParallel(items, final, action)
//                                    one pool work item per element (IThreadPool::Current() at the
//                                    call); final is called once, on the thread that completes the
//                                    last item, with GetCombinedException of the errors
//   GetCombinedException(errors)     null, the single error, or an InkwellRuntimeException
//                                    "Got multiple exceptions:\r\n" with every error's full text
//   WaitForDispose(timer, timeout)   stops and disposes a timer and waits (at most timeout) until
//                                    its running callbacks have returned; false when the wait expired
//
// Example:
//   Internal::AsyncHelpers::ForEachItemInParallel<std::shared_ptr<Target>>(
//       targets, done, [](const std::shared_ptr<Target>& target, AsyncContinuation next) { target->Flush(next); });
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/ThreadPool.h"
#include "platform/TimeSpan.h"
#include "platform/Timer.h"

namespace Inkwell::Internal {

// An action that completes through its continuation; it must call it once.
using AsynchronousAction = std::function<void(AsyncContinuation)>;
// The same for one item.
template <typename T>
using AsynchronousItemAction = std::function<void(const T&, AsyncContinuation)>;

class AsyncHelpers {
 public:
  AsyncHelpers() = delete;

  static AsyncContinuation PreventMultipleCalls(AsyncContinuation asyncContinuation);
  // The shared continuation that does nothing.
  static const AsyncContinuation& CompletedContinuation();

  static AsynchronousAction ExceptionGuard(AsynchronousAction action);

  template <typename T>
  static AsynchronousItemAction<T> ExceptionGuard(AsynchronousItemAction<T> action) {
    return [action = std::move(action)](const T& item, AsyncContinuation asyncContinuation) {
      try {
        action(item, asyncContinuation);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrown(error)) throw;
        asyncContinuation(error);
      }
    };
  }

  static void Repeat(int32_t repeatCount, AsyncContinuation asyncContinuation, AsynchronousAction action);

  template <typename T>
  static void ForEachItemInParallel(const std::vector<T>& values, AsyncContinuation asyncContinuation,
                                    AsynchronousItemAction<T> action) {
    AsynchronousItemAction<T> wrappedAction = ExceptionGuard<T>(std::move(action));
    auto items = std::make_shared<const std::vector<T>>(values);
    const int32_t count = static_cast<int32_t>(items->size());
    InternalLogger::Trace("ForEachItemInParallel() {0} items", count);
    if (count == 0) {
      asyncContinuation(nullptr);
      return;
    }
    const AsyncContinuation completion = ParallelCompletion(count, std::move(asyncContinuation));
    const std::shared_ptr<Platform::IThreadPool> pool = Platform::IThreadPool::Current();
    for (std::size_t index = 0; index < items->size(); ++index) {
      pool->QueueUserWorkItem([items, index, wrappedAction, completion] {
        const AsyncContinuation itemContinuation = PreventMultipleCalls(completion);
        try {
          wrappedAction((*items)[index], itemContinuation);
        } catch (...) {
          const std::exception_ptr error = std::current_exception();
          InternalLogger::Error(error, "ForEachItemInParallel - Unhandled Exception");
          if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
          itemContinuation(error);
        }
      });
    }
  }

  static std::exception_ptr GetCombinedException(const std::vector<std::exception_ptr>& exceptions);

  static bool WaitForDispose(Platform::ITimer& timer, Platform::TimeSpan timeout);

 private:
  // The shared completion of count parallel items: collects errors, and on the last one calls
  // asyncContinuation with their combination.
  static AsyncContinuation ParallelCompletion(int32_t count, AsyncContinuation asyncContinuation);
};

}  // namespace Inkwell::Internal
