/*
 * Level filters for logging rules whose levels come from layouts, rendered against a null event
 * each time levels are asked for. DynamicLogLevelFilter reads a comma-separated list of level
 * names into flags. DynamicRangeLevelFilter turns min and max texts into a range through
 * LoggingRuleLevelFilter::SetLevels. Each keeps its last rendered text and resulting flags in
 * last_ through Load and Store of an immutable Remembered, so an unchanged render skips parsing
 * and its warnings. The final min level is parsed anew on every call, and GetSimpleFilterForUpdate
 * packs both answers into one LoggingRuleLevelFilter.
 */
#include "logging/config/DynamicLevelFilters.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogEventInfo.h"
#include "logging/config/LoggingRule.h"
#include "logging/layouts/Layout.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

// Default-constructed flags: no level enabled.
constexpr LogLevelFlags kAllOff{};

// A missing layout counts as empty text. Trimming makes " Info " compare equal to "Info" in the
// caches.
std::string RenderTrimmed(const std::shared_ptr<Layouts::Layout>& layout) {
  if (!layout) return {};
  const std::shared_ptr<LogEventInfo> empty = LogEventInfo::CreateNullEvent();
  return std::string(Platform::Trim(layout->Render(*empty)));
}

// The level of a name, or none after the invalid-level warning.
std::optional<LogLevel> ParseLevel(const LoggingRule& rule, std::string_view text) {
  try {
    // FromString throws ArgumentException for an unknown name. The warning names the rule and its
    // pattern so the bad setting can be found.
    return LogLevel::FromString(text);
  } catch (const Platform::ArgumentException&) {
    InternalLogger::Warn(std::current_exception(), "Logging rule {0} with pattern '{1}' has invalid loglevel: {2}",
                         rule.RuleName(), rule.LoggerNamePattern(), std::string(text));
    return std::nullopt;
  }
}

std::optional<LogLevel> ParseFinalMinLevel(const LoggingRule& rule, const std::shared_ptr<Layouts::Layout>& layout) {
  const std::string text = RenderTrimmed(layout);
  // Empty text means no final min level, and no warning is written for it.
  if (text.empty()) return std::nullopt;
  return ParseLevel(rule, text);
}

// The flags are indexed by LogLevel ordinal.
struct Parsed {
  LogLevelFlags flags{};
  bool remember = false;  // false for the all-off answers of the empty, unknown and Off paths
};

Parsed ParseSingleLevel(const LoggingRule& rule, std::string_view name) {
  const std::optional<LogLevel> level = ParseLevel(rule, name);
  // Unknown names and Off leave remember false, so the next call parses again and an unknown name
  // is warned about again.
  if (!level || *level == LogLevel::Off) return {};
  Parsed parsed;
  parsed.flags[static_cast<std::size_t>(level->Ordinal())] = true;
  parsed.remember = true;
  return parsed;
}

Parsed ParseLevelList(const LoggingRule& rule, std::string_view text) {
  // Without a comma the whole text is one level name.
  if (text.find(',') == std::string_view::npos) return ParseSingleLevel(rule, text);
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // Using <= visits the piece after a trailing comma. For "Info, ,Warn" the pieces are "Info", " "
  // (trimmed to empty and dropped) and "Warn", and start ends at 12, past the size of 11.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece = Platform::Trim(text.substr(start, comma - start));
    if (!piece.empty()) names.push_back(piece);
    start = comma + 1;
  }
  // Text made only of commas enables nothing and is not remembered.
  if (names.empty()) return {};
  // A single real name, as in "Debug,", takes the single-name path, so Off or an unknown name
  // alone is still not remembered.
  if (names.size() == 1) return ParseSingleLevel(rule, names.front());
  // Two or more names are remembered even when some are unknown or Off. Those are skipped, so
  // "Info,Bogus" enables only Info and warns once.
  Parsed parsed;
  parsed.remember = true;
  for (std::string_view name : names) {
    const std::optional<LogLevel> level = ParseLevel(rule, name);
    if (level && *level != LogLevel::Off) parsed.flags[static_cast<std::size_t>(level->Ordinal())] = true;
  }
  return parsed;
}

}  // namespace

DynamicLogLevelFilter::DynamicLogLevelFilter(const LoggingRule& rule, std::shared_ptr<Layouts::Layout> levelFilter,
                                             std::shared_ptr<Layouts::Layout> finalMinLevelFilter)
    : rule_(rule), levelFilter_(std::move(levelFilter)), finalMinLevelFilter_(std::move(finalMinLevelFilter)) {}

LogLevelFlags DynamicLogLevelFilter::LogLevels() const {
  std::string text = RenderTrimmed(levelFilter_);
  // An empty render returns all-off without reading or replacing the cache.
  if (text.empty()) return kAllOff;
  // A match with the last text returns the cached flags without parsing or warning.
  if (const std::shared_ptr<const Remembered> last = last_.Load(); last && last->text == text) return last->flags;
  const Parsed parsed = ParseLevelList(rule_, text);
  if (parsed.remember) last_.Store(std::make_shared<const Remembered>(Remembered{std::move(text), parsed.flags}));
  return parsed.flags;
}

std::optional<LogLevel> DynamicLogLevelFilter::FinalMinLevel() const {
  // Not cached, so an invalid final level warns on every call.
  return ParseFinalMinLevel(rule_, finalMinLevelFilter_);
}

LoggingRuleLevelFilter DynamicLogLevelFilter::GetSimpleFilterForUpdate() const {
  return LoggingRuleLevelFilter(LogLevels(), FinalMinLevel());
}

DynamicRangeLevelFilter::DynamicRangeLevelFilter(const LoggingRule& rule, std::shared_ptr<Layouts::Layout> minLevel,
                                                 std::shared_ptr<Layouts::Layout> maxLevel,
                                                 std::shared_ptr<Layouts::Layout> finalMinLevelFilter)
    : rule_(rule),
      minLevel_(std::move(minLevel)),
      maxLevel_(std::move(maxLevel)),
      finalMinLevelFilter_(std::move(finalMinLevelFilter)) {}

LogLevelFlags DynamicRangeLevelFilter::LogLevels() const {
  std::string minText = RenderTrimmed(minLevel_);
  std::string maxText = RenderTrimmed(maxLevel_);
  // The cache key is both texts, including both empty.
  if (const std::shared_ptr<const Remembered> last = last_.Load();
      last && last->minText == minText && last->maxText == maxText) {
    return last->flags;
  }
  LoggingRuleLevelFilter levels;
  // With both texts empty the levels stay as the default-constructed filter has them.
  if (!minText.empty() || !maxText.empty()) {
    // A missing bound defaults to the widest end, so a max of "Warn" alone gives Trace through
    // Warn. If either bound is invalid, no levels are set.
    const std::optional<LogLevel> minLevel = minText.empty() ? LogLevel::Trace : ParseLevel(rule_, minText);
    const std::optional<LogLevel> maxLevel = maxText.empty() ? LogLevel::Fatal : ParseLevel(rule_, maxText);
    if (minLevel && maxLevel) levels.SetLevels(minLevel->Ordinal(), maxLevel->Ordinal(), true);
  }
  const LogLevelFlags flags = levels.LogLevels();
  // Every outcome is stored, failed parses included, so a bad name warns only once until the
  // rendered text changes.
  last_.Store(std::make_shared<const Remembered>(Remembered{std::move(minText), std::move(maxText), flags}));
  return flags;
}

std::optional<LogLevel> DynamicRangeLevelFilter::FinalMinLevel() const {
  return ParseFinalMinLevel(rule_, finalMinLevelFilter_);
}

LoggingRuleLevelFilter DynamicRangeLevelFilter::GetSimpleFilterForUpdate() const {
  return LoggingRuleLevelFilter(LogLevels(), FinalMinLevel());
}

}  // namespace Inkwell::Config
