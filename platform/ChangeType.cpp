/*
 * Converts a Value to a TypeCode or to a described type, raising InvalidCast, Overflow or Format
 * exceptions with fixed wordings. The code overload dispatches on the target to helpers. These
 * first reject null, DBNull and kinds that cannot be converted, then try the value's integer bits,
 * then switch on its kind, with range-checked narrowing for integers. The type overload tries
 * identity, the null rules, assignability, nullable element types, enumerations and the types'
 * conversion hooks in that order. For scalar types it then falls back to the code overload.
 */
#include "platform/ChangeType.h"

#include <cmath>
#include <limits>

#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"
#include "platform/Wordings.h"
#include "platform/internal/NumberParsing.h"

namespace Platform {

// Gives each code the type name used in InvalidCast messages; the return after the switch covers
// values outside the enumerators.
std::string_view TypeCodeFullName(TypeCode code) noexcept {
  switch (code) {
    case TypeCode::Empty:
      return "System.Empty";
    case TypeCode::Object:
      return "System.Object";
    case TypeCode::DBNull:
      return "System.DBNull";
    case TypeCode::Boolean:
      return "System.Boolean";
    case TypeCode::Char:
      return "System.Char";
    case TypeCode::SByte:
      return "System.SByte";
    case TypeCode::Byte:
      return "System.Byte";
    case TypeCode::Int16:
      return "System.Int16";
    case TypeCode::UInt16:
      return "System.UInt16";
    case TypeCode::Int32:
      return "System.Int32";
    case TypeCode::UInt32:
      return "System.UInt32";
    case TypeCode::Int64:
      return "System.Int64";
    case TypeCode::UInt64:
      return "System.UInt64";
    case TypeCode::Single:
      return "System.Single";
    case TypeCode::Double:
      return "System.Double";
    case TypeCode::Decimal:
      return "System.Decimal";
    case TypeCode::DateTime:
      return "System.DateTime";
    case TypeCode::String:
      return "System.String";
  }
  return "System.Object";
}

namespace {

using Kind = Value::Kind;

// Names both sides, e.g. a bool to DateTime gives 'System.Boolean' to 'System.DateTime'; a value
// with no type info gives an empty source name.
[[noreturn]] void ThrowInvalidCast(const Value& value, TypeCode target) {
  const TypeInfo* source = value.GetType();
  throw InvalidCastException(Format(CultureInfo::InvariantCulture(), Wordings::InvalidCastFromTo,
                                    source ? source->FullName() : std::string(), TypeCodeFullName(target)));
}

// An integer pattern (sign-extended when isSigned) as T, range-checked.
template <typename T>
T FromBits(uint64_t bits, bool isSigned) {
  // Signed patterns are read back as int64, so -1 (all bits set) is compared as -1, not as 2^64-1,
  // and any negative value overflows an unsigned target.
  if (isSigned) {
    const auto value = static_cast<int64_t>(bits);
    if constexpr (std::is_signed_v<T>) {
      if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        throw OverflowException(Internal::OverflowText<T>());
      }
    } else {
      if (value < 0 || static_cast<uint64_t>(value) > std::numeric_limits<T>::max()) {
        throw OverflowException(Internal::OverflowText<T>());
      }
    }
    return static_cast<T>(value);
  }
  // An unsigned source can only fail the upper bound, e.g. a uint64 of 2^63 to Int64.
  if (bits > static_cast<uint64_t>(std::numeric_limits<T>::max())) throw OverflowException(Internal::OverflowText<T>());
  return static_cast<T>(bits);
}

// A floating value rounded half to even, range-checked.
template <typename T>
T FromFloating(double value) {
  // Under the default rounding mode, ties round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
  const double rounded = std::nearbyint(value);
  // The exact bounds: [min, max + 1) as doubles (max + 1 is a power of two).
  constexpr double upper = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
  constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
  // Halving max before adding one keeps the sum inside T. For Int32, 2147483647/2+1 is 1073741824,
  // and doubled that is exactly 2147483648.0. So 2147483647.5 rounds to 2147483648 and fails the
  // strict upper test. NaN fails both comparisons and overflows too.
  if (!(rounded >= lower && rounded < upper)) throw OverflowException(Internal::OverflowText<T>());
  return static_cast<T>(rounded);
}

template <typename T>
T FromDecimal(const Decimal& value) {
  // Rounded to a whole number first (2.5 gives 2, 3.5 gives 4), then narrowed through FromBits.
  const Decimal rounded = value.RoundToInteger();
  if constexpr (std::is_signed_v<T>) {
    int64_t whole = 0;
    // A value too large even for 64 bits overflows with the target's wording, not Int64's.
    if (!rounded.TryGetInt64(whole)) throw OverflowException(Internal::OverflowText<T>());
    return FromBits<T>(static_cast<uint64_t>(whole), true);
  } else {
    uint64_t whole = 0;
    if (!rounded.TryGetUInt64(whole)) throw OverflowException(Internal::OverflowText<T>());
    return FromBits<T>(whole, false);
  }
}

// Checks common to every convertible target; nullptr when the value may be converted.
void CheckConvertible(const Value& value, TypeCode target) {
  // Runs before any target rule, so DBNull to Int32 gets the DBNull wording rather than a from-to
  // message. TimeSpan, DateTimeOffset, Guid, objects and exceptions all get the not-convertible
  // wording.
  switch (value.GetKind()) {
    case Kind::Null:
      throw InvalidCastException(Wordings::InvalidCastNullToValueType);
    case Kind::DBNull:
      throw InvalidCastException(Wordings::InvalidCastFromDBNull);
    case Kind::TimeSpan:
    case Kind::DateTimeOffset:
    case Kind::Guid:
    case Kind::Object:
    case Kind::Exception:
      throw InvalidCastException(Wordings::InvalidCastNotConvertible);
    default:
      break;
  }
  (void)target;
}

template <typename T>
T ToInteger(const Value& value, TypeCode target, const CultureInfo& culture) {
  CheckConvertible(value, target);
  uint64_t bits = 0;
  bool isSigned = false;
  // Integer kinds, enumeration values included, yield their bits here and are only range-checked.
  if (value.TryGetIntegerBits(bits, isSigned)) return FromBits<T>(bits, isSigned);
  switch (value.GetKind()) {
    case Kind::Boolean:
      // 0 and 1 fit every integer target, so no range check is needed.
      return *value.TryGet<bool>() ? 1 : 0;
    case Kind::Char:
      // A char is taken as its unsigned code point: U'A' becomes 65, and any code point above 127
      // overflows SByte.
      return FromBits<T>(*value.TryGet<char32_t>(), false);
    case Kind::Single:
      return FromFloating<T>(*value.TryGet<float>());
    case Kind::Double:
      return FromFloating<T>(*value.TryGet<double>());
    case Kind::Decimal:
      return FromDecimal<T>(*value.TryGet<Decimal>());
    case Kind::String:
      // The parser applies the culture and the range, e.g. "99999" overflows Int16.
      return ParseNumber<T>(*value.TryGet<std::string>(), culture);
    default:
      ThrowInvalidCast(value, target);
  }
}

template <typename F>
F ToFloating(const Value& value, TypeCode target, const CultureInfo& culture) {
  CheckConvertible(value, target);
  uint64_t bits = 0;
  bool isSigned = false;
  if (value.TryGetIntegerBits(bits, isSigned)) {
    return isSigned ? static_cast<F>(static_cast<int64_t>(bits)) : static_cast<F>(bits);
  }
  switch (value.GetKind()) {
    case Kind::Boolean:
      return *value.TryGet<bool>() ? F(1) : F(0);
    case Kind::Single:
      return static_cast<F>(*value.TryGet<float>());
    case Kind::Double:
      return static_cast<F>(*value.TryGet<double>());
    case Kind::Decimal:
      // Decimal goes through double even for a float target.
      return static_cast<F>(value.TryGet<Decimal>()->ToDouble());
    case Kind::String:
      return ParseNumber<F>(*value.TryGet<std::string>(), culture);
    default:
      // Char and DateTime have no floating conversion; U'x' to Double throws here.
      ThrowInvalidCast(value, target);
  }
}

Decimal ToDecimal(const Value& value, const CultureInfo& culture) {
  CheckConvertible(value, TypeCode::Decimal);
  uint64_t bits = 0;
  bool isSigned = false;
  if (value.TryGetIntegerBits(bits, isSigned)) {
    return isSigned ? Decimal(static_cast<int64_t>(bits)) : Decimal(bits);
  }
  switch (value.GetKind()) {
    case Kind::Boolean:
      return Decimal(*value.TryGet<bool>() ? 1 : 0);
    case Kind::Single:
      return Decimal::FromSingle(*value.TryGet<float>());
    case Kind::Double:
      // The tests expect 0.1 to become Decimal 0.1 and 1e30 to overflow.
      return Decimal::FromDouble(*value.TryGet<double>());
    case Kind::Decimal:
      return *value.TryGet<Decimal>();
    case Kind::String:
      return Decimal::Parse(*value.TryGet<std::string>(), culture);
    default:
      ThrowInvalidCast(value, TypeCode::Decimal);
  }
}

bool ToBoolean(const Value& value) {
  CheckConvertible(value, TypeCode::Boolean);
  uint64_t bits = 0;
  bool isSigned = false;
  // Any non-zero integer is true, e.g. -7.
  if (value.TryGetIntegerBits(bits, isSigned)) return bits != 0;
  switch (value.GetKind()) {
    case Kind::Boolean:
      return *value.TryGet<bool>();
    case Kind::Single:
      return *value.TryGet<float>() != 0;
    case Kind::Double:
      // NaN compares unequal to 0, so it converts to true.
      return *value.TryGet<double>() != 0;
    case Kind::Decimal:
      return !value.TryGet<Decimal>()->IsZero();
    case Kind::String: {
      const std::string& text = *value.TryGet<std::string>();
      // The original trims white space and NUL characters.
      std::string_view trimmed = Trim(text);
      while (!trimmed.empty() && trimmed.back() == '\0') trimmed = Trim(trimmed.substr(0, trimmed.size() - 1));
      while (!trimmed.empty() && trimmed.front() == '\0') trimmed = Trim(trimmed.substr(1));
      // Each NUL stripped from either end is followed by another trim, so mixed runs of white
      // space and NULs go. " tRUe " thus becomes "tRUe" and matches ignoring case. The error
      // message quotes the untrimmed text.
      if (EqualsOrdinalIgnoreCase(trimmed, "True")) return true;
      if (EqualsOrdinalIgnoreCase(trimmed, "False")) return false;
      throw FormatException(Format(CultureInfo::InvariantCulture(), Wordings::BooleanBadFormat, text));
    }
    default:
      ThrowInvalidCast(value, TypeCode::Boolean);
  }
}

char32_t ToChar(const Value& value) {
  CheckConvertible(value, TypeCode::Char);
  uint64_t bits = 0;
  bool isSigned = false;
  if (value.TryGetIntegerBits(bits, isSigned)) {
    // Negative values and values above 0x10FFFF overflow with the character wording.
    if ((isSigned && static_cast<int64_t>(bits) < 0) || bits > 0x10FFFF) throw OverflowException(Wordings::CharOverflow);
    return static_cast<char32_t>(bits);
  }
  switch (value.GetKind()) {
    case Kind::Char:
      return *value.TryGet<char32_t>();
    case Kind::String: {
      const std::string& text = *value.TryGet<std::string>();
      char32_t result = 0;
      int count = 0;
      // Counts code points, not bytes: the four-byte U+1F600 is one, "ab" two, "" zero; an invalid
      // sequence counts as one replacement character.
      for (Utf8CodePoint c : CodePoints(text)) {
        result = c.valid ? c.value : ReplacementCharacter;
        ++count;
      }
      if (count != 1) throw FormatException(Wordings::CharBadLength);
      return result;
    }
    default:
      ThrowInvalidCast(value, TypeCode::Char);
  }
}

DateTime ToDateTime(const Value& value, const CultureInfo& culture) {
  CheckConvertible(value, TypeCode::DateTime);
  // A DateTime passes through; text is parsed under the culture, e.g. "31.01.2024" under German;
  // any other kind throws.
  if (const DateTime* date = value.TryGet<DateTime>()) return *date;
  if (const std::string* text = value.TryGet<std::string>()) return DateTime::Parse(*text, culture);
  ThrowInvalidCast(value, TypeCode::DateTime);
}

}  // namespace

Value ChangeType(const Value& value, TypeCode target, const CultureInfo& culture) {
  // Object keeps any value, null included; DBNull as a target always throws. String keeps null but
  // formats anything else under the culture with an empty format, which turns DBNull into "".
  switch (target) {
    case TypeCode::Object:
      return value;
    case TypeCode::Empty:
      if (value.IsNull()) return value;
      throw InvalidCastException(Wordings::InvalidCastToEmpty);
    case TypeCode::DBNull:
      throw InvalidCastException(Wordings::InvalidCastToDBNull);
    case TypeCode::String:
      if (value.IsNull()) return value;
      return Value(value.ToString({}, culture));
    case TypeCode::Boolean:
      return Value(ToBoolean(value));
    case TypeCode::Char:
      return Value(ToChar(value));
    case TypeCode::SByte:
      return Value(ToInteger<int8_t>(value, target, culture));
    case TypeCode::Byte:
      return Value(ToInteger<uint8_t>(value, target, culture));
    case TypeCode::Int16:
      return Value(ToInteger<int16_t>(value, target, culture));
    case TypeCode::UInt16:
      return Value(ToInteger<uint16_t>(value, target, culture));
    case TypeCode::Int32:
      return Value(ToInteger<int32_t>(value, target, culture));
    case TypeCode::UInt32:
      return Value(ToInteger<uint32_t>(value, target, culture));
    case TypeCode::Int64:
      return Value(ToInteger<int64_t>(value, target, culture));
    case TypeCode::UInt64:
      return Value(ToInteger<uint64_t>(value, target, culture));
    case TypeCode::Single:
      return Value(ToFloating<float>(value, target, culture));
    case TypeCode::Double:
      return Value(ToFloating<double>(value, target, culture));
    case TypeCode::Decimal:
      return Value(ToDecimal(value, culture));
    case TypeCode::DateTime:
      return Value(ToDateTime(value, culture));
  }
  throw InvalidCastException();
}

Value ChangeType(const Value& value, TypeCode target, const FormatProvider& provider) {
  return ChangeType(value, target, provider.Culture());
}

Value ChangeType(const Value& value, const TypeInfo& target, const CultureInfo& culture) {
  // Any value, null included, passes unchanged to Object.
  if (&target == &TypeOf<Object>()) return value;
  if (value.IsNull()) {
    // Null stays null except for non-nullable value types: int throws while optional<int> and
    // string return null.
    if (target.IsValueType() && !target.IsNullable()) throw InvalidCastException(Wordings::InvalidCastNullToValueType);
    return value;
  }
  const TypeInfo* source = value.GetType();
  if (source != nullptr && source->IsAssignableTo(target)) return value;
  // A nullable retries with its element type: " 5 " to optional<int> ends in the Int32 code rule
  // and yields 5.
  if (target.IsNullable() && target.ElementType() != nullptr) return ChangeType(value, *target.ElementType(), culture);
  if (const EnumInfo* info = target.Enum()) {
    // Text goes through EnumInfo::Parse, so "warn" for a member named Warn raises
    // ArgumentException. Integers are passed as the pattern, so 4 gives the member whose value is
    // 4.
    if (const std::string* text = value.TryGet<std::string>()) return Value::FromEnum(*info, info->Parse(*text));
    uint64_t bits = 0;
    bool isSigned = false;
    if (value.TryGetIntegerBits(bits, isSigned)) return Value::FromEnum(*info, bits);
  }
  // Hooks are asked in this order: the target's FromText for text, its FromValue, then the
  // source's ToValue. The first that returns a value wins; empty results fall through.
  const TypeConversions& conversions = target.Conversions();
  if (conversions.FromText) {
    if (const std::string* text = value.TryGet<std::string>()) {
      if (auto converted = conversions.FromText(*text, culture)) return *converted;
    }
  }
  if (conversions.FromValue) {
    if (auto converted = conversions.FromValue(value, culture)) return *converted;
  }
  if (source != nullptr && source->Conversions().ToValue) {
    if (auto converted = source->Conversions().ToValue(value, target, culture)) return *converted;
  }
  // Scalar targets with a code of their own, such as string, fall back to the code rules, so 5 to
  // string gives "5".
  if (target.Category() == TypeCategory::Scalar && target.Code() != TypeCode::Object) {
    return ChangeType(value, target.Code(), culture);
  }
  if (value.Code() == TypeCode::Object) throw InvalidCastException(Wordings::InvalidCastNotConvertible);
  throw InvalidCastException(Format(CultureInfo::InvariantCulture(), Wordings::InvalidCastFromTo,
                                    source ? source->FullName() : std::string(), target.FullName()));
}

Value ChangeType(const Value& value, const TypeInfo& target, const FormatProvider& provider) {
  return ChangeType(value, target, provider.Culture());
}

}  // namespace Platform
