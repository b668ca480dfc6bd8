// Composite formatting: a format text with numbered holes, filled with the texts of arguments.
//
// A hole is {index[,alignment][:format]}: the zero-based index of an argument, blanks allowed after
// it and around the comma; an alignment pads the argument's text with blanks to that many UTF-16
// units, on the left (right-justified) when positive and on the right when negative; the format
// (everything up to the closing brace, which it may not contain, nor "{") is handed to the
// argument. "{{" and "}}" stand for single braces. A lone "}", an unclosed hole, a hole not
// starting with a digit, or an index or alignment of 1,000,000 or more raises FormatException
// "Input string was not in a correct format."; an index past the last argument raises
// FormatException "Index (zero based) must be greater than or equal to zero and less than the size
// of the argument list.". On any exception AppendFormat leaves `out` as it was.
//
// Arguments and their texts:
//   integers of every width, float, double  as Number.h formats them ("{0:X8}", "{0:N0}", "{0:R}")
//   bool                                      "True" / "False"
//   std::string, std::string_view, char*, char  the text itself (a null char* is absent)
//   char32_t, char16_t                        that character
//   DateTime, DateTimeOffset, TimeSpan        their ToString(format, culture)
//   Guid                                      its ToString(format)
//   exceptions (std::exception and kinds), std::exception_ptr   the full text (ToString())
//   IFormattable and kinds                    ToString(format, culture)
//   std::optional<T>, nullptr, std::nullopt, null pointers        "" when absent
//   pointers (raw, shared_ptr, unique_ptr) to IFormattable or exception kinds   as the object
// The format of a hole is ignored for text, bool and exceptions. Arguments are viewed, not copied:
// no allocation happens beyond the output, except where a type's own ToString allocates.
//
// Without a culture, the current culture (CultureInfo::CurrentCulture()) formats numbers and dates;
// texts that must not depend on the user's locale pass CultureInfo::InvariantCulture(). A
// FormatProvider in place of the culture adds a custom formatter that is asked first for every
// hole (ICustomFormatter below).
//
// Example:
//   Platform::Format("{0,-6}|{1:X8}|{2}", "ab", -1, 1e15);   // "ab    |FFFFFFFF|1E+15"
//   Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0:N0} bytes", 1234567);
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Guid.h"
#include "platform/IFormattable.h"
#include "platform/Number.h"
#include "platform/TimeSpan.h"

namespace Platform {

// One argument of a composite format: a view of the caller's value, valid while that value lives.
class FormatArg {
 public:
  enum class Kind : uint8_t {
    Absent,
    Bool,
    Signed,
    Unsigned,
    Single,
    Double,
    Text,
    Character,
    DateTime,
    DateTimeOffset,
    TimeSpan,
    Guid,
    Exception,
    ExceptionPtr,
    Formattable,
  };

  constexpr FormatArg() noexcept : kind_(Kind::Absent) {}

  static FormatArg Absent() noexcept { return FormatArg(); }
  static FormatArg Bool(bool value) noexcept {
    FormatArg arg(Kind::Bool);
    arg.bool_ = value;
    return arg;
  }
  static FormatArg Signed(int64_t value, int bytes) noexcept {
    FormatArg arg(Kind::Signed);
    arg.signed_ = value;
    arg.bytes_ = static_cast<uint8_t>(bytes);
    return arg;
  }
  static FormatArg Unsigned(uint64_t value, int bytes) noexcept {
    FormatArg arg(Kind::Unsigned);
    arg.unsigned_ = value;
    arg.bytes_ = static_cast<uint8_t>(bytes);
    return arg;
  }
  static FormatArg Single(float value) noexcept {
    FormatArg arg(Kind::Single);
    arg.single_ = value;
    return arg;
  }
  static FormatArg Double(double value) noexcept {
    FormatArg arg(Kind::Double);
    arg.double_ = value;
    return arg;
  }
  static FormatArg Text(std::string_view value) noexcept {
    FormatArg arg(Kind::Text);
    arg.text_ = {value.data(), value.size()};
    return arg;
  }
  static FormatArg Character(char32_t value) noexcept {
    FormatArg arg(Kind::Character);
    arg.character_ = value;
    return arg;
  }
  static FormatArg Of(const Platform::DateTime& value) noexcept { return Pointer(Kind::DateTime, &value); }
  static FormatArg Of(const Platform::DateTimeOffset& value) noexcept { return Pointer(Kind::DateTimeOffset, &value); }
  static FormatArg Of(const Platform::TimeSpan& value) noexcept { return Pointer(Kind::TimeSpan, &value); }
  static FormatArg Of(const Platform::Guid& value) noexcept { return Pointer(Kind::Guid, &value); }
  static FormatArg Of(const std::exception& value) noexcept { return Pointer(Kind::Exception, &value); }
  static FormatArg Of(const std::exception_ptr& value) noexcept {
    return value ? Pointer(Kind::ExceptionPtr, &value) : Absent();
  }
  static FormatArg Of(const IFormattable& value) noexcept { return Pointer(Kind::Formattable, &value); }

  Kind GetKind() const noexcept { return kind_; }
  bool BoolValue() const noexcept { return bool_; }
  int64_t SignedValue() const noexcept { return signed_; }
  uint64_t UnsignedValue() const noexcept { return unsigned_; }
  int Bytes() const noexcept { return bytes_; }
  float SingleValue() const noexcept { return single_; }
  double DoubleValue() const noexcept { return double_; }
  std::string_view TextValue() const noexcept { return {text_.data, text_.size}; }
  char32_t CharacterValue() const noexcept { return character_; }
  // The viewed object of the pointer kinds (DateTime ... Formattable).
  template <typename T>
  const T& Object() const noexcept {
    return *static_cast<const T*>(pointer_);
  }

 private:
  struct TextView {
    const char* data;
    size_t size;
  };
  explicit constexpr FormatArg(Kind kind) noexcept : kind_(kind) {}
  static FormatArg Pointer(Kind kind, const void* pointer) noexcept {
    FormatArg arg(kind);
    arg.pointer_ = pointer;
    return arg;
  }

  union {
    bool bool_;
    int64_t signed_ = 0;
    uint64_t unsigned_;
    float single_;
    double double_;
    TextView text_;
    char32_t character_;
    const void* pointer_;
  };
  Kind kind_;
  uint8_t bytes_ = 0;
};

namespace FormatInternal {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSmartPointer : std::false_type {};
template <typename T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <typename T, typename D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};

template <typename T>
concept ObjectArgument = std::derived_from<T, IFormattable> || std::derived_from<T, std::exception>;

template <typename T>
inline constexpr bool kUnsupported = false;

}  // namespace FormatInternal

// MakeFormatArg: the view of one argument (see the table at the top).
template <typename T>
FormatArg MakeFormatArg(const T& value) noexcept {
  using U = std::remove_cv_t<T>;
  if constexpr (std::same_as<U, bool>) {
    return FormatArg::Bool(value);
  } else if constexpr (std::same_as<U, std::nullptr_t> || std::same_as<U, std::nullopt_t>) {
    return FormatArg::Absent();
  } else if constexpr (std::same_as<U, char>) {
    return FormatArg::Text(std::string_view(&value, 1));
  } else if constexpr (std::same_as<U, char32_t> || std::same_as<U, char16_t>) {
    return FormatArg::Character(static_cast<char32_t>(value));
  } else if constexpr (FormattableInteger<U> && std::is_signed_v<U>) {
    return FormatArg::Signed(value, sizeof(U));
  } else if constexpr (FormattableInteger<U>) {
    return FormatArg::Unsigned(value, sizeof(U));
  } else if constexpr (std::same_as<U, float>) {
    return FormatArg::Single(value);
  } else if constexpr (std::same_as<U, double> || std::same_as<U, long double>) {
    return FormatArg::Double(static_cast<double>(value));
  } else if constexpr (std::is_array_v<U> && std::same_as<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    return FormatArg::Text(std::string_view(value, ::strnlen(value, std::extent_v<U>)));
  } else if constexpr (std::same_as<U, const char*> || std::same_as<U, char*>) {
    return value ? FormatArg::Text(value) : FormatArg::Absent();
  } else if constexpr (std::convertible_to<const U&, std::string_view>) {
    return FormatArg::Text(std::string_view(value));
  } else if constexpr (FormatInternal::IsOptional<U>::value) {
    return value ? MakeFormatArg(*value) : FormatArg::Absent();
  } else if constexpr (std::same_as<U, DateTime> || std::same_as<U, DateTimeOffset> || std::same_as<U, TimeSpan> ||
                       std::same_as<U, Guid> || std::same_as<U, std::exception_ptr>) {
    return FormatArg::Of(value);
  } else if constexpr (std::derived_from<U, IFormattable>) {
    return FormatArg::Of(static_cast<const IFormattable&>(value));
  } else if constexpr (std::derived_from<U, std::exception>) {
    return FormatArg::Of(static_cast<const std::exception&>(value));
  } else if constexpr (std::is_pointer_v<U> && FormatInternal::ObjectArgument<std::remove_cv_t<std::remove_pointer_t<U>>>) {
    return value ? MakeFormatArg(*value) : FormatArg::Absent();
  } else if constexpr (FormatInternal::IsSmartPointer<U>::value &&
                       FormatInternal::ObjectArgument<std::remove_cv_t<typename U::element_type>>) {
    return value ? MakeFormatArg(*value) : FormatArg::Absent();
  } else {
    static_assert(FormatInternal::kUnsupported<U>,
                  "Format: unsupported argument type (implement Platform::IFormattable for it)");
    return FormatArg::Absent();
  }
}

class FormatProvider;

// A custom formatter: asked first for every hole of a composite format made under its provider.
class ICustomFormatter {
 public:
  virtual ~ICustomFormatter() = default;
  // The text of `arg` in the hole's format ("" when the hole names none), or nullopt to let the
  // ordinary formatting write it. The hole's alignment is applied to either.
  virtual std::optional<std::string> Format(std::string_view format, const FormatArg& arg,
                                            const FormatProvider& provider) const = 0;

 protected:
  ICustomFormatter() = default;
  ICustomFormatter(const ICustomFormatter&) = default;
  ICustomFormatter& operator=(const ICustomFormatter&) = default;
};

// What a composite format is made under: a culture (the current one when none is given) and an
// optional custom formatter, asked first for every hole. Formattable arguments receive the culture.
// A small value; the formatter is not owned and must outlive every use of the provider.
class FormatProvider {
 public:
  FormatProvider() : culture_(&CultureInfo::CurrentCulture()) {}
  explicit FormatProvider(const CultureInfo& culture, const ICustomFormatter* formatter = nullptr) noexcept
      : culture_(&culture), formatter_(formatter) {}
  explicit FormatProvider(const ICustomFormatter* formatter)
      : culture_(&CultureInfo::CurrentCulture()), formatter_(formatter) {}

  const CultureInfo& Culture() const noexcept { return *culture_; }
  const ICustomFormatter* CustomFormatter() const noexcept { return formatter_; }

 private:
  const CultureInfo* culture_;
  const ICustomFormatter* formatter_ = nullptr;
};

// The non-template core: fills the holes of `format` from `args` under `culture` (or the
// provider), appending to out.
void AppendFormatArgs(std::string& out, const CultureInfo& culture, std::string_view format,
                      std::span<const FormatArg> args);
void AppendFormatArgs(std::string& out, const FormatProvider& provider, std::string_view format,
                      std::span<const FormatArg> args);
// AppendFormatArg: appends one argument's text in a hole's format (no alignment).
void AppendFormatArg(std::string& out, const CultureInfo& culture, const FormatArg& arg, std::string_view format);

template <typename... Args>
void AppendFormat(std::string& out, const CultureInfo& culture, std::string_view format, const Args&... args) {
  const FormatArg views[sizeof...(Args) + 1] = {MakeFormatArg(args)..., FormatArg()};
  AppendFormatArgs(out, culture, format, std::span<const FormatArg>(views, sizeof...(Args)));
}

template <typename... Args>
void AppendFormat(std::string& out, const FormatProvider& provider, std::string_view format, const Args&... args) {
  const FormatArg views[sizeof...(Args) + 1] = {MakeFormatArg(args)..., FormatArg()};
  AppendFormatArgs(out, provider, format, std::span<const FormatArg>(views, sizeof...(Args)));
}

template <typename... Args>
void AppendFormat(std::string& out, std::string_view format, const Args&... args) {
  AppendFormat(out, CultureInfo::CurrentCulture(), format, args...);
}

template <typename... Args>
std::string Format(const CultureInfo& culture, std::string_view format, const Args&... args) {
  std::string out;
  out.reserve(format.size() + 16 * sizeof...(Args));  // most results in one allocation
  AppendFormat(out, culture, format, args...);
  return out;
}

template <typename... Args>
std::string Format(const FormatProvider& provider, std::string_view format, const Args&... args) {
  std::string out;
  out.reserve(format.size() + 16 * sizeof...(Args));
  AppendFormat(out, provider, format, args...);
  return out;
}

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return Format(CultureInfo::CurrentCulture(), format, args...);
}

}  // namespace Platform
