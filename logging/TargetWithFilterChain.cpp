/*
 * Turns a logger name and a rule list into one immutable linked chain of target nodes per level.
 * ChainBuilder walks the rules depth-first, appends pending nodes to per-level vectors, and tracks
 * suppression and the filters gathered from filter-only rules with a final minimum level.
 * BuildLoggerConfiguration then merges those filters into each level's nodes and links the vector
 * into real nodes from tail to head. Because a node's constructor folds in the next node's
 * stack-trace needs, the tail must exist before the head. The file also holds the thread-local
 * write counter behind WriteScope and the lazily published class-name cache.
 */
#include "logging/TargetWithFilterChain.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/config/LoggingRule.h"
#include "logging/filters/Filter.h"
#include "logging/internal/CopyOnWriteList.h"
#include "logging/targets/Target.h"

namespace Inkwell {

namespace {

using Filters::FilterResult;
using FilterList = TargetWithFilterChain::FilterList;
using TargetPtr = std::shared_ptr<Targets::Target>;

// The builder's loops cover ordinals 0 to 5 only, so slot 6 (Off) of LevelChains is never filled.
constexpr int kLoggingLevels = 6;  // Trace .. Fatal

// A node still to be built. Every NodeSpec from one rule holds the same `filters` pointer.
struct NodeSpec {
  TargetPtr target;
  FilterList filters;
  FilterResult action;
};

// What the builder collects while it walks the rules.
struct ChainBuilder {
  std::string_view loggerName;
  int threshold = 0;
  std::array<std::vector<NodeSpec>, kLoggingLevels> chains;
  // Set by a Final rule for the levels it enabled. Overwritten for every level at or above the
  // threshold by any rule with a FinalMinLevel.
  std::array<bool, kLoggingLevels> suppressed{};
  std::array<std::vector<std::shared_ptr<Filters::Filter>>, kLoggingLevels> finalMinFilters;
  // The default action of the first rule whose filters were gathered at that level. Rules with
  // another action add nothing there.
  std::array<std::optional<FilterResult>, kLoggingLevels> finalMinActions;

  void AddRule(const Config::LoggingRule& rule) {
    // Returning here also skips the rule's children: a child is visited only when its parent
    // matches.
    if (!rule.NameMatches(loggerName)) return;
    const FilterList filters = rule.GetFiltersThreadSafe();
    const auto targets = rule.GetTargetsThreadSafe();
    const std::optional<LogLevel> finalMinLevel = rule.FinalMinLevel();
    // Only rules with a FinalMinLevel other than Off, with filters and with no targets, contribute
    // gathered filters.
    if (finalMinLevel && *finalMinLevel != LogLevel::Off && !filters->empty() && targets->empty()) {
      CollectFinalMinLevelFilters(rule, *finalMinLevel, *filters);
    }
    // This runs even for a rule without targets, so such a rule still updates suppression.
    AddTargets(rule, finalMinLevel, filters, *targets);
    // Children come right after their parent, so they see the suppression their parent just set.
    for (const auto& child : *rule.GetChildRulesThreadSafe()) {
      if (child) AddRule(*child);
    }
  }

  void CollectFinalMinLevelFilters(const Config::LoggingRule& rule, const LogLevel& finalMinLevel,
                                   const std::vector<std::shared_ptr<Filters::Filter>>& filters) {
    const FilterResult action = rule.FilterDefaultAction();
    for (int ordinal = finalMinLevel.Ordinal(); ordinal < kLoggingLevels; ++ordinal) {
      // Once a level has a gathered action, a later rule with a different action is skipped at
      // that level but may still contribute at other levels.
      if (finalMinActions[ordinal] && *finalMinActions[ordinal] != action) continue;
      finalMinFilters[ordinal].insert(finalMinFilters[ordinal].end(), filters.begin(), filters.end());
      finalMinActions[ordinal] = action;
    }
  }

  void AddTargets(const Config::LoggingRule& rule, const std::optional<LogLevel>& finalMinLevel,
                  const FilterList& filters, const std::vector<TargetPtr>& targets) {
    bool warned = false;
    const FilterResult action = rule.FilterDefaultAction();
    const bool final = rule.Final();
    for (int ordinal = 0; ordinal < kLoggingLevels; ++ordinal) {
      // Levels below the global threshold are skipped before suppression is touched, so their
      // flags stay as they were.
      if (ordinal < threshold) continue;
      if (finalMinLevel) {
        // A FinalMinLevel rule resets suppression: levels below it become suppressed and the rest
        // are lifted, even if an earlier Final had blocked them.
        suppressed[ordinal] = ordinal < finalMinLevel->Ordinal();
      } else if (suppressed[ordinal]) {
        continue;
      }
      const LogLevel level = LogLevel::FromOrdinal(ordinal);
      // A level the rule does not enable gets no node and no Final mark.
      if (!rule.IsLoggingEnabledForLevel(level)) continue;
      // Marked after the check, so a Final rule's own nodes are still added and only later rules
      // are blocked.
      if (final) suppressed[ordinal] = true;
      std::vector<NodeSpec>& chain = chains[ordinal];
      for (const TargetPtr& target : targets) {
        if (!target) continue;
        // A duplicate needs no filters on both sides; a node with filters never counts as one, and
        // never blocks one.
        if (filters->empty() && std::any_of(chain.begin(), chain.end(), [&](const NodeSpec& node) {
              return node.target == target && node.filters->empty();
            })) {
          // `warned` covers all levels and targets of this rule, so there is at most one warning
          // per rule.
          if (!warned) {
            warned = true;
            InternalLogger::Warn(
                "Logger: {0} configured with duplicate output to target: {1}. LoggingRule with NamePattern='{2}' and "
                "Level={3} has been skipped.",
                std::string(loggerName), target->ToString(), rule.LoggerNamePattern(), level);
          }
          continue;
        }
        chain.push_back(NodeSpec{target, filters, action});
      }
    }
  }

  // Puts the collected final-minimum-level filters in front of the nodes' own, from the head up to
  // the first node that has filters of its own with another default action.
  void MergeFinalMinLevelFilters(int ordinal) {
    // Levels where nothing was gathered keep their nodes unchanged.
    if (finalMinFilters[ordinal].empty()) return;
    const FilterResult action = *finalMinActions[ordinal];
    const FilterList collected =
        std::make_shared<const std::vector<std::shared_ptr<Filters::Filter>>>(finalMinFilters[ordinal]);
    // Nodes that shared a list share the merged one, so it is still evaluated once for them.
    std::map<const void*, FilterList> merged;
    for (NodeSpec& node : chains[ordinal]) {
      // The walk stops at the first node with its own filters and another action. Nodes without
      // filters are merged regardless of their action, and take the gathered action.
      if (!node.filters->empty() && node.action != action) break;
      // Keyed by the address of the node's own list, so nodes sharing the empty list, or one
      // rule's list, get one shared merged list.
      FilterList& list = merged[node.filters.get()];
      if (!list) {
        if (node.filters->empty()) {
          list = collected;
        } else {
          // The gathered filters come first, followed by the node's own.
          auto combined = std::make_shared<std::vector<std::shared_ptr<Filters::Filter>>>(*collected);
          combined->insert(combined->end(), node.filters->begin(), node.filters->end());
          list = std::move(combined);
        }
      }
      node.filters = list;
      node.action = action;
    }
  }
};

}  // namespace

// A null filter list becomes the shared empty list, which keeps the pointer comparisons valid.
// Stack-trace usage is the OR of this target's needs and the next node's, so the head covers the
// whole chain.
TargetWithFilterChain::TargetWithFilterChain(std::shared_ptr<Targets::Target> target, FilterList filterChain,
                                             Filters::FilterResult filterDefaultAction, NodePtr nextInChain)
    : target_(std::move(target)),
      filterChain_(filterChain ? std::move(filterChain) : EmptyFilterList()),
      filterDefaultAction_(filterDefaultAction),
      nextInChain_(std::move(nextInChain)),
      stackTraceUsage_((target_ ? target_->StackTraceUsage() : Config::StackTraceUsage::None) |
                       (nextInChain_ ? nextInChain_->StackTraceUsage() : Config::StackTraceUsage::None)) {}

Internal::CallSiteClassNameCache& TargetWithFilterChain::CallSiteClassNameCache() const {
  std::shared_ptr<Internal::CallSiteClassNameCache> cache = classNameCache_.Load();
  if (!cache) {
    // The pointer returned by PublishIfEmpty is the one used, so callers racing on first use
    // continue with the cache that ends up stored.
    cache = classNameCache_.PublishIfEmpty(
        std::make_shared<Internal::CallSiteClassNameCache>(Internal::kCallSiteClassNameCacheSize));
  }
  return *cache;  // the node keeps the published cache for its whole life
}

namespace {

// The writes under way on the calling thread (plain data: still readable once exit() has
// destroyed the exiting thread's thread-local objects).
thread_local int tWrites = 0;

}  // namespace

// A counter rather than a flag, so nested WriteScopes keep the thread marked until the outermost
// one ends.
TargetWithFilterChain::WriteScope::WriteScope() noexcept { ++tWrites; }

TargetWithFilterChain::WriteScope::~WriteScope() { --tWrites; }

bool TargetWithFilterChain::CurrentThreadIsWriting() noexcept { return tWrites > 0; }

const FilterList& TargetWithFilterChain::EmptyFilterList() {
  return Internal::CopyOnWriteList<std::shared_ptr<Filters::Filter>>::EmptyList();
}

const TargetWithFilterChain::LevelChainsPtr& TargetWithFilterChain::EmptyConfiguration() {
  // Allocated and never freed, so the returned reference stays valid even after static destructors
  // have run during exit.
  static const auto* empty = new LevelChainsPtr(std::make_shared<const LevelChains>());  // never destroyed
  return *empty;
}

TargetWithFilterChain::LevelChainsPtr TargetWithFilterChain::BuildLoggerConfiguration(
    std::string_view loggerName, const std::vector<std::shared_ptr<Config::LoggingRule>>& rules,
    const LogLevel& globalLogLevel) {
  ChainBuilder builder;
  builder.loggerName = loggerName;
  // Level ordinals below this value get no nodes at all.
  builder.threshold = globalLogLevel.Ordinal();
  for (const auto& rule : rules) {
    if (rule) builder.AddRule(*rule);
  }

  auto result = std::make_shared<LevelChains>();
  bool any = false;
  for (int ordinal = 0; ordinal < kLoggingLevels; ++ordinal) {
    std::vector<NodeSpec>& chain = builder.chains[ordinal];
    // Levels with no nodes keep a null head.
    if (chain.empty()) continue;
    builder.MergeFinalMinLevelFilters(ordinal);
    // Built from the tail back, so each node is complete (next node, stack-trace needs) when made.
    NodePtr next;
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
      // Walking backwards, each new node takes the previously built one as its next, so the last
      // node built is the head.
      next = std::make_shared<const TargetWithFilterChain>(node->target, node->filters, node->action, std::move(next));
    }
    (*result)[ordinal] = std::move(next);
    any = true;
  }
  // Null when no level got a node, even if some rules matched the name.
  if (!any) return nullptr;
  return result;
}

}  // namespace Inkwell
