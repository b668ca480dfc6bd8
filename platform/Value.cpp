/*
 * Implements Value's type queries, equality, hashing, ordering and text over its std::variant
 * storage, plus composite formatting of spans of Values. Most methods dispatch with std::visit,
 * either through a generic lambda with if constexpr per alternative or through an Overloaded set
 * of lambdas. Equals and CompareTo first require both operands to hold the same alternative.
 * GetHashCode follows Equals case by case. Text goes through ToFormatArg, except for enumerations
 * and objects, which AppendTo writes itself.
 */
#include "platform/Value.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"

namespace Platform {

namespace {

// Merges several lambdas into one callable, so std::visit picks the lambda whose parameter fits
// the alternative; the deduction guide lets Overloaded{...} be written without template arguments.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Builds a three-way result from operator< alone, so any stored type with < works, bool and the
// date types included.
template <typename T>
int Order(const T& left, const T& right) {
  return left < right ? -1 : (right < left ? 1 : 0);
}

// The original's float ordering: NaN first (and equal to itself).
template <typename F>
int FloatOrder(F left, F right) {
  if (left < right) return -1;
  if (left > right) return 1;
  if (left == right) return 0;
  // Reached only when <, > and == all fail, so at least one operand is NaN: FloatOrder(NaN, 1.0)
  // gives -1, FloatOrder(1.0, NaN) gives 1 and two NaNs give 0, so NaN sorts before every number.
  if (std::isnan(left)) return std::isnan(right) ? 0 : -1;
  return 1;
}

template <typename F>
std::size_t FloatHash(F value) {
  if (value == 0 || std::isnan(value)) return 0;  // 0.0 and -0.0 are equal; every NaN is equal
  return std::hash<F>()(value);
}

}  // namespace

// An enumeration reports its underlying integer's code, so an enum over int16_t gives Int16; kinds
// without a code of their own fall through to Object.
TypeCode Value::Code() const noexcept {
  switch (GetKind()) {
    case Kind::Null:
      return TypeCode::Empty;
    case Kind::DBNull:
      return TypeCode::DBNull;
    case Kind::Boolean:
      return TypeCode::Boolean;
    case Kind::Char:
      return TypeCode::Char;
    case Kind::SByte:
      return TypeCode::SByte;
    case Kind::Byte:
      return TypeCode::Byte;
    case Kind::Int16:
      return TypeCode::Int16;
    case Kind::UInt16:
      return TypeCode::UInt16;
    case Kind::Int32:
      return TypeCode::Int32;
    case Kind::UInt32:
      return TypeCode::UInt32;
    case Kind::Int64:
      return TypeCode::Int64;
    case Kind::UInt64:
      return TypeCode::UInt64;
    case Kind::Single:
      return TypeCode::Single;
    case Kind::Double:
      return TypeCode::Double;
    case Kind::Decimal:
      return TypeCode::Decimal;
    case Kind::DateTime:
      return TypeCode::DateTime;
    case Kind::String:
      return TypeCode::String;
    case Kind::Enum:
      return std::get<EnumValue>(storage_).Info->UnderlyingCode();
    case Kind::TimeSpan:
    case Kind::DateTimeOffset:
    case Kind::Guid:
    case Kind::Object:
    case Kind::Exception:
      break;
  }
  return TypeCode::Object;
}

const TypeInfo* Value::GetType() const {
  return std::visit(
      Overloaded{
          [](const std::monostate&) -> const TypeInfo* { return nullptr; },
          [](const EnumValue& value) -> const TypeInfo* { return &value.Info->Type(); },
          [](const std::shared_ptr<Object>& object) -> const TypeInfo* { return &object->GetType(); },
          [](const std::exception_ptr& error) -> const TypeInfo* {
            // Platform exceptions report their own type; any other exception is rethrown only to
            // classify it, std::bad_alloc as OutOfMemoryException and anything else as the generic
            // Exception.
            if (const Exception* ours = AsPlatformException(error)) return &ours->GetType();
            try {
              std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
              return &TypeOf<OutOfMemoryException>();
            } catch (...) {
              return &TypeOf<Exception>();
            }
          },
          [](const auto& value) -> const TypeInfo* {
            // Every remaining built-in alternative is named by TypeOf of its stored C++ type, for
            // example int32_t.
            return &TypeOf<std::remove_cvref_t<decltype(value)>>();
          },
      },
      storage_);
}

const void* Value::Identity() const noexcept {
  if (const auto* object = std::get_if<std::shared_ptr<Object>>(&storage_)) return object->get();
  // The exception is rethrown so the catch can bind a reference, whose address serves as the
  // identity; exceptions not derived from std::exception give nullptr.
  if (const auto* error = std::get_if<std::exception_ptr>(&storage_)) {
    try {
      std::rethrow_exception(*error);
    } catch (const std::exception& e) {
      return &e;
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

bool Value::IsFormattable() const noexcept {
  switch (GetKind()) {
    case Kind::SByte:
    case Kind::Byte:
    case Kind::Int16:
    case Kind::UInt16:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Single:
    case Kind::Double:
    case Kind::Decimal:
    case Kind::DateTime:
    case Kind::TimeSpan:
    case Kind::DateTimeOffset:
    case Kind::Guid:
    case Kind::Enum:
      return true;
    case Kind::Object:
      // An object is formattable only when its dynamic type implements IFormattable.
      return dynamic_cast<const IFormattable*>(std::get<std::shared_ptr<Object>>(storage_).get()) != nullptr;
    default:
      return false;
  }
}

const std::shared_ptr<Object>& Value::AsObject() const noexcept {
  static const auto* const none = new std::shared_ptr<Object>();  // never destroyed: read while the process exits
  const auto* object = std::get_if<std::shared_ptr<Object>>(&storage_);
  return object ? *object : *none;
}

const EnumInfo* Value::GetEnumInfo() const noexcept {
  const auto* value = std::get_if<EnumValue>(&storage_);
  return value ? value->Info : nullptr;
}

bool Value::TryGetIntegerBits(uint64_t& bits, bool& isSigned) const noexcept {
  return std::visit(Overloaded{
                        [&](const EnumValue& value) {
                          bits = value.Bits;
                          isSigned = value.Info->IsSigned();
                          return true;
                        },
                        [&](const auto& value) {
                          using T = std::remove_cvref_t<decltype(value)>;
                          // bool and char32_t count as integral in C++ but are not integer kinds
                          // here. Signed values pass through int64_t to sign-extend: an int8_t -1
                          // gives 0xFFFFFFFFFFFFFFFF with isSigned true, while a uint8_t 255 gives
                          // 255.
                          if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                        !std::is_same_v<T, char32_t>) {
                            isSigned = std::is_signed_v<T>;
                            bits = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(value))
                                            : static_cast<uint64_t>(value);
                            return true;
                          } else {
                            return false;
                          }
                        },
                    },
                    storage_);
}

bool Value::Equals(const Value& other) const noexcept {
  // Different alternatives are never equal; this check also guarantees that the get_if below finds
  // the same alternative and is never null.
  if (storage_.index() != other.storage_.index()) return false;
  return std::visit(
      [&](const auto& left) -> bool {
        using T = std::remove_cvref_t<decltype(left)>;
        const T& right = *std::get_if<T>(&other.storage_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_floating_point_v<T>) {
          // == already makes 0.0 equal to -0.0; the isnan test adds NaN equal to NaN.
          return left == right || (std::isnan(left) && std::isnan(right));
        } else if constexpr (std::is_same_v<T, EnumValue>) {
          return left.Info == right.Info && left.Bits == right.Bits;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          // The constructors store a null object as null, so both pointers are non-null here; the
          // same pointer short-circuits before Object::Equals.
          return left == right || left->Equals(*right);
        } else {
          return left == right;
        }
      },
      storage_);
}

std::size_t Value::GetHashCode() const noexcept {
  // Multiplying by the alternative index mixes the kind into the hash, so an int32_t 5 and an
  // int64_t 5, which are unequal, hash from different inputs.
  const std::size_t kind = storage_.index() * 0x9e3779b97f4a7c15ULL;
  return kind ^ std::visit(
                    [&](const auto& value) -> std::size_t {
                      using T = std::remove_cvref_t<decltype(value)>;
                      // Each branch hashes what Equals compares: floats through FloatHash,
                      // enumerations by pattern and enum, objects by their own GetHashCode,
                      // exceptions by Identity, and DateTimeOffset by UTC ticks, so that equal
                      // instants hash alike.
                      if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, DBNullValue>) {
                        return 0;
                      } else if constexpr (std::is_floating_point_v<T>) {
                        return FloatHash(value);
                      } else if constexpr (std::is_same_v<T, EnumValue>) {
                        return std::hash<uint64_t>()(value.Bits) ^ std::hash<const void*>()(value.Info);
                      } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
                        return value->GetHashCode();
                      } else if constexpr (std::is_same_v<T, std::exception_ptr>) {
                        return std::hash<const void*>()(Identity());
                      } else if constexpr (std::is_same_v<T, Platform::DateTime>) {
                        return std::hash<int64_t>()(value.Ticks());
                      } else if constexpr (std::is_same_v<T, Platform::DateTimeOffset>) {
                        return std::hash<int64_t>()(value.UtcTicks());
                      } else if constexpr (std::is_same_v<T, Platform::TimeSpan>) {
                        return std::hash<int64_t>()(value.Ticks());
                      } else {
                        return std::hash<T>()(value);
                      }
                    },
                    storage_);
}

std::optional<int> Value::CompareTo(const Value& other) const {
  // Values of different kinds have no order; null and exceptions have none either, while DBNull
  // compares equal to DBNull.
  if (storage_.index() != other.storage_.index()) return std::nullopt;
  return std::visit(
      [&](const auto& left) -> std::optional<int> {
        using T = std::remove_cvref_t<decltype(left)>;
        const T& right = *std::get_if<T>(&other.storage_);
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::exception_ptr>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, DBNullValue>) {
          return 0;
        } else if constexpr (std::is_floating_point_v<T>) {
          return FloatOrder(left, right);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // CompareOrdinal's result is clamped to -1, 0 or 1.
          const int order = CompareOrdinal(left, right);
          return order < 0 ? -1 : (order > 0 ? 1 : 0);
        } else if constexpr (std::is_same_v<T, Decimal>) {
          return Decimal::Compare(left, right);
        } else if constexpr (std::is_same_v<T, EnumValue>) {
          if (left.Info != right.Info) return std::nullopt;
          // Signed enums read the pattern as int64_t, so the bits 0xFFFFFFFFFFFFFFFF (-1) sort
          // before 0; read unsigned, they would sort last.
          return left.Info->IsSigned() ? Order(static_cast<int64_t>(left.Bits), static_cast<int64_t>(right.Bits))
                                       : Order(left.Bits, right.Bits);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          // The same object compares as 0 without calling Object::CompareTo, which may itself give
          // nullopt.
          if (left == right) return 0;
          return left->CompareTo(*right);
        } else {
          return Order(left, right);
        }
      },
      storage_);
}

FormatArg Value::ToFormatArg() const noexcept {
  return std::visit(
      [&](const auto& value) -> FormatArg {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, DBNullValue>) {
          return FormatArg::Absent();
        } else if constexpr (std::is_same_v<T, EnumValue>) {
          // Enumerations, and objects that are not IFormattable, are passed as this Value itself,
          // whose ToString writes them through AppendTo; formattable objects are passed directly.
          return FormatArg::Of(static_cast<const IFormattable&>(*this));
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          if (const auto* formattable = dynamic_cast<const IFormattable*>(value.get())) {
            return FormatArg::Of(*formattable);
          }
          return FormatArg::Of(static_cast<const IFormattable&>(*this));
        } else if constexpr (std::is_same_v<T, Decimal>) {
          // The Decimal is passed as an IFormattable reference into storage_, so the view is valid
          // only while this Value lives.
          return FormatArg::Of(static_cast<const IFormattable&>(value));
        } else {
          return MakeFormatArg(value);
        }
      },
      storage_);
}

void Value::AppendTo(std::string& out, std::string_view format, const CultureInfo& culture) const {
  // Enumerations and objects are written here because ToFormatArg hands them back as this Value:
  // enumerations are written through their EnumInfo, and objects through the IFormattable ToString
  // with format and culture when they implement it, otherwise through plain ToString.
  if (const auto* value = std::get_if<EnumValue>(&storage_)) {
    value->Info->AppendText(out, value->Bits, format);
    return;
  }
  if (const auto* object = std::get_if<std::shared_ptr<Object>>(&storage_)) {
    if (const auto* formattable = dynamic_cast<const IFormattable*>(object->get())) {
      out += formattable->ToString(format, culture);
    } else {
      out += (*object)->ToString();
    }
    return;
  }
  AppendFormatArg(out, culture, ToFormatArg(), format);
}

std::string Value::ToString(std::string_view format, const CultureInfo& culture) const {
  std::string out;
  AppendTo(out, format, culture);
  return out;
}

// Uses an empty format and the current culture.
std::string Value::ToString() const { return ToString({}, CultureInfo::CurrentCulture()); }

namespace {

template <typename Provider>
void AppendValues(std::string& out, const Provider& provider, std::string_view format, std::span<const Value> args) {
  // Up to kInline arguments use a stack array and more use a vector: 3 arguments stay inline,
  // while 10 allocate 10 views. The views point into args, which must outlive the AppendFormatArgs
  // call.
  constexpr std::size_t kInline = 8;
  FormatArg inlineViews[kInline];
  std::vector<FormatArg> moreViews;
  FormatArg* views = inlineViews;
  if (args.size() > kInline) {
    moreViews.resize(args.size());
    views = moreViews.data();
  }
  for (std::size_t i = 0; i < args.size(); ++i) views[i] = args[i].ToFormatArg();
  AppendFormatArgs(out, provider, format, std::span<const FormatArg>(views, args.size()));
}

}  // namespace

void AppendFormatValues(std::string& out, const FormatProvider& provider, std::string_view format,
                        std::span<const Value> args) {
  AppendValues(out, provider, format, args);
}

void AppendFormatValues(std::string& out, const CultureInfo& culture, std::string_view format,
                        std::span<const Value> args) {
  AppendValues(out, culture, format, args);
}

std::string FormatValues(const FormatProvider& provider, std::string_view format, std::span<const Value> args) {
  std::string out;
  AppendFormatValues(out, provider, format, args);
  return out;
}

std::string FormatValues(const CultureInfo& culture, std::string_view format, std::span<const Value> args) {
  std::string out;
  AppendFormatValues(out, culture, format, args);
  return out;
}

}  // namespace Platform
