/*
 * Implements a rule's constructors and level changes. Every level change goes through
 * UpdateLevels, which copies the published level filter into a fixed LoggingRuleLevelFilter,
 * applies a lambda to the copy and publishes it. The name pattern is replaced the same way through
 * matcher_. ToString and Levels load the filter once and read everything from that one object.
 */
#include "logging/config/LoggingRule.h"

#include <utility>

#include "logging/config/RuleTargetText.h"
#include "logging/filters/Filter.h"
#include "platform/Exception.h"

namespace Inkwell::Config {

namespace {

// Last index of LogLevelFlags; SetLoggingLevels clears from Trace up to here before enabling the
// new range.
constexpr int kFatalOrdinal = 5;

// The returned reference points into the caller's optional, so it is valid only while that
// argument lives, which is the whole call in every caller here.
const LogLevel& Required(const std::optional<LogLevel>& level, const char* parameterName) {
  if (!level) throw Platform::ArgumentNullException(parameterName);
  return *level;
}

}  // namespace

// Also the start of the pattern constructor, which delegates here so the shared Off filter and the
// None matcher are in place before it changes them.
LoggingRule::LoggingRule(std::optional<std::string> ruleName)
    : ruleName_(std::move(ruleName)), levelFilter_(LoggingRuleLevelFilter::Off()), matcher_(LoggerNameMatcher::None()) {}

LoggingRule::LoggingRule(std::optional<std::string_view> loggerNamePattern, std::optional<LogLevel> minLevel,
                         std::optional<LogLevel> maxLevel, std::shared_ptr<Targets::Target> target)
    : LoggingRule() {
  // Checked first, so a null target throws before the matcher or the target list is touched.
  if (!target) throw Platform::ArgumentNullException("target");
  matcher_.Store(LoggerNameMatcher::Create(loggerNamePattern));
  targets_.Add(std::move(target));
  // Runs last: an absent minLevel or maxLevel throws after the target was added, and a minimum of
  // Off leaves a rule with a target but no levels.
  EnableLoggingForLevels(minLevel, maxLevel);
}

LoggingRule::~LoggingRule() = default;

void LoggingRule::SetLoggerNamePattern(std::optional<std::string_view> pattern) {
  matcher_.Store(LoggerNameMatcher::Create(pattern));
}

void LoggingRule::SetLevelFilter(std::shared_ptr<const ILoggingRuleLevelFilter> filter) {
  // Takes the same mutex as UpdateLevels, so an update that copied the previous filter cannot
  // publish its copy over the filter installed here.
  std::lock_guard<std::mutex> guard(levelUpdateMutex_);
  levelFilter_.Store(filter ? std::move(filter) : LoggingRuleLevelFilter::Off());
}

template <typename Change>
void LoggingRule::UpdateLevels(Change change) {
  std::lock_guard<std::mutex> guard(levelUpdateMutex_);
  // Load, copy and store happen under one lock, so two concurrent changes each start from the
  // other's result and neither is lost. For a dynamic filter, the copy freezes its current levels.
  auto updated = std::make_shared<LoggingRuleLevelFilter>(levelFilter_.Load()->GetSimpleFilterForUpdate());
  change(*updated);
  levelFilter_.Store(std::move(updated));
}

void LoggingRule::SetFinalMinLevel(std::optional<LogLevel> level) {
  // Capturing by reference is sound because UpdateLevels calls the lambda before it returns.
  UpdateLevels([&](LoggingRuleLevelFilter& filter) { filter.SetFinalMinLevel(level); });
}

std::vector<LogLevel> LoggingRule::Levels() const {
  // One load, so a filter replaced by another thread cannot mix flags from two filters into one
  // list.
  const LogLevelFlags flags = LevelFilter()->LogLevels();
  std::vector<LogLevel> levels;
  for (const LogLevel& level : LogLevel::AllLoggingLevels()) {
    // Example: flags {false, true, false, false, true, false} give [Debug, Error], in
    // Trace-to-Fatal order.
    if (flags[static_cast<std::size_t>(level.Ordinal())]) levels.push_back(level);
  }
  return levels;
}

bool LoggingRule::IsLoggingEnabledForLevel(const LogLevel& level) const {
  // Off answers false before its ordinal is ever used as an index.
  if (level == LogLevel::Off) return false;
  return LevelFilter()->LogLevels()[static_cast<std::size_t>(level.Ordinal())];
}

void LoggingRule::EnableLoggingForLevel(const std::optional<LogLevel>& level) {
  const LogLevel& given = Required(level, "level");
  // Off leaves the filter alone; no copy is published.
  if (given == LogLevel::Off) return;
  UpdateLevels([&](LoggingRuleLevelFilter& filter) { filter.SetLevels(given.Ordinal(), given.Ordinal(), true); });
}

void LoggingRule::DisableLoggingForLevel(const std::optional<LogLevel>& level) {
  const LogLevel& given = Required(level, "level");
  if (given == LogLevel::Off) return;
  UpdateLevels([&](LoggingRuleLevelFilter& filter) { filter.SetLevels(given.Ordinal(), given.Ordinal(), false); });
}

void LoggingRule::EnableLoggingForLevels(const std::optional<LogLevel>& minLevel,
                                         const std::optional<LogLevel>& maxLevel) {
  const LogLevel& from = Required(minLevel, "minLevel");
  const LogLevel& to = Required(maxLevel, "maxLevel");
  if (from == LogLevel::Off) return;
  // A minimum above the maximum, e.g. (Error, Debug), gives SetLevels an empty loop (4 up to 1).
  // No flag changes, but a new copy is still published.
  UpdateLevels([&](LoggingRuleLevelFilter& filter) { filter.SetLevels(from.Ordinal(), to.Ordinal(), true); });
}

void LoggingRule::DisableLoggingForLevels(const std::optional<LogLevel>& minLevel,
                                          const std::optional<LogLevel>& maxLevel) {
  const LogLevel& from = Required(minLevel, "minLevel");
  const LogLevel& to = Required(maxLevel, "maxLevel");
  // Same checks as EnableLoggingForLevels; only the flag value written differs.
  if (from == LogLevel::Off) return;
  UpdateLevels([&](LoggingRuleLevelFilter& filter) { filter.SetLevels(from.Ordinal(), to.Ordinal(), false); });
}

void LoggingRule::SetLoggingLevels(const std::optional<LogLevel>& minLevel, const std::optional<LogLevel>& maxLevel) {
  const LogLevel& from = Required(minLevel, "minLevel");
  const LogLevel& to = Required(maxLevel, "maxLevel");
  UpdateLevels([&](LoggingRuleLevelFilter& filter) {
    // Clearing and re-enabling are done on one unpublished copy, so readers never see the all-off
    // state between them. The final minimum level is carried over unchanged.
    filter.SetLevels(LogLevel::Trace.Ordinal(), kFatalOrdinal, false);
    // A minimum of Off leaves every level cleared, which switches the rule off.
    if (from != LogLevel::Off) filter.SetLevels(from.Ordinal(), to.Ordinal(), true);
  });
}

std::string LoggingRule::ToString() const {
  // One filter pointer, so the flags and finalMinLevel below come from the same object.
  const std::shared_ptr<const ILoggingRuleLevelFilter> levelFilter = LevelFilter();
  const LogLevelFlags flags = levelFilter->LogLevels();
  const std::optional<LogLevel> finalMinLevel = levelFilter->FinalMinLevel();
  const TargetList::Snapshot targets = GetTargetsThreadSafe();
  const bool final = Final();

  std::string text = NameMatcher()->ToString();
  text += " levels: [ ";
  // For a rule with no targets, not final and with a final minimum level, the list shows the
  // levels below that minimum instead of the flags. For example, finalMinLevel Warn lists "Trace
  // Debug Info".
  const bool listSuppressed = targets->empty() && !final && finalMinLevel.has_value();
  for (const LogLevel& level : LogLevel::AllLoggingLevels()) {
    const bool listed = listSuppressed ? level < *finalMinLevel : flags[static_cast<std::size_t>(level.Ordinal())];
    if (!listed) continue;
    text += level.Name();
    text += ' ';
  }
  text += "] writeTo: [ ";
  // Iterates the snapshot taken above, so a concurrent Add or Remove does not disturb this loop.
  for (const std::shared_ptr<Targets::Target>& target : *targets) {
    text += RuleTargetText(*target);
    text += ' ';
  }
  text += ']';
  if (final) text += " final: True";
  if (finalMinLevel) {
    text += " finalMinLevel: ";
    text += finalMinLevel->Name();
  }
  return text;
}

}  // namespace Inkwell::Config
