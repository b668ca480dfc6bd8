#include "logging/internal/AsyncHelpers.h"

#include <string>

#include "logging/InkwellRuntimeException.h"
#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"

namespace Inkwell::Internal {

namespace {

// Calls the continuation; an error it raises is written and thrown on only by the policy.
void InvokeGuarded(const AsyncContinuation& asyncContinuation, const std::exception_ptr& error) {
  try {
    asyncContinuation(error);
  } catch (...) {
    ExceptionHelper::HandleCaught(nullptr, [](const std::exception_ptr& exception) {
      InternalLogger::Error(exception, "Exception in asynchronous handler.");
    });
  }
}

struct RepeatState {
  int32_t remaining;
  AsyncContinuation asyncContinuation;
  AsynchronousAction action;
};

// How one run of Repeat ended up: still inside the action's call, completed during that call, or
// the call returned first (the run then completes later and continues the sequence itself).
enum RunPhase : int { kInCall, kCompletedInCall, kCallReturned };

struct RepeatRun {
  std::atomic<int> phase{kInCall};
  std::exception_ptr error;  // written before phase leaves kInCall
};

void ContinueRepeat(const std::shared_ptr<RepeatState>& state, std::exception_ptr error, bool guardFinal) {
  for (;;) {
    if (error || !(state->remaining-- > 0)) {
      if (guardFinal) {
        InvokeGuarded(state->asyncContinuation, error);
      } else {
        state->asyncContinuation(error);
      }
      return;
    }
    auto run = std::make_shared<RepeatRun>();
    state->action(AsyncHelpers::PreventMultipleCalls(AsyncContinuation([state, run](const std::exception_ptr& runError) {
      run->error = runError;
      int expected = kInCall;
      if (run->phase.compare_exchange_strong(expected, kCompletedInCall, std::memory_order_acq_rel)) return;
      // The call has returned: this thread goes on with the sequence (inside the single-call guard,
      // which handles an error of the final continuation).
      ContinueRepeat(state, runError, false);
    })));
    int expected = kInCall;
    if (run->phase.compare_exchange_strong(expected, kCallReturned, std::memory_order_acq_rel)) return;
    error = run->error;
    guardFinal = true;
  }
}

struct ParallelState {
  explicit ParallelState(int32_t count, AsyncContinuation continuation)
      : remaining(count), asyncContinuation(std::move(continuation)) {}
  std::atomic<int32_t> remaining;
  std::mutex lock;
  std::vector<std::exception_ptr> errors;
  AsyncContinuation asyncContinuation;
};

}  // namespace

const AsyncContinuation& AsyncHelpers::CompletedContinuation() {
  // Never destroyed; a single-call wrapper over nothing, so wrapping it again gives it back.
  static const auto* completed = new AsyncContinuation(AsyncContinuation::SingleCall(AsyncContinuation()));
  return *completed;
}

AsyncContinuation AsyncHelpers::PreventMultipleCalls(AsyncContinuation asyncContinuation) {
  if (!asyncContinuation) return CompletedContinuation();
  if (asyncContinuation.IsSingleCall()) return asyncContinuation;
  return AsyncContinuation::SingleCall(AsyncContinuation(
      [inner = std::move(asyncContinuation)](const std::exception_ptr& error) { InvokeGuarded(inner, error); }));
}

AsynchronousAction AsyncHelpers::ExceptionGuard(AsynchronousAction action) {
  return [action = std::move(action)](AsyncContinuation asyncContinuation) {
    try {
      action(asyncContinuation);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrown(error)) throw;
      asyncContinuation(error);
    }
  };
}

void AsyncHelpers::Repeat(int32_t repeatCount, AsyncContinuation asyncContinuation, AsynchronousAction action) {
  auto state = std::make_shared<RepeatState>(
      RepeatState{repeatCount, std::move(asyncContinuation), ExceptionGuard(std::move(action))});
  ContinueRepeat(state, nullptr, false);
}

AsyncContinuation AsyncHelpers::ParallelCompletion(int32_t count, AsyncContinuation asyncContinuation) {
  auto state = std::make_shared<ParallelState>(count, std::move(asyncContinuation));
  return AsyncContinuation([state](const std::exception_ptr& error) {
    InternalLogger::Trace("Continuation invoked: {0}", error);
    if (error) {
      std::lock_guard<std::mutex> lock(state->lock);
      state->errors.push_back(error);
    }
    const int32_t left = state->remaining.fetch_sub(1, std::memory_order_acq_rel) - 1;
    InternalLogger::Trace("Parallel task completed. {0} items remaining", left);
    if (left != 0) return;
    std::vector<std::exception_ptr> errors;
    {
      std::lock_guard<std::mutex> lock(state->lock);
      errors.swap(state->errors);
    }
    state->asyncContinuation(GetCombinedException(errors));
  });
}

std::exception_ptr AsyncHelpers::GetCombinedException(const std::vector<std::exception_ptr>& exceptions) {
  if (exceptions.empty()) return nullptr;
  if (exceptions.size() == 1) return exceptions.front();
  std::string message = "Got multiple exceptions:\r\n";
  for (std::size_t index = 0; index < exceptions.size(); ++index) {
    if (index > 0) message += "\r\n";
    message += Platform::ExceptionToString(exceptions[index]);
    message += "\r\n";
  }
  return std::make_exception_ptr(InkwellRuntimeException(std::move(message)));
}

bool AsyncHelpers::WaitForDispose(Platform::ITimer& timer, Platform::TimeSpan timeout) {
  timer.Change(Platform::ITimer::Infinite, Platform::ITimer::Infinite);
  if (timeout.Ticks() == 0) {
    timer.Dispose();
    return true;
  }
  auto waitHandle = std::make_shared<Platform::ManualResetEvent>(false);
  if (timer.Dispose(waitHandle)) {
    // An expired wait leaves the handle to the timer, which sets it when its last callback returns.
    if (!waitHandle->WaitOne(timeout.Ticks() / Platform::TimeSpan::TicksPerMillisecond)) return false;
  }
  return true;
}

}  // namespace Inkwell::Internal
