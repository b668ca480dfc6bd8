// The level filters of a rule whose levels come from layouts, so that a configuration file can
// take them from a variable ("${var:minLevel}"). Both compute their levels whenever they are read
// (the chain builder reads them when loggers are configured), from the layouts rendered for an
// empty event and trimmed:
//
//   DynamicLogLevelFilter    one text: a level name ("Warn"), or names separated by ','
//                            ("Debug, ,Error": Debug and Error; blank pieces and "Off" are skipped)
//   DynamicRangeLevelFilter  a minimum and a maximum text ("" gives Trace and Fatal); both empty
//                            gives no level
//
// An unknown level name writes Warn "Logging rule {0} with pattern '{1}' has invalid loglevel:
// {2}" (rule name, name pattern, the offending text) with the parse error, and gives no level
// (a skipped name in a list of several). FinalMinLevel comes from a third layout in the same way
// (empty or unknown: none).
//
// Each filter remembers its last texts and flags as one immutable snapshot swapped atomically; a
// reader that finds the same texts returns the remembered flags, and one holding an older
// snapshot only parses again. Texts that give no level by the empty, unknown or "Off" paths are
// not remembered, so they are parsed (and warned about) again on the next read.
//
// A filter refers to its rule for the warning's texts: the rule owns its filter, so the filter
// must not outlive the rule.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "logging/config/LoggingRuleLevelFilter.h"
#include "logging/internal/PublishedPointer.h"

namespace Inkwell::Layouts {
class Layout;
}

namespace Inkwell::Config {

class LoggingRule;

class DynamicLogLevelFilter final : public ILoggingRuleLevelFilter {
 public:
  DynamicLogLevelFilter(const LoggingRule& rule, std::shared_ptr<Layouts::Layout> levelFilter,
                        std::shared_ptr<Layouts::Layout> finalMinLevelFilter = nullptr);

  LogLevelFlags LogLevels() const override;
  std::optional<LogLevel> FinalMinLevel() const override;
  LoggingRuleLevelFilter GetSimpleFilterForUpdate() const override;

 private:
  struct Remembered {
    std::string text;
    LogLevelFlags flags;
  };

  const LoggingRule& rule_;
  std::shared_ptr<Layouts::Layout> levelFilter_;
  std::shared_ptr<Layouts::Layout> finalMinLevelFilter_;
  mutable Internal::PublishedPointer<const Remembered> last_;
};

class DynamicRangeLevelFilter final : public ILoggingRuleLevelFilter {
 public:
  DynamicRangeLevelFilter(const LoggingRule& rule, std::shared_ptr<Layouts::Layout> minLevel,
                          std::shared_ptr<Layouts::Layout> maxLevel,
                          std::shared_ptr<Layouts::Layout> finalMinLevelFilter = nullptr);

  LogLevelFlags LogLevels() const override;
  std::optional<LogLevel> FinalMinLevel() const override;
  LoggingRuleLevelFilter GetSimpleFilterForUpdate() const override;

 private:
  struct Remembered {
    std::string minText;
    std::string maxText;
    LogLevelFlags flags;
  };

  const LoggingRule& rule_;
  std::shared_ptr<Layouts::Layout> minLevel_;
  std::shared_ptr<Layouts::Layout> maxLevel_;
  std::shared_ptr<Layouts::Layout> finalMinLevelFilter_;
  mutable Internal::PublishedPointer<const Remembered> last_;
};

}  // namespace Inkwell::Config
