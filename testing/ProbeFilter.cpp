/*
 * Implements ProbeFilter. The settings and seen messages live under one mutex, while the call
 * count is atomic, so Calls reads it without the lock.
 */
#include "testing/ProbeFilter.h"

#include <utility>

#include "platform/Exception.h"

namespace TestSupport {

ProbeFilter::ProbeFilter(FilterResult result) : result_(result) {}

void ProbeFilter::SetResult(FilterResult result) {
  std::lock_guard<std::mutex> guard(mutex_);
  result_ = result;
  // Clears failing, so a fixed answer overrides an earlier SetFailing(true).
  failing_ = false;
}

void ProbeFilter::SetFailing(bool failing) {
  std::lock_guard<std::mutex> guard(mutex_);
  failing_ = failing;
}

void ProbeFilter::SetDecider(Decider decider) {
  std::lock_guard<std::mutex> guard(mutex_);
  decider_ = std::move(decider);
}

std::vector<std::string> ProbeFilter::Messages() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return messages_;
}

// Copies the settings under the lock and runs the decider outside it, so a decider that throws or
// blocks holds no lock. The message is recorded even when the call then fails, and failing takes
// precedence over the decider.
ProbeFilter::FilterResult ProbeFilter::Check(const Inkwell::LogEventInfo& logEvent) {
  calls_.fetch_add(1);
  Decider decider;
  FilterResult result;
  bool failing = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_.push_back(logEvent.FormattedMessage());
    decider = decider_;
    result = result_;
    failing = failing_;
  }
  if (failing) throw Platform::InvalidOperationException("Probe filter failure");
  return decider ? decider(logEvent) : result;
}

}  // namespace TestSupport
