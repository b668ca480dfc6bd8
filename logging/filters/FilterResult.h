// FilterResult: what a filter answers for one event.
//
//   Neutral      no opinion; the next filter of the chain element decides
//   Log          write the event to this target
//   Ignore       do not write the event to this target
//   LogFinal     write it to this target and to no later target of the chain
//   IgnoreFinal  do not write it, and stop the walk of the chain
//
// A declared enumeration, so options of this type (a filter's Action, a rule's
// FilterDefaultAction) are set from text ("IgnoreFinal", "ignorefinal", "4").
#pragma once

#include <array>
#include <span>

#include "platform/Enum.h"

namespace Inkwell::Filters {

enum class FilterResult { Neutral = 0, Log = 1, Ignore = 2, LogFinal = 3, IgnoreFinal = 4 };
PLATFORM_DECLARE_ENUM(FilterResult, "Inkwell.Filters.FilterResult", Neutral, Log, Ignore, LogFinal, IgnoreFinal)

}  // namespace Inkwell::Filters
