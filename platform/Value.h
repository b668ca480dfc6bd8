// Value: a boxed value, the project's stand-in for the original runtime's "object". It holds
// nothing (null), DBNull, a bool, a character (one code point), an integer of any width (each width
// keeps its own type code), a float, a double, a Decimal, a DateTime, text, a TimeSpan, a
// DateTimeOffset, a Guid, an enumeration value, a shared Object (items, collections, dictionaries)
// or an exception (std::exception_ptr). Copies are cheap: objects are shared, never copied.
//
// Type codes (TypeCode.h) follow the original: Empty for null, each number its own code, an
// enumeration value the code of its underlying integer, and Object for time spans, dates with
// offset, GUIDs, objects and exceptions. GetType() names the built-in kinds as the original does
// ("System.Int32", "System.String"); objects answer their registered type.
//
// Equality is the original's for boxed values: the kinds must match (an int32_t 1 and an int64_t 1
// are unequal; an enumeration value is unequal to its number), text is ordinal, NaN equals NaN, a
// Decimal 2.0 equals 2, dates compare by ticks (with offset: by instant), and objects by
// Object::Equals (identity unless the class overrides it). GetHashCode agrees with Equals.
//
// Text: ToString() and ToString(format, culture) give each kind's own text through the formatters
// of Number.h, the date types, TimeSpan and Guid; "True"/"False"; enumerations by name (Enum.h);
// objects through their ToString (formattable objects with the format); exceptions their full text;
// null "". In composite formatting a Value is viewed as its contents (MakeFormatArg below), so
// Format("{0:X}", Value(255)) is "FF"; FormatValues formats a span of values.
//
// Example:
//   std::vector<Platform::Value> args{true, Platform::Value(int64_t{5}), "text"};
//   Platform::FormatValues(Platform::CultureInfo::InvariantCulture(), "{0} {1} {2}", args);  // "True 5 text"
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Decimal.h"
#include "platform/Enum.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/IFormattable.h"
#include "platform/Object.h"
#include "platform/TimeSpan.h"
#include "platform/TypeCode.h"

namespace Platform {

class TypeInfo;

// The one DBNull value.
struct DBNullValue {
  friend constexpr bool operator==(DBNullValue, DBNullValue) noexcept { return true; }
};

// An enumeration value: its enum and its 64-bit pattern (Enum.h).
struct EnumValue {
  const EnumInfo* Info;
  uint64_t Bits;
};

// The conversion between a C++ type and Value: TypeOf.h specialises it for every supported type
// with Type(), Box(const T&) and Unbox(const Value&).
template <typename T, typename Enable = void>
struct ValueTraits {};

class Value final : public IFormattable {
 public:
  // The kinds, in the order of the storage's alternatives.
  enum class Kind : uint8_t {
    Null,
    DBNull,
    Boolean,
    Char,
    SByte,
    Byte,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    Decimal,
    DateTime,
    String,
    TimeSpan,
    DateTimeOffset,
    Guid,
    Enum,
    Object,
    Exception,
  };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}  // NOLINT: boxing is implicit throughout
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() override = default;

  static Value DBNull() noexcept {
    Value value;
    value.storage_ = DBNullValue{};
    return value;
  }
  Value(bool value) noexcept : storage_(value) {}          // NOLINT
  Value(char32_t value) noexcept : storage_(value) {}      // NOLINT
  Value(char16_t value) noexcept : storage_(static_cast<char32_t>(value)) {}  // NOLINT
  Value(char value) = delete;  // a char is a UTF-8 unit: box text or a char32_t instead
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
             !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>)
  Value(T value) noexcept : storage_(Widen(value)) {}  // NOLINT
  Value(float value) noexcept : storage_(value) {}                       // NOLINT
  Value(double value) noexcept : storage_(value) {}                      // NOLINT
  Value(const Decimal& value) noexcept : storage_(value) {}              // NOLINT
  Value(Platform::DateTime value) noexcept : storage_(value) {}          // NOLINT
  Value(std::string value) noexcept : storage_(std::move(value)) {}      // NOLINT
  Value(std::string_view value) : storage_(std::string(value)) {}        // NOLINT
  Value(const char* value) {                                             // NOLINT: null stays null
    if (value != nullptr) storage_ = std::string(value);
  }
  Value(char* value) : Value(static_cast<const char*>(value)) {}         // NOLINT
  Value(Platform::TimeSpan value) noexcept : storage_(value) {}          // NOLINT
  Value(const Platform::DateTimeOffset& value) noexcept : storage_(value) {}  // NOLINT
  Value(const Platform::Guid& value) noexcept : storage_(value) {}       // NOLINT
  template <DeclaredEnum E>
  Value(E value) noexcept : storage_(EnumValue{&EnumOf<E>(), EnumBits(value)}) {}  // NOLINT
  // An enumeration value from its enum and pattern (normalised to the underlying width).
  static Value FromEnum(const EnumInfo& info, uint64_t bits) noexcept {
    Value value;
    value.storage_ = EnumValue{&info, info.Normalize(bits)};
    return value;
  }
  // A shared object (null stays null).
  template <typename C>
    requires std::derived_from<C, Platform::Object>
  Value(std::shared_ptr<C> object) noexcept  // NOLINT
      : storage_(ObjectStorage(std::shared_ptr<Platform::Object>(std::move(object)))) {}
  // An exception (null stays null).
  Value(std::exception_ptr error) noexcept  // NOLINT
      : storage_(error ? Storage(std::in_place_type<std::exception_ptr>, std::move(error)) : Storage()) {}
  // Any type with ValueTraits (TypeOf.h): collections, optionals, encodings, cultures, ...
  template <typename T>
  static Value From(const T& value) {
    return ValueTraits<std::remove_cvref_t<T>>::Box(value);
  }
  template <typename T>
  Value(T*) = delete;  // raw pointers would turn into bool

  Kind GetKind() const noexcept { return static_cast<Kind>(storage_.index()); }
  bool IsNull() const noexcept { return storage_.index() == 0; }
  TypeCode Code() const noexcept;
  // The type of the value (nullptr for null): built-in kinds as the original names them, an
  // enumeration its enum's type, an object its GetType(), an exception its kind's type.
  const TypeInfo* GetType() const;
  // For "same object" tests: the object's (or exception's) address; nullptr for other kinds.
  const void* Identity() const noexcept;
  // Numbers, Decimal, dates, TimeSpan, Guid, enumerations and IFormattable objects.
  bool IsFormattable() const noexcept;

  // The stored value when it is of exactly that alternative (bool, char32_t, every integer width,
  // float, double, Decimal, DateTime, std::string, TimeSpan, DateTimeOffset, Guid, EnumValue,
  // std::shared_ptr<Object>, std::exception_ptr, DBNullValue); nullptr otherwise.
  template <typename T>
  const T* TryGet() const noexcept {
    return std::get_if<T>(&storage_);
  }
  // The object (null when the value is not an object).
  const std::shared_ptr<Platform::Object>& AsObject() const noexcept;
  // The object as C (null when the value is no object of that class).
  template <typename C>
  std::shared_ptr<C> AsObjectOf() const noexcept {
    return std::dynamic_pointer_cast<C>(AsObject());
  }
  // The enum of an enumeration value, else nullptr.
  const EnumInfo* GetEnumInfo() const noexcept;
  // Integer and enumeration values as a 64-bit pattern: signed kinds sign-extended. False for
  // other kinds.
  bool TryGetIntegerBits(uint64_t& bits, bool& isSigned) const noexcept;

  // Unboxing to T (TypeOf.h): InvalidCastException when the value is not of T's kind.
  template <typename T>
  T As() const {
    return ValueTraits<std::remove_cvref_t<T>>::Unbox(*this);
  }

  bool Equals(const Value& other) const noexcept;
  std::size_t GetHashCode() const noexcept;
  // The original's CompareTo between two values of the same kind (enumerations of the same enum):
  // negative, zero or positive; nullopt for different kinds, null, and objects without an ordering.
  // Text is ordinal; NaN sorts first.
  std::optional<int> CompareTo(const Value& other) const;
  friend bool operator==(const Value& left, const Value& right) noexcept { return left.Equals(right); }

  // Text under the current culture with the general format.
  std::string ToString() const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const override;
  void AppendTo(std::string& out, std::string_view format, const CultureInfo& culture) const;
  // The view composite formatting uses: the contained number, text, date, exception, ... (valid while
  // this value lives).
  FormatArg ToFormatArg() const noexcept;

 private:
  using Storage = std::variant<std::monostate, DBNullValue, bool, char32_t, int8_t, uint8_t, int16_t, uint16_t,
                               int32_t, uint32_t, int64_t, uint64_t, float, double, Decimal, Platform::DateTime,
                               std::string, Platform::TimeSpan, Platform::DateTimeOffset, Platform::Guid, EnumValue,
                               std::shared_ptr<Platform::Object>, std::exception_ptr>;

  static Storage ObjectStorage(std::shared_ptr<Platform::Object> object) noexcept {
    if (!object) return Storage();
    return Storage(std::in_place_type<std::shared_ptr<Platform::Object>>, std::move(object));
  }
  template <typename T>
  static auto Widen(T value) noexcept {
    if constexpr (sizeof(T) == 1) {
      return static_cast<std::conditional_t<std::is_signed_v<T>, int8_t, uint8_t>>(value);
    } else if constexpr (sizeof(T) == 2) {
      return static_cast<std::conditional_t<std::is_signed_v<T>, int16_t, uint16_t>>(value);
    } else if constexpr (sizeof(T) == 4) {
      return static_cast<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>(value);
    } else {
      return static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(value);
    }
  }

  Storage storage_;
};

// Hash and equality functors for containers keyed by values.
struct ValueHash {
  std::size_t operator()(const Value& value) const noexcept { return value.GetHashCode(); }
};
struct ValueEqual {
  bool operator()(const Value& left, const Value& right) const noexcept { return left.Equals(right); }
};

// Composite formatting sees a Value as its contents (found by argument-dependent lookup, so it
// takes precedence over the IFormattable view).
inline FormatArg MakeFormatArg(const Value& value) noexcept { return value.ToFormatArg(); }

// Composite formatting over boxed arguments (Format.h's rules).
void AppendFormatValues(std::string& out, const FormatProvider& provider, std::string_view format,
                        std::span<const Value> args);
void AppendFormatValues(std::string& out, const CultureInfo& culture, std::string_view format,
                        std::span<const Value> args);
std::string FormatValues(const FormatProvider& provider, std::string_view format, std::span<const Value> args);
std::string FormatValues(const CultureInfo& culture, std::string_view format, std::span<const Value> args);

}  // namespace Platform
