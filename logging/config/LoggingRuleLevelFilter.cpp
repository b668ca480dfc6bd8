/*
 * Supplies the shared all-off filter and the clipped flag setter that rules use on unpublished
 * copies.
 */
#include "logging/config/LoggingRuleLevelFilter.h"

#include <algorithm>

namespace Inkwell::Config {

const std::shared_ptr<const LoggingRuleLevelFilter>& LoggingRuleLevelFilter::Off() {
  // Heap-allocated and never freed, so the shared pointer stays valid through static destruction.
  // A function-local static is also initialised only once, even across threads.
  static const auto* off = new std::shared_ptr<const LoggingRuleLevelFilter>(std::make_shared<LoggingRuleLevelFilter>());
  return *off;
}

void LoggingRuleLevelFilter::SetLevels(int minOrdinal, int maxOrdinal, bool enabled) noexcept {
  // The range is clipped at both ends: for example, (-1, 9) sets ordinals 0 to 5, and a minimum
  // above the clipped maximum changes nothing.
  const int last = std::min(maxOrdinal, static_cast<int>(levels_.size()) - 1);
  for (int ordinal = std::max(minOrdinal, 0); ordinal <= last; ++ordinal) {
    levels_[static_cast<std::size_t>(ordinal)] = enabled;
  }
}

}  // namespace Inkwell::Config
