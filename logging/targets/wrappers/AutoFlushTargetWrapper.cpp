/*
 * Writes each event to the wrapped target and flushes that target after each event for which the
 * condition holds, or after every event when there is no condition. Each flushed write is counted
 * on the AsyncOperationCounter held in counter_, so an explicit flush can wait for those writes to
 * finish. InitializeTarget may turn AsyncFlush off. CloseTarget swaps in a new counter.
 */
#include "logging/targets/wrappers/AutoFlushTargetWrapper.h"

#include <utility>

#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "platform/Value.h"

namespace Inkwell::Targets::Wrappers {

AutoFlushTargetWrapper::AutoFlushTargetWrapper() : counter_(std::make_shared<Internal::AsyncOperationCounter>()) {}

AutoFlushTargetWrapper::AutoFlushTargetWrapper(std::shared_ptr<Target> wrappedTarget) : AutoFlushTargetWrapper() {
  SetWrappedTarget(std::move(wrappedTarget));
}

AutoFlushTargetWrapper::~AutoFlushTargetWrapper() = default;

void AutoFlushTargetWrapper::InitializeTarget() {
  WrapperTargetBase::InitializeTarget();
  // A negative value means AsyncFlush was never set, so a value set explicitly, even true, is
  // kept.
  if (asyncFlush_.load(std::memory_order_acquire) < 0 &&
      dynamic_cast<const BufferingTargetWrapper*>(WrappedTarget().get()) != nullptr) {
    SetAsyncFlush(false);
  }
}

void AutoFlushTargetWrapper::CloseTarget() {
  counter_.Store(std::make_shared<Internal::AsyncOperationCounter>());
}

void AutoFlushTargetWrapper::FlushAsync(AsyncContinuation asyncContinuation) {
  // The caller's continuation is wrapped so that it waits for the writes pending on this counter.
  // With FlushOnConditionOnly the wrapped target is not flushed; the wrapper is called at once
  // with no error.
  const AsyncContinuation afterPending = counter_.Load()->RegisterCompletionNotification(std::move(asyncContinuation));
  if (FlushOnConditionOnly()) {
    afterPending(nullptr);
  } else {
    WrapperTargetBase::FlushAsync(afterPending);
  }
}

void AutoFlushTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  // An event is flushed only when the condition evaluates exactly to Value(true). Any other event
  // is written straight through, and it is neither counted nor flushed.
  if (const auto condition = Condition();
      condition && !(condition->Evaluate(*logEvent.LogEvent()) == Platform::Value(true))) {
    wrapped->WriteAsyncLogEvent(logEvent);
    return;
  }
  // The counter is loaded once and captured, so a Close that swaps counters cannot change which
  // count this write ends.
  const std::shared_ptr<Internal::AsyncOperationCounter> counter = counter_.Load();
  counter->BeginOperation();
  if (AsyncFlush()) {
    const AsyncContinuation original = logEvent.Continuation();
    wrapped->WriteAsyncLogEvent(AsyncLogEventInfo(
        logEvent.LogEvent(), AsyncContinuation([counter, wrapped, original](const std::exception_ptr& error) {
          counter->NotifyCompletion(error);
          if (!error) {
            // The flush starts only after a write with no error. Its completion is registered on
            // the same counter with an empty body, and the original continuation does not wait for
            // it.
            wrapped->Flush(counter->RegisterCompletionNotification(AsyncContinuation([](const std::exception_ptr&) {})));
          }
          original(error);
        })));
  } else {
    wrapped->WriteAsyncLogEvent(logEvent);
    // Here the count ends when the flush completes, not when the write completes.
    wrapped->Flush(AsyncContinuation(
        [counter](const std::exception_ptr& error) { counter->NotifyCompletion(error); }));
  }
}

}  // namespace Inkwell::Targets::Wrappers
