// LineEndingMode: the characters a file target appends after each event's text and after its
// header and footer. A small closed set of shared values, chosen in configuration by name.
//
//   Default  the platform newline (Platform::NewLine, "\n" here)
//   CRLF     "\r\n"        CR  "\r"        LF  "\n"
//   Null     one NUL character (a string_view of length 1)
//   None     nothing
//
// Two modes are equal when their texts are equal, so Default equals LF on this platform; the hash
// is the text's. FromString compares ignoring case with CRLF, LF, CR, Default, Null and None, in
// that order. The type's conversion hooks in the registry ("Inkwell.Targets.LineEndingMode",
// registered by Internal::RegisterLibrary) turn text into a mode with FromString and leave every
// other value to the general conversion.
//
// A mode is an Object; boxed in a Value it is the shared instance of its name (no allocation).
//
// Example:
//   const auto& mode = Inkwell::Targets::LineEndingMode::FromString("crlf");   // CRLF
//   out.append(mode.NewLineText());
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Object.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Targets {

class LineEndingMode final : public Platform::Object {
 public:
  static const LineEndingMode Default;
  static const LineEndingMode CRLF;
  static const LineEndingMode CR;
  static const LineEndingMode LF;
  static const LineEndingMode Null;
  static const LineEndingMode None;

  constexpr LineEndingMode(const LineEndingMode&) noexcept = default;
  constexpr LineEndingMode& operator=(const LineEndingMode&) noexcept = default;
  constexpr ~LineEndingMode() override {}

  constexpr std::string_view Name() const noexcept { return name_; }
  constexpr std::string_view NewLineText() const noexcept { return newLineText_; }

  // The six shared modes, in the order FromString tries them (CRLF, LF, CR, Default, Null, None).
  static std::span<const LineEndingMode* const> AllModes() noexcept;

  // The mode of a name, ignoring case. A null name is ArgumentNullException ("name"); another name
  // ArgumentOutOfRangeException "LineEndingMode is out of range" (parameter "name").
  static const LineEndingMode& FromString(std::string_view name);
  static const LineEndingMode& FromString(const char* name);

  std::string ToString() const override { return std::string(name_); }
  bool Equals(const Platform::Object& other) const noexcept override;
  std::size_t GetHashCode() const noexcept override { return std::hash<std::string_view>()(newLineText_); }

  friend constexpr bool operator==(const LineEndingMode& left, const LineEndingMode& right) noexcept {
    return left.newLineText_ == right.newLineText_;
  }

  // The conversion hooks of the type (text through FromString).
  static Platform::TypeConversions Conversions();

 private:
  constexpr LineEndingMode(std::string_view name, std::string_view newLineText) noexcept
      : name_(name), newLineText_(newLineText) {}

  std::string_view name_;
  std::string_view newLineText_;
};

inline constexpr LineEndingMode LineEndingMode::Default{"Default", Platform::NewLine};
inline constexpr LineEndingMode LineEndingMode::CRLF{"CRLF", "\r\n"};
inline constexpr LineEndingMode LineEndingMode::CR{"CR", "\r"};
inline constexpr LineEndingMode LineEndingMode::LF{"LF", "\n"};
inline constexpr LineEndingMode LineEndingMode::Null{"Null", std::string_view("\0", 1)};
inline constexpr LineEndingMode LineEndingMode::None{"None", ""};

}  // namespace Inkwell::Targets

template <>
struct std::hash<Inkwell::Targets::LineEndingMode> {
  std::size_t operator()(const Inkwell::Targets::LineEndingMode& mode) const noexcept { return mode.GetHashCode(); }
};

// Boxing: the shared instance of the mode's name, as an Object of type
// "Inkwell.Targets.LineEndingMode".
template <>
struct Platform::ValueTraits<Inkwell::Targets::LineEndingMode> {
  static const Platform::TypeInfo& Type();
  static Platform::Value Box(const Inkwell::Targets::LineEndingMode& mode) noexcept;
  // InvalidCastException for a value that is not a mode (null included).
  static Inkwell::Targets::LineEndingMode Unbox(const Platform::Value& value);
};
