/*
 * Raises the queue notifications with the queue as sender, and only when someone has subscribed.
 * Wraps them in two helpers so that a subscriber's failure is logged instead of reaching the
 * producer. CompleteDropped runs the dropped event's continuation with no error even when the
 * subscriber threw. An exception that ExceptionHelper marks as fatal is held until after that
 * continuation and only then rethrown.
 */
#include "logging/targets/wrappers/AsyncRequestQueueBase.h"

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"

namespace Inkwell::Targets::Wrappers {

AsyncRequestQueueBase::AsyncRequestQueueBase(int32_t requestLimit, AsyncTargetWrapperOverflowAction overflowAction)
    : requestLimit_(requestLimit), onOverflow_(overflowAction) {}

AsyncRequestQueueBase::~AsyncRequestQueueBase() = default;

void AsyncRequestQueueBase::OnLogEventDropped(const std::shared_ptr<LogEventInfo>& logEvent) {
  // With no subscriber, no event-args object is built.
  if (!logEventDropped_.HasHandlers()) return;
  logEventDropped_.Raise(this, LogEventDroppedEventArgs{logEvent});
}

void AsyncRequestQueueBase::OnLogEventQueueGrows(int64_t requestsCount) {
  if (!logEventQueueGrow_.HasHandlers()) return;
  logEventQueueGrow_.Raise(this, LogEventQueueGrowEventArgs{RequestLimit(), requestsCount});
}

void AsyncRequestQueueBase::CompleteDropped(const AsyncLogEventInfo& logEvent, bool notify) {
  // A failing subscriber must not keep the event from completing, nor reach the producer.
  std::exception_ptr fatal;
  try {
    if (notify) OnLogEventDropped(logEvent.LogEvent());
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) {
      fatal = error;
    } else {
      InternalLogger::Error(error, "AsyncQueue - Exception in LogEventDropped handler.");
    }
  }
  logEvent.Continuation()(nullptr);
  // The continuation has already run at this point, so even a fatal subscriber failure leaves the
  // dropped event completed.
  if (fatal) std::rethrow_exception(fatal);
}

void AsyncRequestQueueBase::NotifyQueueGrow(int64_t requestsCount) {
  try {
    OnLogEventQueueGrows(requestsCount);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // A bare throw inside the catch rethrows the same exception object, not a copy.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "AsyncQueue - Exception in LogEventQueueGrow handler.");
  }
}

}  // namespace Inkwell::Targets::Wrappers
