// LogLevelTypeConverter: how the general type conversion (Platform::ChangeType) turns levels into
// text and numbers and back. Installed as the conversion hooks of "Inkwell.LogLevel" in the type
// registry (LibraryRegistration).
//
//   text -> level             by name (LogLevel::FromString: ignoring case, "warning" and the like)
//   16/32/64-bit integer -> level   by ordinal, after an invariant conversion to a 32-bit integer
//   level -> text             its name
//   level -> 16/32/64-bit integer   its ordinal in that type
// Every other pair is left to the general conversion (the hooks answer nullopt).
//
// Example:
//   Platform::ChangeType(Platform::Value(int64_t{4}), Platform::TypeOf<LogLevel>(), culture);   // Error
//   Platform::ChangeType(Platform::Value::From(LogLevel::Warn), Platform::TypeOf<int64_t>(), culture);   // 3
#pragma once

#include <optional>
#include <string_view>

#include "platform/CultureInfo.h"
#include "platform/TypeCode.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell {

class LogLevelTypeConverter {
 public:
  LogLevelTypeConverter() = delete;

  // Whether a value of that type code converts to a level, and a level to it.
  static bool CanConvertFrom(Platform::TypeCode code) noexcept;
  static bool CanConvertTo(Platform::TypeCode code) noexcept;

  static std::optional<Platform::Value> ConvertFromText(std::string_view text);
  static std::optional<Platform::Value> ConvertFrom(const Platform::Value& value);
  static std::optional<Platform::Value> ConvertTo(const Platform::Value& level, const Platform::TypeInfo& target);

  // The three hooks together, for the level's type description.
  static Platform::TypeConversions Conversions();
};

}  // namespace Inkwell
