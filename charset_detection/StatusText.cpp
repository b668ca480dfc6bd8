/*
 * Both functions pass the value to Platform::ToString with the invariant culture and differ only
 * in the format string: "R" for round-trip text, and a fixed-decimals pattern for status lines.
 */
#include "charset_detection/StatusText.h"

#include "platform/CultureInfo.h"
#include "platform/Number.h"

namespace CharsetDetection::Core {

std::string ShortestText(float value) {
  return Platform::ToString(value, "R", Platform::CultureInfo::InvariantCulture());
}

std::string StatusNumberText(float value) {
  return Platform::ToString(value, "0.00############", Platform::CultureInfo::InvariantCulture());
}

}  // namespace CharsetDetection::Core
