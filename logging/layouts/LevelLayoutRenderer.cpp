/*
 * Turns an event's level into text for each LevelFormat. Static tables indexed by the level's
 * ordinal hold the ordinal digits and the three-letter forms. The upper-case names come from a
 * table built once on first use. Append always writes LevelText, GetFormattedString gives text
 * only for the Name format, and the raw value is the level itself.
 */
#include "logging/layouts/LevelLayoutRenderer.h"

#include <array>

#include "platform/CultureInfo.h"

namespace Inkwell::LayoutRenderers {

namespace {

constexpr std::size_t kLevels = static_cast<std::size_t>(LogLevel::kOrdinalCount);

// The upper-case names of the seven levels, by ordinal; never destroyed (rendered while the
// process exits).
const std::array<std::string, kLevels>& UpperCaseNames() {
  // The function-local static is initialised once, even under concurrent first calls. The table is
  // heap-allocated and never deleted, so it outlives static destruction.
  static const auto* const names = [] {
    auto* result = new std::array<std::string, kLevels>();
    for (const LogLevel& level : LogLevel::AllLevels()) {
      (*result)[static_cast<std::size_t>(level.Ordinal())] =
          Platform::CultureInfo::InvariantCulture().ToUpper(level.Name());
    }
    return result;
  }();
  return *names;
}

// Each table is indexed by Ordinal(), so its entries must follow the ordinal order of the levels.
constexpr std::array<std::string_view, kLevels> kOrdinals = {"0", "1", "2", "3", "4", "5", "6"};
// Trace, Debug, Info, Warn, Error, Fatal, Off (Off shares Trace's letters).
constexpr std::array<std::string_view, kLevels> kTriLetters = {"Trc", "Dbg", "Inf", "Wrn", "Err", "Ftl", "Trc"};
constexpr std::array<std::string_view, kLevels> kTriLettersUpper = {"TRC", "DBG", "INF", "WRN", "ERR", "FTL", "TRC"};

std::string_view NameText(const LogLevel& level, bool uppercase) {
  if (!uppercase) return level.Name();
  return UpperCaseNames()[static_cast<std::size_t>(level.Ordinal())];
}

}  // namespace

std::string_view LevelLayoutRenderer::LevelText(const LogLevel& level, LevelFormat format, bool uppercase) {
  const auto ordinal = static_cast<std::size_t>(level.Ordinal());
  switch (format) {
    case LevelFormat::FirstCharacter:
      // The first letter of the name is never upper-cased; for example, Warn gives "W".
      return level.Name().substr(0, 1);
    case LevelFormat::Ordinal:
      return kOrdinals[ordinal];
    case LevelFormat::FullName:
      // Only Info and Warn are expanded; for example, Error stays "Error", or "ERROR" with
      // uppercase.
      if (level == LogLevel::Info) return uppercase ? "INFORMATION" : "Information";
      if (level == LogLevel::Warn) return uppercase ? "WARNING" : "Warning";
      return NameText(level, uppercase);
    case LevelFormat::TriLetter:
      return uppercase ? kTriLettersUpper[ordinal] : kTriLetters[ordinal];
    case LevelFormat::Name:
      break;
  }
  return NameText(level, uppercase);
}

bool LevelLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value::From(logEvent.Level());
  return true;
}

std::optional<std::string> LevelLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // Every format other than Name gives no direct text.
  if (format_ != LevelFormat::Name) return std::nullopt;
  return std::string(NameText(logEvent.Level(), uppercase_));
}

void LevelLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  builder += LevelText(logEvent.Level(), format_, uppercase_);
}

}  // namespace Inkwell::LayoutRenderers
