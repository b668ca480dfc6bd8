// The level filters of a logging rule: which of the six logging levels (Trace to Fatal) the rule
// enables, and the rule's final minimum level.
//
//   ILoggingRuleLevelFilter   the interface a rule holds
//   LoggingRuleLevelFilter    fixed flags and final minimum level; the shared Off() instance (no
//                             level, no final minimum) is the filter of every new rule
//   DynamicLogLevelFilter, DynamicRangeLevelFilter (their own headers)   levels given by layouts
//
// Filters are immutable once a rule holds them: a change made through the rule's programmatic
// interface takes GetSimpleFilterForUpdate() (a fixed copy of the current levels), changes the
// copy and publishes it as the rule's new filter. So a rule whose levels came from layouts becomes
// fixed once code changes it.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "logging/LogLevel.h"

namespace Inkwell::Config {

class LoggingRuleLevelFilter;

// One flag per logging level, indexed by ordinal (Trace 0 ... Fatal 5).
using LogLevelFlags = std::array<bool, 6>;

class ILoggingRuleLevelFilter {
 public:
  virtual ~ILoggingRuleLevelFilter() = default;

  virtual LogLevelFlags LogLevels() const = 0;
  virtual std::optional<LogLevel> FinalMinLevel() const = 0;
  // A fixed filter with the current levels and final minimum level, to be changed and published.
  virtual LoggingRuleLevelFilter GetSimpleFilterForUpdate() const = 0;
};

class LoggingRuleLevelFilter final : public ILoggingRuleLevelFilter {
 public:
  LoggingRuleLevelFilter() = default;
  LoggingRuleLevelFilter(const LogLevelFlags& levels, std::optional<LogLevel> finalMinLevel) noexcept
      : levels_(levels), finalMinLevel_(finalMinLevel) {}
  LoggingRuleLevelFilter(const LoggingRuleLevelFilter&) = default;
  LoggingRuleLevelFilter& operator=(const LoggingRuleLevelFilter&) = default;

  // The shared all-off filter (never destroyed).
  static const std::shared_ptr<const LoggingRuleLevelFilter>& Off();

  LogLevelFlags LogLevels() const override { return levels_; }
  std::optional<LogLevel> FinalMinLevel() const override { return finalMinLevel_; }
  LoggingRuleLevelFilter GetSimpleFilterForUpdate() const override { return *this; }

  // Changes of a copy that is not published yet.
  // Sets or clears the flags from minOrdinal up to min(maxOrdinal, 5).
  void SetLevels(int minOrdinal, int maxOrdinal, bool enabled) noexcept;
  void SetFinalMinLevel(std::optional<LogLevel> level) noexcept { finalMinLevel_ = level; }

 private:
  LogLevelFlags levels_{};
  std::optional<LogLevel> finalMinLevel_;
};

}  // namespace Inkwell::Config
