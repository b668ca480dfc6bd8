// LoggingRule: which loggers (by name pattern) send which levels to which targets, through which
// filters, and whether later rules are still consulted. The configuration keeps its rules in
// order; the chain builder applies them to each logger (a matching rule's ChildRules are visited
// right after it).
//
// Defaults: no level (the shared all-off level filter), the None matcher (no logger matches until
// LoggerNamePattern is set), no targets, child rules or filters, FilterDefaultAction Ignore (the
// answer of a chain element whose filters all say Neutral; DefaultFilterResult is the same value),
// not Final, no FinalMinLevel.
//
// Levels: EnableLoggingForLevel(s) / DisableLoggingForLevel(s) set or clear flags from the
// minimum's ordinal up to min(maximum, Fatal); a minimum of Off (or a single level Off) does
// nothing; an absent level is ArgumentNullException ("level", "minLevel", "maxLevel"). These, and
// setting FinalMinLevel, replace the level filter by a fixed copy of the current levels with the
// change applied (so levels that came from layouts are fixed from then on).
//
// Threads: the level filter and the name matcher are immutable objects replaced as a whole, read
// without waiting for a writer; changes by code are serialised among themselves. Targets,
// ChildRules and Filters are lists under their own locks, read through snapshots (one shared empty
// list when empty, and the same snapshot object until the list changes). Final and
// FilterDefaultAction are atomics.
//
// ToString: "logNamePattern: (<argument>:<mode>) levels: [ <names> ] writeTo: [ <targets> ]"
// followed by " final: True" and " finalMinLevel: <level>" when they apply; e.g.
// "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile ]".
//
// Example:
//   auto rule = std::make_shared<LoggingRule>("*", LogLevel::Debug, LogLevel::Fatal, fileTarget);
//   rule->SetFinal(true);
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/LoggerNameMatcher.h"
#include "logging/config/LoggingRuleLevelFilter.h"
#include "logging/filters/FilterResult.h"
#include "logging/internal/CopyOnWriteList.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/Object.h"

namespace Inkwell::Targets {
class Target;
}
namespace Inkwell::Filters {
class Filter;
}

namespace Inkwell::Config {

class LoggingRule : public Platform::Object {
 public:
  using TargetList = Internal::CopyOnWriteList<std::shared_ptr<Targets::Target>>;
  using RuleList = Internal::CopyOnWriteList<std::shared_ptr<LoggingRule>>;
  using FilterList = Internal::CopyOnWriteList<std::shared_ptr<Filters::Filter>>;

  // All defaults; `ruleName` identifies the rule in messages.
  explicit LoggingRule(std::optional<std::string> ruleName = std::nullopt);
  // A rule for the loggers matching `loggerNamePattern`, the levels from `minLevel` to `maxLevel`,
  // writing to `target` (null: ArgumentNullException "target").
  LoggingRule(std::optional<std::string_view> loggerNamePattern, std::optional<LogLevel> minLevel,
              std::optional<LogLevel> maxLevel, std::shared_ptr<Targets::Target> target);
  ~LoggingRule() override;
  LoggingRule(const LoggingRule&) = delete;
  LoggingRule& operator=(const LoggingRule&) = delete;

  // ---- Settings ----

  const std::optional<std::string>& RuleName() const noexcept { return ruleName_; }

  // The matcher's pattern ("" when none was set).
  std::string LoggerNamePattern() const { return NameMatcher()->Pattern(); }
  // Replaces the matcher by LoggerNameMatcher::Create(pattern).
  void SetLoggerNamePattern(std::optional<std::string_view> pattern);
  std::shared_ptr<const LoggerNameMatcher> NameMatcher() const noexcept { return matcher_.Load(); }

  bool Final() const noexcept { return final_.load(std::memory_order_relaxed); }
  void SetFinal(bool value) noexcept { final_.store(value, std::memory_order_relaxed); }

  Filters::FilterResult FilterDefaultAction() const noexcept { return filterDefaultAction_.load(std::memory_order_relaxed); }
  void SetFilterDefaultAction(Filters::FilterResult value) noexcept {
    filterDefaultAction_.store(value, std::memory_order_relaxed);
  }
  Filters::FilterResult DefaultFilterResult() const noexcept { return FilterDefaultAction(); }
  void SetDefaultFilterResult(Filters::FilterResult value) noexcept { SetFilterDefaultAction(value); }

  // ---- Levels ----

  std::shared_ptr<const ILoggingRuleLevelFilter> LevelFilter() const noexcept { return levelFilter_.Load(); }
  // Installs another level filter (the file loader's dynamic ones); null restores the all-off one.
  void SetLevelFilter(std::shared_ptr<const ILoggingRuleLevelFilter> filter);

  std::optional<LogLevel> FinalMinLevel() const { return LevelFilter()->FinalMinLevel(); }
  void SetFinalMinLevel(std::optional<LogLevel> level);

  // The enabled levels, Trace to Fatal.
  std::vector<LogLevel> Levels() const;
  // False for Off; else the level's flag.
  bool IsLoggingEnabledForLevel(const LogLevel& level) const;

  void EnableLoggingForLevel(const std::optional<LogLevel>& level);
  void DisableLoggingForLevel(const std::optional<LogLevel>& level);
  void EnableLoggingForLevels(const std::optional<LogLevel>& minLevel, const std::optional<LogLevel>& maxLevel);
  void DisableLoggingForLevels(const std::optional<LogLevel>& minLevel, const std::optional<LogLevel>& maxLevel);
  // Clears Trace to Fatal, then enables the range.
  void SetLoggingLevels(const std::optional<LogLevel>& minLevel, const std::optional<LogLevel>& maxLevel);

  // ---- Matching and lists ----

  bool NameMatches(std::string_view loggerName) const { return NameMatcher()->NameMatches(loggerName); }

  TargetList& Targets() noexcept { return targets_; }
  const TargetList& Targets() const noexcept { return targets_; }
  RuleList& ChildRules() noexcept { return childRules_; }
  const RuleList& ChildRules() const noexcept { return childRules_; }
  FilterList& Filters() noexcept { return filters_; }
  const FilterList& Filters() const noexcept { return filters_; }

  TargetList::Snapshot GetTargetsThreadSafe() const { return targets_.GetSnapshot(); }
  RuleList::Snapshot GetChildRulesThreadSafe() const { return childRules_.GetSnapshot(); }
  FilterList::Snapshot GetFiltersThreadSafe() const { return filters_.GetSnapshot(); }

  std::string ToString() const override;

 private:
  // Publishes a fixed copy of the current level filter with `change` applied.
  template <typename Change>
  void UpdateLevels(Change change);

  std::optional<std::string> ruleName_;
  Internal::PublishedPointer<const ILoggingRuleLevelFilter> levelFilter_;
  Internal::PublishedPointer<const LoggerNameMatcher> matcher_;
  std::mutex levelUpdateMutex_;  // serialises changes of the level filter made by code
  TargetList targets_;
  RuleList childRules_;
  FilterList filters_;
  std::atomic<Filters::FilterResult> filterDefaultAction_{Filters::FilterResult::Ignore};
  std::atomic<bool> final_{false};
};

}  // namespace Inkwell::Config
