// TargetWithFilterChain: one node of a logger's per-level chain of targets, and the builder of
// those chains from a configuration's rules.
//
// A node is immutable once built: its target, the filter list of the rule that added it (one
// shared list per rule, the shared empty list when the rule has none, so "the same list as the
// previous node" is a pointer test), the rule's FilterDefaultAction, the next node and the
// stack-trace needs of the chain from this node on (the union of its targets' needs). The only
// thing made later is the call-site class-name cache, created on first use by compare-exchange.
//
// BuildLoggerConfiguration walks the rules in order (child rules right after their rule) and gives
// one chain head per level ordinal (Trace .. Off; the Off slot is always empty), or the shared
// empty configuration when no rule added anything:
//   - levels below the threshold are skipped;
//   - a rule marked Final suppresses its levels for later rules; a rule with a FinalMinLevel sets
//     the suppression of every level to "below FinalMinLevel" (lifting an earlier Final);
//   - a node without filters for a target the level's chain already has without filters is
//     dropped, with one Warn per rule;
//   - a rule with a FinalMinLevel, filters and no targets puts its filters in front of the filters
//     of the nodes of every level at or above that level.
//
// A write in progress marks the writing thread (WriteScope), so a configuration change asked for
// by that very thread is left to another one. A target's write entry points mark the thread too:
// a wrapper's worker thread writing into its wrapped target counts as writing.
//
// Example:
//   auto chains = TargetWithFilterChain::BuildLoggerConfiguration("MyApp.Db", rules, LogLevel::Trace);
//   for (auto node = (*chains)[LogLevel::Info.Ordinal()]; node; node = node->NextInChain()) ...
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/filters/FilterResult.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/PublishedPointer.h"

namespace Inkwell::Targets {
class Target;
}
namespace Inkwell::Filters {
class Filter;
}
namespace Inkwell::Config {
class LoggingRule;
}

namespace Inkwell {

class TargetWithFilterChain {
 public:
  using FilterList = std::shared_ptr<const std::vector<std::shared_ptr<Filters::Filter>>>;
  using NodePtr = std::shared_ptr<const TargetWithFilterChain>;
  // One chain head per level ordinal, Trace (0) to Off (6).
  using LevelChains = std::array<NodePtr, 7>;
  using LevelChainsPtr = std::shared_ptr<const LevelChains>;

  // A node; `filterChain` null stands for the shared empty list.
  TargetWithFilterChain(std::shared_ptr<Targets::Target> target, FilterList filterChain,
                        Filters::FilterResult filterDefaultAction, NodePtr nextInChain = nullptr);
  TargetWithFilterChain(const TargetWithFilterChain&) = delete;
  TargetWithFilterChain& operator=(const TargetWithFilterChain&) = delete;

  const std::shared_ptr<Targets::Target>& Target() const noexcept { return target_; }
  const FilterList& FilterChain() const noexcept { return filterChain_; }
  Filters::FilterResult FilterDefaultAction() const noexcept { return filterDefaultAction_; }
  const NodePtr& NextInChain() const noexcept { return nextInChain_; }
  // What the chain from this node on needs of the call site.
  Config::StackTraceUsage StackTraceUsage() const noexcept { return stackTraceUsage_; }

  // The node's class-name cache (1000 entries), created on first use.
  Internal::CallSiteClassNameCache& CallSiteClassNameCache() const;

  // The one shared empty filter list.
  static const FilterList& EmptyFilterList();
  // The one shared configuration without any chain.
  static const LevelChainsPtr& EmptyConfiguration();

  // Marks, for its lifetime, a write on the calling thread (a logger's write through its chain, or
  // a write into a target). Nested writes nest.
  class WriteScope {
   public:
    WriteScope() noexcept;
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
  };
  // Whether the calling thread is inside a write (through a chain, or into a target).
  static bool CurrentThreadIsWriting() noexcept;

  // The chains for a logger of that name under the threshold, from the rules in order; null when
  // no rule added a target (callers use EmptyConfiguration()).
  static LevelChainsPtr BuildLoggerConfiguration(std::string_view loggerName,
                                                 const std::vector<std::shared_ptr<Config::LoggingRule>>& rules,
                                                 const LogLevel& globalLogLevel);

 private:
  std::shared_ptr<Targets::Target> target_;
  FilterList filterChain_;
  Filters::FilterResult filterDefaultAction_;
  NodePtr nextInChain_;
  Config::StackTraceUsage stackTraceUsage_;
  mutable Internal::PublishedPointer<Internal::CallSiteClassNameCache> classNameCache_;
};

}  // namespace Inkwell
