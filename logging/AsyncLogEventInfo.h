// AsyncLogEventInfo: a log event paired with the continuation a target calls once it has finished
// with the event. Two values are equal when both hold the same event object and the same
// continuation (copies of one AsyncContinuation); the hash combines the event's address and the
// continuation's hash.
//
// Example:
//   AsyncLogEventInfo item(event, [](const std::exception_ptr& error) { ... });
//   item.Continuation()(nullptr);  // the target is done, without failure
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "logging/AsyncContinuation.h"
#include "logging/LogEventInfo.h"

namespace Inkwell {

class AsyncLogEventInfo {
 public:
  AsyncLogEventInfo() noexcept = default;
  AsyncLogEventInfo(std::shared_ptr<LogEventInfo> logEvent, AsyncContinuation continuation) noexcept
      : logEvent_(std::move(logEvent)), continuation_(std::move(continuation)) {}

  const std::shared_ptr<LogEventInfo>& LogEvent() const noexcept { return logEvent_; }
  const AsyncContinuation& Continuation() const noexcept { return continuation_; }

  friend bool operator==(const AsyncLogEventInfo& left, const AsyncLogEventInfo& right) noexcept {
    return left.logEvent_ == right.logEvent_ && left.continuation_ == right.continuation_;
  }
  std::size_t Hash() const noexcept {
    return std::hash<const void*>()(logEvent_.get()) ^ continuation_.Hash();
  }

 private:
  std::shared_ptr<LogEventInfo> logEvent_;
  AsyncContinuation continuation_;
};

}  // namespace Inkwell

template <>
struct std::hash<Inkwell::AsyncLogEventInfo> {
  std::size_t operator()(const Inkwell::AsyncLogEventInfo& item) const noexcept { return item.Hash(); }
};
