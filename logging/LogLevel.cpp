/*
 * Holds LogLevel's lookup tables and out-of-line members: conversion from ordinals and names,
 * formatting, comparison against any Object, and boxing into Platform::Value. Both tables follow
 * ordinal order, so an index equals an ordinal. FromString searches the seven names and then three
 * aliases, and Box and Unbox map a level to and from the table element of its ordinal.
 */
#include "logging/LogLevel.h"

#include <memory>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"

namespace Inkwell {

namespace {

// Copies of the seven levels in ordinal order; AllLoggingLevels takes the first six, which leaves
// out Off.
constexpr std::array<LogLevel, 7> kAllLevels = {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warn,
                                                LogLevel::Error, LogLevel::Fatal, LogLevel::Off};

// Pointers to the static constants, indexed by ordinal, so FromOrdinal returns the constants
// themselves rather than copies.
const LogLevel* const kByOrdinal[LogLevel::kOrdinalCount] = {&LogLevel::Trace, &LogLevel::Debug, &LogLevel::Info,
                                                              &LogLevel::Warn,  &LogLevel::Error, &LogLevel::Fatal,
                                                              &LogLevel::Off};

}  // namespace

std::span<const LogLevel> LogLevel::AllLevels() noexcept { return kAllLevels; }

std::span<const LogLevel> LogLevel::AllLoggingLevels() noexcept { return std::span<const LogLevel>(kAllLevels).first(6); }

const LogLevel& LogLevel::FromOrdinal(int32_t ordinal) {
  // Anything outside 0 to 6 is rejected before it is used as an index; the ordinal is formatted
  // invariantly in the message, for example "Unknown loglevel: 7.".
  if (ordinal < 0 || ordinal >= kOrdinalCount) {
    throw Platform::ArgumentException(
        Platform::Format(Platform::CultureInfo::InvariantCulture(), "Unknown loglevel: {0}.", ordinal), "ordinal");
  }
  return *kByOrdinal[ordinal];
}

const LogLevel& LogLevel::FromString(const char* levelName) {
  // Checked before the string_view is built, since a string_view cannot be made from a null
  // pointer.
  if (levelName == nullptr) throw Platform::ArgumentNullException("levelName");
  return FromString(std::string_view(levelName));
}

const LogLevel& LogLevel::FromString(std::string_view levelName) {
  // Case-insensitive match on the seven names first, then the aliases. An empty name matches none
  // of them and throws with nothing after the colon.
  for (const LogLevel* level : kByOrdinal) {
    if (Platform::EqualsOrdinalIgnoreCase(levelName, level->name_)) return *level;
  }
  if (Platform::EqualsOrdinalIgnoreCase(levelName, "none")) return Off;
  if (Platform::EqualsOrdinalIgnoreCase(levelName, "information")) return Info;
  if (Platform::EqualsOrdinalIgnoreCase(levelName, "warning")) return Warn;
  throw Platform::ArgumentException("Unknown log level: " + std::string(levelName), "levelName");
}

std::string LogLevel::ToString(std::string_view format, const Platform::CultureInfo&) const {
  // Only the exact one-letter formats give the ordinal; "DD" or "N" give the name, and the culture
  // argument is never used.
  if (format == "d" || format == "D") {
    return Platform::ToString(ordinal_, {}, Platform::CultureInfo::InvariantCulture());
  }
  return std::string(name_);
}

std::optional<int> LogLevel::CompareTo(const Platform::Object& other) const {
  const auto* level = dynamic_cast<const LogLevel*>(&other);
  // An object that is not a level counts as Off, for example Trace against one gives 0 - 6 = -6;
  // the result is never empty.
  return ordinal_ - (level != nullptr ? level->ordinal_ : Off.ordinal_);
}

bool LogLevel::Equals(const Platform::Object& other) const noexcept {
  const auto* level = dynamic_cast<const LogLevel*>(&other);
  return level != nullptr && level->ordinal_ == ordinal_;
}

}  // namespace Inkwell

namespace Platform {

const TypeInfo& ValueTraits<Inkwell::LogLevel>::Type() { return TypeOfInternal::TypeOfClass<Inkwell::LogLevel>(); }

Value ValueTraits<Inkwell::LogLevel>::Box(const Inkwell::LogLevel& level) noexcept {
  // The shared instances live for the whole program and never change: the box points at them and
  // owns nothing.
  const Inkwell::LogLevel& shared = Inkwell::LogLevel::AllLevels()[static_cast<std::size_t>(level.Ordinal())];
  // The aliasing constructor with an empty owner gives a pointer that owns and counts nothing; it
  // stays valid because kAllLevels is static, and equal levels box to the same address.
  return Value(std::shared_ptr<Object>(std::shared_ptr<Object>(), const_cast<Inkwell::LogLevel*>(&shared)));
}

Inkwell::LogLevel ValueTraits<Inkwell::LogLevel>::Unbox(const Value& value) {
  // Anything that is not a level, including a non-object value, goes to ThrowInvalidCast with the
  // level's type.
  if (const auto* level = dynamic_cast<const Inkwell::LogLevel*>(value.AsObject().get())) return *level;
  TypeOfInternal::ThrowInvalidCast(value, Type());
}

}  // namespace Platform
