/*
 * Implements lookup, equality, conversion hooks and boxing for the six shared line-ending modes.
 * FromString and AllModes read the same fixed pointer table. Box maps any mode back to the table
 * entry with its name, so a boxed mode is always one of the shared constants.
 */
#include "logging/targets/LineEndingMode.h"

#include <memory>

#include "platform/Exception.h"
#include "platform/TypeOf.h"

namespace Inkwell::Targets {

namespace {

// FromString returns the first name match in this order. The entries point at the header's inline
// constants.
constexpr std::array<const LineEndingMode*, 6> kModes{&LineEndingMode::CRLF,    &LineEndingMode::LF,
                                                       &LineEndingMode::CR,      &LineEndingMode::Default,
                                                       &LineEndingMode::Null,    &LineEndingMode::None};

}  // namespace

std::span<const LineEndingMode* const> LineEndingMode::AllModes() noexcept { return kModes; }

const LineEndingMode& LineEndingMode::FromString(const char* name) {
  if (name == nullptr) throw Platform::ArgumentNullException("name");
  return FromString(std::string_view(name));
}

const LineEndingMode& LineEndingMode::FromString(std::string_view name) {
  for (const LineEndingMode* mode : kModes) {
    if (Platform::EqualsOrdinalIgnoreCase(name, mode->Name())) return *mode;
  }
  throw Platform::ArgumentOutOfRangeException("name", "LineEndingMode is out of range");
}

bool LineEndingMode::Equals(const Platform::Object& other) const noexcept {
  const auto* mode = dynamic_cast<const LineEndingMode*>(&other);
  // Compares texts, so Default.Equals(LF) holds wherever the platform newline is "\n".
  return mode != nullptr && *mode == *this;
}

Platform::TypeConversions LineEndingMode::Conversions() {
  Platform::TypeConversions conversions;
  conversions.FromText = [](std::string_view text, const Platform::CultureInfo&) -> std::optional<Platform::Value> {
    // Unknown text throws from FromString rather than yielding an empty optional.
    return Platform::Value::From(FromString(text));
  };
  conversions.FromValue = [](const Platform::Value& value,
                             const Platform::CultureInfo&) -> std::optional<Platform::Value> {
    if (const std::string* text = value.TryGet<std::string>()) return Platform::Value::From(FromString(*text));
    return std::nullopt;
  };
  return conversions;
}

}  // namespace Inkwell::Targets

namespace Platform {

using Inkwell::Targets::LineEndingMode;

const TypeInfo& ValueTraits<LineEndingMode>::Type() { return TypeOfInternal::TypeOfClass<LineEndingMode>(); }

Value ValueTraits<LineEndingMode>::Box(const LineEndingMode& mode) noexcept {
  // The shared instances live for the whole program and never change: the box points at the one of
  // the same name and owns nothing.
  const LineEndingMode* shared = &LineEndingMode::None;
  for (const LineEndingMode* candidate : LineEndingMode::AllModes()) {
    // Matches by name, not by operator==, so boxing Default yields Default even though it equals
    // LF.
    if (candidate->Name() == mode.Name()) shared = candidate;
  }
  // The aliasing constructor with an empty owner makes a non-owning pointer: nothing is counted or
  // freed.
  return Value(std::shared_ptr<Object>(std::shared_ptr<Object>(), const_cast<LineEndingMode*>(shared)));
}

LineEndingMode ValueTraits<LineEndingMode>::Unbox(const Value& value) {
  // A null object or an object of another type fails the cast and ends in the invalid-cast error.
  if (const auto* mode = dynamic_cast<const LineEndingMode*>(value.AsObject().get())) return *mode;
  TypeOfInternal::ThrowInvalidCast(value, Type());
}

}  // namespace Platform
