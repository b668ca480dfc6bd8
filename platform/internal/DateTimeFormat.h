// Internal to platform/: do not include from other folders; use the ToString members of DateTime,
// DateTimeOffset and TimeSpan, or Format.h.
//
// The formatting behind those members and behind composite-format holes: each appends the value's
// text to `out` and, on FormatException, leaves `out` as it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/TimeSpan.h"

namespace Platform {
class CultureInfo;
}

namespace Platform::Internal {

void AppendDateTime(std::string& out, DateTime value, std::string_view format, const CultureInfo& culture);
void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value, std::string_view format,
                          const CultureInfo& culture);
void AppendTimeSpan(std::string& out, TimeSpan value, std::string_view format, const CultureInfo& culture);

}  // namespace Platform::Internal
