// LogLevel: the severity of a log event. There are seven shared levels, Trace (0) to Off (6); a
// level is a small immutable value compared by its ordinal, printed by its name.
//
// An absent level is std::optional<LogLevel>. The operators on optionals follow the library's
// rules: an absent left operand of == counts as Off while an absent right one equals no level;
// the ordering operators and CompareTo count an absent level as Off on either side.
//
// A level is an Object (registered as "Inkwell.LogLevel") and IFormattable: the formats "d" and
// "D" give the ordinal, any other format the name, so Format("{0:D}", LogLevel::Info) is "2".
// Boxed in a Value it is the shared instance of its ordinal (type code Object); boxing never
// allocates.
//
// Example:
//   Inkwell::LogLevel level = Inkwell::LogLevel::FromString("warning");   // Warn
//   if (level >= Inkwell::LogLevel::Info) ...
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/IFormattable.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell {

class LogLevel final : public Platform::Object, public Platform::IFormattable {
 public:
  static const LogLevel Trace;
  static const LogLevel Debug;
  static const LogLevel Info;
  static const LogLevel Warn;
  static const LogLevel Error;
  static const LogLevel Fatal;
  static const LogLevel Off;

  // The number of ordinals (0 to 6): the size of arrays indexed by level.
  static constexpr int32_t kOrdinalCount = 7;

  constexpr LogLevel(const LogLevel&) noexcept = default;
  constexpr LogLevel& operator=(const LogLevel&) noexcept = default;
  constexpr ~LogLevel() override {}

  constexpr std::string_view Name() const noexcept { return name_; }
  constexpr int32_t Ordinal() const noexcept { return ordinal_; }

  // The seven levels in ordinal order (Off last), and the six that log (Trace to Fatal).
  static std::span<const LogLevel> AllLevels() noexcept;
  static std::span<const LogLevel> AllLoggingLevels() noexcept;

  // The level of an ordinal 0 to 6; any other value is ArgumentException "Unknown loglevel: <n>."
  // (parameter "ordinal").
  static const LogLevel& FromOrdinal(int32_t ordinal);
  // The level of a name, ignoring case: the seven names, "none" (Off), "information" (Info) and
  // "warning" (Warn). A null text is ArgumentNullException ("levelName"); another name is
  // ArgumentException "Unknown log level: <name>" (parameter "levelName").
  static const LogLevel& FromString(std::string_view levelName);
  static const LogLevel& FromString(const char* levelName);

  std::string ToString() const override { return std::string(name_); }
  // "d"/"D": the ordinal in invariant digits; any other format: the name.
  std::string ToString(std::string_view format, const Platform::CultureInfo& culture) const override;

  // Ordinal minus the other's ordinal; an absent level, or an object that is not a level, counts
  // as Off.
  int32_t CompareTo(const std::optional<LogLevel>& other) const noexcept {
    return ordinal_ - (other ? other->ordinal_ : Off.ordinal_);
  }
  std::optional<int> CompareTo(const Platform::Object& other) const override;
  bool Equals(const Platform::Object& other) const noexcept override;
  std::size_t GetHashCode() const noexcept override { return static_cast<std::size_t>(ordinal_); }

  friend constexpr bool operator==(const LogLevel& left, const LogLevel& right) noexcept {
    return left.ordinal_ == right.ordinal_;
  }
  friend constexpr std::strong_ordering operator<=>(const LogLevel& left, const LogLevel& right) noexcept {
    return left.ordinal_ <=> right.ordinal_;
  }

  // Absent operands. Equality: an absent left operand counts as Off, an absent right one equals
  // no level, two absent levels are equal.
  friend constexpr bool operator==(const std::optional<LogLevel>& left, const std::optional<LogLevel>& right) noexcept {
    if (!left) return !right || right->ordinal_ == Off.ordinal_;
    return right && left->ordinal_ == right->ordinal_;
  }
  friend constexpr bool operator==(const std::optional<LogLevel>& left, const LogLevel& right) noexcept {
    return OrdinalOrOff(left) == right.ordinal_;
  }
  friend constexpr bool operator==(const LogLevel& left, const std::optional<LogLevel>& right) noexcept {
    return right && left.ordinal_ == right->ordinal_;
  }
  // Ordering: an absent level counts as Off.
  friend constexpr std::strong_ordering operator<=>(const std::optional<LogLevel>& left,
                                                    const std::optional<LogLevel>& right) noexcept {
    return OrdinalOrOff(left) <=> OrdinalOrOff(right);
  }
  friend constexpr std::strong_ordering operator<=>(const std::optional<LogLevel>& left, const LogLevel& right) noexcept {
    return OrdinalOrOff(left) <=> right.ordinal_;
  }
  friend constexpr std::strong_ordering operator<=>(const LogLevel& left, const std::optional<LogLevel>& right) noexcept {
    return left.ordinal_ <=> OrdinalOrOff(right);
  }
  friend constexpr bool operator<(const std::optional<LogLevel>& left, const std::optional<LogLevel>& right) noexcept {
    return OrdinalOrOff(left) < OrdinalOrOff(right);
  }
  friend constexpr bool operator>(const std::optional<LogLevel>& left, const std::optional<LogLevel>& right) noexcept {
    return OrdinalOrOff(left) > OrdinalOrOff(right);
  }
  friend constexpr bool operator<=(const std::optional<LogLevel>& left, const std::optional<LogLevel>& right) noexcept {
    return OrdinalOrOff(left) <= OrdinalOrOff(right);
  }
  friend constexpr bool operator>=(const std::optional<LogLevel>& left, const std::optional<LogLevel>& right) noexcept {
    return OrdinalOrOff(left) >= OrdinalOrOff(right);
  }

 private:
  constexpr LogLevel(std::string_view name, int32_t ordinal) noexcept : name_(name), ordinal_(ordinal) {}
  static constexpr int32_t OrdinalOrOff(const std::optional<LogLevel>& level) noexcept {
    return level ? level->ordinal_ : 6;
  }

  std::string_view name_;
  int32_t ordinal_;
};

inline constexpr LogLevel LogLevel::Trace{"Trace", 0};
inline constexpr LogLevel LogLevel::Debug{"Debug", 1};
inline constexpr LogLevel LogLevel::Info{"Info", 2};
inline constexpr LogLevel LogLevel::Warn{"Warn", 3};
inline constexpr LogLevel LogLevel::Error{"Error", 4};
inline constexpr LogLevel LogLevel::Fatal{"Fatal", 5};
inline constexpr LogLevel LogLevel::Off{"Off", 6};

}  // namespace Inkwell

template <>
struct std::hash<Inkwell::LogLevel> {
  std::size_t operator()(const Inkwell::LogLevel& level) const noexcept { return level.GetHashCode(); }
};

// Boxing: the shared instance of the level's ordinal, as an Object of type "Inkwell.LogLevel".
template <>
struct Platform::ValueTraits<Inkwell::LogLevel> {
  static const Platform::TypeInfo& Type();
  static Platform::Value Box(const Inkwell::LogLevel& level) noexcept;
  // InvalidCastException for a value that is not a level.
  static Inkwell::LogLevel Unbox(const Platform::Value& value);
};
