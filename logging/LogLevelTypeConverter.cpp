/*
 * Gives the general type conversion its level hooks. Text and 16/32/64-bit integers become levels
 * by name or by ordinal, and a level becomes its name or its ordinal in the target integer type.
 * Any other input yields nullopt. Conversions bundles the three static methods as lambdas that
 * ignore the culture.
 */
#include "logging/LogLevelTypeConverter.h"

#include "logging/LogLevel.h"
#include "platform/ChangeType.h"

namespace Inkwell {

namespace {

// Only these six codes count as integers; every other code is refused by default, so this list
// decides both which integers convert to a level and which ones a level converts to.
bool IsConvertibleInteger(Platform::TypeCode code) noexcept {
  using Platform::TypeCode;
  switch (code) {
    case TypeCode::Int16:
    case TypeCode::UInt16:
    case TypeCode::Int32:
    case TypeCode::UInt32:
    case TypeCode::Int64:
    case TypeCode::UInt64:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool LogLevelTypeConverter::CanConvertFrom(Platform::TypeCode code) noexcept {
  return code == Platform::TypeCode::String || IsConvertibleInteger(code);
}

// The codes are the same in both directions, so a level converts only to the types it can be read
// from.
bool LogLevelTypeConverter::CanConvertTo(Platform::TypeCode code) noexcept { return CanConvertFrom(code); }

std::optional<Platform::Value> LogLevelTypeConverter::ConvertFromText(std::string_view text) {
  return Platform::Value::From(LogLevel::FromString(text));
}

std::optional<Platform::Value> LogLevelTypeConverter::ConvertFrom(const Platform::Value& value) {
  // An enum-kind value is refused before its code is checked, so it stays with the general
  // conversion even when its code is an integer one.
  if (value.GetKind() == Platform::Value::Kind::Enum) return std::nullopt;
  const Platform::TypeCode code = value.Code();
  // A String code is taken to mean the value holds a std::string, which goes through
  // LogLevel::FromString exactly as ConvertFromText does.
  if (code == Platform::TypeCode::String) return ConvertFromText(*value.TryGet<std::string>());
  if (!IsConvertibleInteger(code)) return std::nullopt;
  // The integer is first converted to Int32 under the invariant culture: an Int64 4 becomes int32
  // 4, then LogLevel::FromOrdinal(4).
  const Platform::Value ordinal =
      Platform::ChangeType(value, Platform::TypeCode::Int32, Platform::CultureInfo::InvariantCulture());
  return Platform::Value::From(LogLevel::FromOrdinal(*ordinal.TryGet<int32_t>()));
}

std::optional<Platform::Value> LogLevelTypeConverter::ConvertTo(const Platform::Value& level,
                                                                const Platform::TypeInfo& target) {
  // Only a value whose object is a LogLevel converts; any other value gives nullopt.
  const auto* object = dynamic_cast<const LogLevel*>(level.AsObject().get());
  if (object == nullptr) return std::nullopt;
  const Platform::TypeCode code = target.Code();
  // The target must be scalar with an accepted code. For an Int64 target, Warn gives its ordinal 3
  // converted to int64.
  if (target.Category() != Platform::TypeCategory::Scalar || !CanConvertTo(code)) return std::nullopt;
  if (code == Platform::TypeCode::String) return Platform::Value(std::string(object->Name()));
  return Platform::ChangeType(Platform::Value(object->Ordinal()), code, Platform::CultureInfo::InvariantCulture());
}

Platform::TypeConversions LogLevelTypeConverter::Conversions() {
  Platform::TypeConversions conversions;
  conversions.FromText = [](std::string_view text, const Platform::CultureInfo&) { return ConvertFromText(text); };
  conversions.FromValue = [](const Platform::Value& value, const Platform::CultureInfo&) { return ConvertFrom(value); };
  conversions.ToValue = [](const Platform::Value& value, const Platform::TypeInfo& target, const Platform::CultureInfo&) {
    return ConvertTo(value, target);
  };
  return conversions;
}

}  // namespace Inkwell
