/*
 * Leaves the repetition to Internal::AsyncHelpers::Repeat: the lambda issues one write of the same
 * event with the continuation that Repeat supplies, and Repeat decides when to issue the next
 * write and when to call the event's own continuation.
 */
#include "logging/targets/wrappers/RepeatingTargetWrapper.h"

#include <utility>

#include "logging/internal/AsyncHelpers.h"

namespace Inkwell::Targets::Wrappers {

RepeatingTargetWrapper::RepeatingTargetWrapper() = default;

// The count is stored without any check.
RepeatingTargetWrapper::RepeatingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t repeatCount) {
  SetWrappedTarget(std::move(wrappedTarget));
  SetRepeatCount(repeatCount);
}

RepeatingTargetWrapper::~RepeatingTargetWrapper() = default;

void RepeatingTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  // Taken once and captured by value, so every repeat of this event goes to the same target and
  // keeps it alive, even if it is replaced meanwhile.
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  const std::shared_ptr<LogEventInfo> event = logEvent.LogEvent();
  Internal::AsyncHelpers::Repeat(RepeatCount(), logEvent.Continuation(),
                                 [wrapped, event](AsyncContinuation continuation) {
                                   wrapped->WriteAsyncLogEvent(AsyncLogEventInfo(event, std::move(continuation)));
                                 });
}

}  // namespace Inkwell::Targets::Wrappers
