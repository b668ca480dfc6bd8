// TypeCode: the kind of a boxed value, numbered as the original runtime numbers its type codes.
// Every value without a code of its own (objects, time spans, GUIDs, dates with offset) has Object;
// an enumeration value has the code of its underlying integer.
#pragma once

#include <cstdint>
#include <string_view>

namespace Platform {

enum class TypeCode : uint8_t {
  Empty = 0,
  Object = 1,
  DBNull = 2,
  Boolean = 3,
  Char = 4,
  SByte = 5,
  Byte = 6,
  Int16 = 7,
  UInt16 = 8,
  Int32 = 9,
  UInt32 = 10,
  Int64 = 11,
  UInt64 = 12,
  Single = 13,
  Double = 14,
  Decimal = 15,
  DateTime = 16,
  String = 18,
};

// The full type name of a code's kind: "System.Int32", "System.String"; "System.Object" for Object,
// "System.Empty" for Empty.
std::string_view TypeCodeFullName(TypeCode code) noexcept;

// IsIntegral: SByte to UInt64. IsNumeric: SByte to Decimal.
constexpr bool IsIntegral(TypeCode code) noexcept { return code >= TypeCode::SByte && code <= TypeCode::UInt64; }
constexpr bool IsNumeric(TypeCode code) noexcept { return code >= TypeCode::SByte && code <= TypeCode::Decimal; }

}  // namespace Platform
