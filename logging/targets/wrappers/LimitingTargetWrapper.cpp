/*
 * Checks the limiting wrapper's fixed settings and counts events per interval. InitializeTarget
 * rejects fixed non-positive values before the base initialisation and resets the interval state.
 * Write renders limit and interval for each event, starts a new interval when the event's time
 * stamp is past the current one, and then either forwards the event or completes it as discarded.
 */
#include "logging/targets/wrappers/LimitingTargetWrapper.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"

namespace Inkwell::Targets::Wrappers {

// Defaults: no wrapped target, a limit of 1000 and an interval of one hour.
LimitingTargetWrapper::LimitingTargetWrapper()
    : LimitingTargetWrapper(nullptr, 1000, Platform::TimeSpan::FromHours(1)) {}

LimitingTargetWrapper::LimitingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t messageLimit,
                                             Platform::TimeSpan interval)
    : messageLimit_(std::make_shared<Layouts::TypedLayout<int32_t>>(messageLimit)),
      interval_(std::make_shared<Layouts::TypedLayout<Platform::TimeSpan>>(interval)) {
  // A null wrapped target is left unset, which lets the default constructor delegate here.
  if (wrappedTarget) SetWrappedTarget(std::move(wrappedTarget));
}

LimitingTargetWrapper::~LimitingTargetWrapper() = default;

void LimitingTargetWrapper::InitializeTarget() {
  const IntLayout messageLimit = MessageLimit();
  // Only fixed layouts can be checked here; a null layout skips the check, and layouts that vary
  // by event are only rendered in Write.
  if (messageLimit && messageLimit->IsFixed() && messageLimit->FixedValue() <= 0) {
    throw InkwellConfigurationException("The LimitingTargetWrapper's MessageLimit property must be > 0.");
  }
  const TimeSpanLayout interval = Interval();
  if (interval && interval->IsFixed() && interval->FixedValue() <= Platform::TimeSpan::Zero()) {
    throw InkwellConfigurationException("The LimitingTargetWrapper's property Interval must be > 0.");
  }
  WrapperTargetBase::InitializeTarget();
  // MinValue lies before any real time stamp, so the first event after initialisation always
  // starts a new interval.
  firstWriteInInterval_ = Platform::DateTime::MinValue();
  messagesWrittenCount_.store(0, std::memory_order_release);
  InternalLogger::Trace("{0}: Initialized with MessageLimit={1} and Interval={2}.", *this,
                        messageLimit ? messageLimit->ToString() : std::string(),
                        interval ? interval->ToString() : std::string());
}

void LimitingTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  const LogEventInfo& event = *logEvent.LogEvent();
  // 0 is the fallback value, which the check below treats as no limit.
  const int32_t messageLimit = RenderLogEvent(MessageLimit().get(), &event, 0);
  const Platform::TimeSpan interval = RenderLogEvent(Interval().get(), &event, Platform::TimeSpan::Zero());

  if (interval < event.TimeStamp() - firstWriteInInterval_) {
    firstWriteInInterval_ = event.TimeStamp();
    messagesWrittenCount_.store(0, std::memory_order_release);
    InternalLogger::Debug("{0}: New interval of '{1}' started.", *this, interval);
  }

  // A load and a separate store rather than an increment, relying on writes arriving one at a
  // time; the count rises even if the wrapped write later fails, since its completion is not
  // awaited.
  const int32_t written = messagesWrittenCount_.load(std::memory_order_acquire);
  if (messageLimit <= 0 || written < messageLimit) {
    WrappedTarget()->WriteAsyncLogEvent(logEvent);
    messagesWrittenCount_.store(written + 1, std::memory_order_release);
  } else {
    // The discarded event completes at once with no error.
    logEvent.Continuation()(nullptr);
    InternalLogger::Trace("{0}: Discarded event, because MessageLimit of '{1}' was reached.", *this, messageLimit);
  }
}

}  // namespace Inkwell::Targets::Wrappers
