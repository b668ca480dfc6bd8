// LoggerImpl: the write walk of one event through a level's chain of targets.
//
// Write chooses the event's message formatter (the factory's, and its single-target formatter for
// a chain of one node), captures the call site when the chain needs it, and hands the event to
// each node's target unless the node's filters reject it:
//   - consecutive nodes that share a filter list evaluate it once per event;
//   - a list's result is its first filter result other than Neutral, else the node's
//     FilterDefaultAction (an empty list gives Neutral);
//   - Ignore skips the node, IgnoreFinal ends the walk, LogFinal writes and ends the walk;
//   - a failing filter is written at Warn and counts as Ignore (unless the policy rethrows).
// Under the factory's ThrowExceptions, a target's failure reported on the writing thread is thrown
// to the caller as InkwellRuntimeException "Exception occurred in Inkwell" with the failure inside.
#pragma once

#include <memory>
#include <string_view>

#include "logging/TargetWithFilterChain.h"
#include "logging/filters/FilterResult.h"

namespace Platform {
class TypeInfo;
}

namespace Inkwell {
class LogEventInfo;
class LogFactory;
}  // namespace Inkwell

namespace Inkwell::Internal {

class LoggerImpl {
 public:
  LoggerImpl() = delete;

  // `factory` may be null (no formatter is set then, no ThrowExceptions); `loggerType` is the
  // writing logger's class (its frames are skipped when the call site is captured).
  static void Write(const Platform::TypeInfo* loggerType, const TargetWithFilterChain::NodePtr& targetsForLevel,
                    const std::shared_ptr<LogEventInfo>& logEvent, const LogFactory* factory);

  // The result of one filter list for the event.
  static Filters::FilterResult GetFilterResult(const TargetWithFilterChain::FilterList& filterChain,
                                               const LogEventInfo& logEvent, Filters::FilterResult filterDefaultAction);
};

}  // namespace Inkwell::Internal
