/*
 * Counts every event it is given and completes it with no error. Only when FormatMessage is on
 * does it render the Layout and keep that event and text under lastMutex_.
 */
#include "logging/targets/NullTarget.h"

#include <utility>

namespace Inkwell::Targets {

std::string NullTarget::LastMessage() const {
  std::lock_guard<std::mutex> guard(lastMutex_);
  return lastMessage_;
}

std::shared_ptr<LogEventInfo> NullTarget::LastLogEvent() const {
  std::lock_guard<std::mutex> guard(lastMutex_);
  return lastLogEvent_;
}

void NullTarget::Write(const AsyncLogEventInfo& logEvent) {
  counter_.fetch_add(1, std::memory_order_relaxed);
  if (FormatMessage()) {
    std::string text = RenderLogEvent(Layout(), logEvent.LogEvent().get());
    // Rendering happens before the lock is taken. The lock then covers both assignments, so
    // readers never see an event paired with another event's text.
    std::lock_guard<std::mutex> guard(lastMutex_);
    lastLogEvent_ = logEvent.LogEvent();
    lastMessage_ = std::move(text);
  }
  logEvent.Continuation()(nullptr);
}

}  // namespace Inkwell::Targets
