/*
 * Implements Check for the four text filters. Each renders its layout once per event, passes the
 * text to one of two comparison helpers, and returns Action or Neutral according to the match and
 * the filter's polarity.
 */
#include "logging/filters/WhenTextFilters.h"

#include <string_view>

#include "platform/Text.h"

namespace Inkwell::Filters {

namespace {

// Whether `text` contains `value` (false for an empty value).
bool ContainsText(std::string_view text, std::string_view value, bool ignoreCase) {
  if (value.empty()) return false;
  if (ignoreCase) return Platform::IndexOfIgnoreCase(text, value) != std::string_view::npos;
  return text.find(value) != std::string_view::npos;
}

// Case-insensitive equality goes through the platform's ordinal helper; otherwise the texts are
// compared byte for byte.
bool EqualsText(std::string_view text, std::string_view value, bool ignoreCase) {
  return ignoreCase ? Platform::EqualsOrdinalIgnoreCase(text, value) : text == value;
}

}  // namespace

FilterResult WhenContainsFilter::Check(const LogEventInfo& logEvent) {
  // An empty Substring returns Neutral without rendering the layout.
  if (substring_.empty()) return FilterResult::Neutral;
  return ContainsText(Layout()->Render(logEvent), substring_, ignoreCase_) ? Action() : FilterResult::Neutral;
}

FilterResult WhenNotContainsFilter::Check(const LogEventInfo& logEvent) {
  if (substring_.empty()) return FilterResult::Neutral;
  // This guard is needed here: ContainsText gives false for an empty value, so without it an empty
  // Substring would give Action for every event.
  return ContainsText(Layout()->Render(logEvent), substring_, ignoreCase_) ? FilterResult::Neutral : Action();
}

FilterResult WhenEqualFilter::Check(const LogEventInfo& logEvent) {
  return EqualsText(Layout()->Render(logEvent), compareTo_, ignoreCase_) ? Action() : FilterResult::Neutral;
}

FilterResult WhenNotEqualFilter::Check(const LogEventInfo& logEvent) {
  return EqualsText(Layout()->Render(logEvent), compareTo_, ignoreCase_) ? FilterResult::Neutral : Action();
}

}  // namespace Inkwell::Filters
