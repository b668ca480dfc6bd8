// Enumerations as the original runtime sees them: a full type name, an underlying integer type,
// named members in declaration order and, for flag sets, combination by bits.
//
// An enum takes part (in Value, the type registry, formatting and parsing) once a declaration
// beside it in its own namespace names its members:
//
//   namespace Inkwell {
//   enum class FilterResult { Neutral, Log, Ignore, LogFinal, IgnoreFinal };
//   PLATFORM_DECLARE_ENUM(FilterResult, "Inkwell.Filters.FilterResult", Neutral, Log, Ignore, LogFinal, IgnoreFinal)
//   enum class Modes : uint8_t { None = 0, A = 1, C = 4 };
//   PLATFORM_DECLARE_FLAGS_ENUM(Modes, "Inkwell.Modes", None, A, C)
//   }
//
// The declaration makes one EnumInfo per enum, on first use (Platform::EnumOf<FilterResult>()).
// Values are handled as 64-bit patterns: the member's value converted to int64_t (signed underlying
// types) or uint64_t, then to uint64_t; Normalize() brings any pattern into that form.
//
// Text (ToString, format "G" or ""): a defined value's name (the first declared of equal values);
// for a flag set with no member of that exact value, the names of a decomposition into members,
// largest value first, written in ascending value order and joined by ", " when the members cover
// every bit, else the number; zero gives the zero member's name or "0". "D" is the decimal number,
// "X" the hexadecimal digits of the underlying width (upper case, two's complement), "F" treats
// any enum as a flag set. Other formats raise FormatException.
//
// Parsing (Parse, TryParse) follows the original: the text is trimmed; blank text is
// ArgumentException "Must specify valid information for parsing in the string."; a text starting
// with a digit, "-" or "+" that reads as a number of the underlying type is that value (defined or
// not; beyond the type's range OverflowException); otherwise it is a comma-separated list of member
// names, each trimmed, OR-ed together, compared ordinally (ignoring case on request); a name that
// is not a member is ArgumentException "Requested value '<text>' was not found.".
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/TypeCode.h"

namespace Platform {

class TypeInfo;

class EnumInfo {
 public:
  struct Member {
    std::string Name;
    uint64_t Bits;
  };

  // Made by the declaration macros. `names` is the stringised member list ("A, B, C").
  template <typename E>
  static EnumInfo Make(std::string_view fullName, std::string_view names, std::span<const E> values, bool flags) {
    using U = std::underlying_type_t<E>;
    std::vector<uint64_t> bits;
    bits.reserve(values.size());
    for (E value : values) {
      const auto raw = static_cast<U>(value);
      bits.push_back(std::is_signed_v<U> ? static_cast<uint64_t>(static_cast<int64_t>(raw))
                                         : static_cast<uint64_t>(raw));
    }
    return EnumInfo(fullName, names, bits, CodeOf<U>(), flags);
  }

  EnumInfo(const EnumInfo&) = delete;
  EnumInfo& operator=(const EnumInfo&) = delete;
  EnumInfo(EnumInfo&&) = default;

  const std::string& FullName() const noexcept { return fullName_; }
  // The part after the last "." (or "+").
  std::string_view Name() const noexcept;
  std::string_view Namespace() const noexcept;
  TypeCode UnderlyingCode() const noexcept { return underlying_; }
  bool IsFlags() const noexcept { return flags_; }
  bool IsSigned() const noexcept;
  std::span<const Member> Members() const noexcept { return members_; }
  // The type's description in the registry (made on first use).
  const TypeInfo& Type() const;

  // The pattern cut to the underlying width and sign- or zero-extended again.
  uint64_t Normalize(uint64_t bits) const noexcept;
  // The name of the first member with exactly that value.
  std::optional<std::string_view> GetName(uint64_t bits) const noexcept;
  bool IsDefined(uint64_t bits) const noexcept { return GetName(bits).has_value(); }

  std::string ToString(uint64_t bits, std::string_view format = {}) const;
  void AppendText(std::string& out, uint64_t bits, std::string_view format = {}) const;

  uint64_t Parse(std::string_view text, bool ignoreCase = false) const;
  [[nodiscard]] bool TryParse(std::string_view text, bool ignoreCase, uint64_t& bits) const noexcept;

 private:
  template <typename U>
  static constexpr TypeCode CodeOf() {
    if constexpr (sizeof(U) == 1) return std::is_signed_v<U> ? TypeCode::SByte : TypeCode::Byte;
    if constexpr (sizeof(U) == 2) return std::is_signed_v<U> ? TypeCode::Int16 : TypeCode::UInt16;
    if constexpr (sizeof(U) == 4) return std::is_signed_v<U> ? TypeCode::Int32 : TypeCode::UInt32;
    return std::is_signed_v<U> ? TypeCode::Int64 : TypeCode::UInt64;
  }
  EnumInfo(std::string_view fullName, std::string_view names, std::span<const uint64_t> bits, TypeCode underlying,
           bool flags);
  enum class ParseResult { Ok, Blank, NotFound, Overflow };
  ParseResult TryParseCore(std::string_view text, bool ignoreCase, uint64_t& bits) const;
  void AppendNumber(std::string& out, uint64_t bits) const;
  bool AppendFlagNames(std::string& out, uint64_t bits) const;

  std::string fullName_;
  TypeCode underlying_;
  bool flags_;
  std::vector<Member> members_;  // declaration order
  std::vector<size_t> ascending_;  // member indexes by ascending unsigned value (stable)
};

// A enum with a declaration: EnumOf<E>() is its EnumInfo.
template <typename E>
concept DeclaredEnum = std::is_enum_v<E> && requires(E* tag) {
  { DescribeEnum(tag) } -> std::same_as<const EnumInfo&>;
};

template <DeclaredEnum E>
const EnumInfo& EnumOf() {
  return DescribeEnum(static_cast<E*>(nullptr));
}

// The 64-bit pattern of an enum value, and back.
template <typename E>
constexpr uint64_t EnumBits(E value) noexcept {
  using U = std::underlying_type_t<E>;
  const auto raw = static_cast<U>(value);
  return std::is_signed_v<U> ? static_cast<uint64_t>(static_cast<int64_t>(raw)) : static_cast<uint64_t>(raw);
}
template <typename E>
constexpr E EnumFromBits(uint64_t bits) noexcept {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(bits));
}

// Parse of a declared enum's text (see above).
template <DeclaredEnum E>
E ParseEnum(std::string_view text, bool ignoreCase = false) {
  return EnumFromBits<E>(EnumOf<E>().Parse(text, ignoreCase));
}
template <DeclaredEnum E>
[[nodiscard]] bool TryParseEnum(std::string_view text, bool ignoreCase, E& result) noexcept {
  uint64_t bits = 0;
  const bool ok = EnumOf<E>().TryParse(text, ignoreCase, bits);
  result = EnumFromBits<E>(bits);
  return ok;
}

}  // namespace Platform

#define PLATFORM_DESCRIBE_ENUM_(Type, FullName, Flags, ...)                                                  \
  [[maybe_unused]] inline const ::Platform::EnumInfo& DescribeEnum(Type*) {                                \
    /* never destroyed: enum texts are read while the process exits */                                   \
    static const auto* const info = [] {                                                                    \
      const auto values = [] {                                                                              \
        using enum Type;                                                                                    \
        return std::array{__VA_ARGS__};                                                                     \
      }();                                                                                                  \
      return new ::Platform::EnumInfo(::Platform::EnumInfo::Make<Type>(                                     \
          FullName, #__VA_ARGS__, std::span<const Type>(values.data(), values.size()), Flags));             \
    }();                                                                                                    \
    return *info;                                                                                           \
  }

// Declares an enum (in the enum's own namespace, after its definition): its full type name and
// every member, in declaration order.
#define PLATFORM_DECLARE_ENUM(Type, FullName, ...) PLATFORM_DESCRIBE_ENUM_(Type, FullName, false, __VA_ARGS__)
// The same for a set of flags.
#define PLATFORM_DECLARE_FLAGS_ENUM(Type, FullName, ...) PLATFORM_DESCRIBE_ENUM_(Type, FullName, true, __VA_ARGS__)
