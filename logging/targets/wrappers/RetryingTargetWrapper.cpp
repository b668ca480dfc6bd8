/*
 * Writes each event to the wrapped target and writes it again after each reported error, until the
 * number of failures reaches the rendered RetryCount or the wrapper is closed during a delay. All
 * tries of one event share a RetryState holding the event, its own continuation and the failure
 * count. RunTries makes each try and meets that try's continuation through a TryRun, so each
 * failure is handled once. A failure reported during the call is handled by the loop; one reported
 * later is handled on the continuation's thread. HandleFailure logs, sleeps and chooses between
 * another try and ending the event with the error; batches add a rule that lets only one first
 * retry sleep.
 */
#include "logging/targets/wrappers/RetryingTargetWrapper.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"

namespace Inkwell::Targets::Wrappers {

namespace {

// How one try ended up: still inside its write call, failed during that call (the loop of the
// call retries), or the call returned first (the try completes later and retries itself).
enum TryPhase : int { kInCall, kFailedInCall, kCallReturned };

// On a failure, both the continuation and the loop after the write call try to move phase from
// kInCall; the side that finds it already moved handles the failure. error is stored before the
// continuation's exchange, so the loop reads it only after seeing kFailedInCall.
struct TryRun {
  std::atomic<int> phase{kInCall};
  std::exception_ptr error;  // written before phase becomes kFailedInCall
};

// Longest single sleep in ms: a delay of 250 becomes sleeps of 100, 100 and 50, with a check for
// closing after each.
constexpr int64_t kSleepSlice = 100;

}  // namespace

struct RetryingTargetWrapper::RetryState {
  RetryingTargetWrapper* wrapper = nullptr;
  std::shared_ptr<RetryingTargetWrapper> keepAlive;  // null when the wrapper is not shared
  std::shared_ptr<Target> wrapped;
  std::shared_ptr<LogEventInfo> logEvent;
  AsyncContinuation continuation;  // the event's own
  RetryRule rule;
  std::atomic<int32_t> failures{0};
};

RetryingTargetWrapper::RetryingTargetWrapper() : RetryingTargetWrapper(nullptr, 3, 100) {}

RetryingTargetWrapper::RetryingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t retryCount,
                                             int32_t retryDelayMilliseconds)
    : retryCount_(std::make_shared<Layouts::TypedLayout<int32_t>>(retryCount)),
      retryDelayMilliseconds_(std::make_shared<Layouts::TypedLayout<int32_t>>(retryDelayMilliseconds)) {
  if (wrappedTarget) SetWrappedTarget(std::move(wrappedTarget));
}

RetryingTargetWrapper::~RetryingTargetWrapper() = default;

void RetryingTargetWrapper::SetSleeper(Sleeper sleeper) {
  sleeper_.Store(sleeper ? std::make_shared<const Sleeper>(std::move(sleeper)) : nullptr);
}

void RetryingTargetWrapper::Sleep(std::chrono::milliseconds duration) const {
  if (const std::shared_ptr<const Sleeper> sleeper = sleeper_.Load()) {
    (*sleeper)(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

std::shared_ptr<RetryingTargetWrapper::RetryState> RetryingTargetWrapper::MakeRetryState(
    const AsyncLogEventInfo& logEvent, RetryRule rule) {
  auto state = std::make_shared<RetryState>();
  // A wrapper made outside a shared_ptr still retries; it must then outlive its writes.
  state->wrapper = this;
  // Null when no shared_ptr owns the wrapper; otherwise it keeps the wrapper alive while a retry
  // runs from another thread's continuation.
  state->keepAlive = weak_from_this().lock();
  // Taken once here, so every try of this event goes to the same target even if the wrapped target
  // is replaced later.
  state->wrapped = WrappedTarget();
  state->logEvent = logEvent.LogEvent();
  state->continuation = logEvent.Continuation();
  state->rule = std::move(rule);
  return state;
}

bool RetryingTargetWrapper::HandleFailure(RetryState& state, const std::exception_ptr& error) {
  const int32_t tryNumber = state.failures.fetch_add(1, std::memory_order_acq_rel) + 1;
  const int32_t retryCount = RenderLogEvent(RetryCount().get(), state.logEvent.get(), 0);
  const int32_t retryDelay = RenderLogEvent(RetryDelayMilliseconds().get(), state.logEvent.get(), 0);
  InternalLogger::Warn(error, "{0}: Error while writing to '{1}'. Try {2}/{3}", *this, *state.wrapped, tryNumber,
                       retryCount);
  // With RetryCount 3, failures 1 and 2 lead to retries and the third ends the event, so the
  // target is written three times; a count of 1 or less ends the event at its first failure.
  if (tryNumber >= retryCount) {
    InternalLogger::Warn("{0}: Too many retries. Aborting.", *this);
    state.continuation(error);
    return false;
  }
  if (state.rule(tryNumber)) {
    for (int64_t slept = 0; slept < retryDelay;) {
      const int64_t slice = std::min<int64_t>(kSleepSlice, retryDelay - slept);
      Sleep(std::chrono::milliseconds(slice));
      slept += slice;
      // Checked after each slice, so closing the wrapper stops the wait within one slice and ends
      // the event with the last error.
      if (!IsInitialized()) {
        InternalLogger::Warn("{0}): Target closed. Aborting.", *this);
        state.continuation(error);
        return false;
      }
    }
  }
  return true;
}

void RetryingTargetWrapper::RunTries(const std::shared_ptr<RetryState>& state) {
  for (;;) {
    auto run = std::make_shared<TryRun>();
    AsyncContinuation tryContinuation([state, run](const std::exception_ptr& error) {
      if (!error) {
        state->continuation(nullptr);
        return;
      }
      run->error = error;
      int expected = kInCall;
      // Exchange won: the write call has not returned yet, so the loop below handles this failure
      // once the call returns.
      if (run->phase.compare_exchange_strong(expected, kFailedInCall, std::memory_order_acq_rel)) return;
      // The write call has returned: this thread retries, in a loop of its own.
      if (state->wrapper->HandleFailure(*state, error)) RunTries(state);
    });
    try {
      state->wrapped->WriteAsyncLogEvent(AsyncLogEventInfo(state->logEvent, tryContinuation));
    } catch (...) {
      // The policy passes the failure on: the event ends with it.
      state->continuation(std::current_exception());
      throw;
    }
    int expected = kInCall;
    // Exchange won: the try either succeeded or will report later on another thread, which then
    // retries by itself; this loop is done either way.
    if (run->phase.compare_exchange_strong(expected, kCallReturned, std::memory_order_acq_rel)) return;
    // The try failed during the call: it is handled here and the loop goes round, so failures
    // reported during the call repeat in this frame instead of nesting continuations.
    if (!state->wrapper->HandleFailure(*state, run->error)) return;
  }
}

void RetryingTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  RunTries(MakeRetryState(logEvent, [](int32_t) { return true; }));
}

void RetryingTargetWrapper::WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) {
  std::lock_guard<std::recursive_mutex> guard(retryLock_);
  Write(logEvent);
}

void RetryingTargetWrapper::WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents) {
  if (logEvents.size() == 1) {
    WriteAsyncThreadSafe(logEvents.front());
    return;
  }
  if (!EnableBatchWrite()) {
    std::lock_guard<std::recursive_mutex> guard(retryLock_);
    for (const AsyncLogEventInfo& logEvent : logEvents) Write(logEvent);
    return;
  }
  // Only the first failing event of the batch waits before its first retry.
  auto firstRetryTaken = std::make_shared<std::atomic<bool>>(false);
  // Shared by every event of this batch. On a first failure only the event that takes the flag
  // first sleeps; later failures always sleep. With three events that each fail once, one sleep
  // happens.
  const RetryRule rule = [firstRetryTaken](int32_t tryNumber) {
    if (tryNumber > 1) return true;
    return !firstRetryTaken->exchange(true, std::memory_order_acq_rel);
  };
  std::vector<AsyncLogEventInfo> wrappedEvents;
  wrappedEvents.reserve(logEvents.size());
  for (const AsyncLogEventInfo& logEvent : logEvents) {
    const std::shared_ptr<RetryState> state = MakeRetryState(logEvent, rule);
    // The batch write is each event's first try; a failure reported here is counted, and when it
    // is allowed the event goes on through RunTries.
    wrappedEvents.emplace_back(logEvent.LogEvent(), AsyncContinuation([state](const std::exception_ptr& error) {
                                 if (!error) {
                                   state->continuation(nullptr);
                                 } else if (state->wrapper->HandleFailure(*state, error)) {
                                   RunTries(state);
                                 }
                               }));
  }
  std::lock_guard<std::recursive_mutex> guard(retryLock_);
  WrappedTarget()->WriteAsyncLogEvents(wrappedEvents);
}

}  // namespace Inkwell::Targets::Wrappers
