// CompoundTargetBase: the base of the group targets, which own an ordered list of member targets
// and decide per event which members receive it (SplitGroupTarget, FallbackGroupTarget,
// RandomizeGroupTarget, RoundRobinGroupTarget). Members are any targets, wrappers and other
// groups included.
//
// - Targets: the members in configuration order, empty for a new group. The list is replaced
//   whole (SetTargets, AddTarget), so a write on another thread keeps the list it read; members
//   are set at configuration time.
// - Write(LogEventInfo): NotSupportedException "This target must not be invoked in a synchronous
//   way.": a group only hands events on with their continuations.
// - FlushAsync: every member's Flush runs as its own work item on IThreadPool::Current() (taken at
//   the call); the continuation runs once, after every member has reported, with their errors
//   combined (AsyncHelpers::GetCombinedException). With no members it completes at once.
// - ToString: without a Name and with members, the registered name followed by the members' text
//   forms in brackets ("SplitGroup[FileTarget(Name=a), FileTarget(Name=b)]"), computed once and
//   kept until the members change; otherwise the wrapper text form ("SplitGroup(Name=all)").
//
// The fallback group hands out continuations that keep the group alive; groups are made with
// std::make_shared (the item registry does so).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/targets/Target.h"

namespace Inkwell::Targets::Wrappers {

class CompoundTargetBase : public Target, public std::enable_shared_from_this<CompoundTargetBase> {
 public:
  using TargetList = std::vector<std::shared_ptr<Target>>;

  // A snapshot of the members (never null).
  std::shared_ptr<const TargetList> TargetsSnapshot() const;
  // A copy of the members, in order.
  TargetList Targets() const { return *TargetsSnapshot(); }
  void SetTargets(TargetList targets);
  void AddTarget(std::shared_ptr<Target> target);

  std::string ToString() const override;

 protected:
  CompoundTargetBase();
  explicit CompoundTargetBase(TargetList targets);

  using Target::Write;
  void Write(const LogEventInfo& logEvent) override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;

 private:
  Internal::PublishedPointer<const TargetList> targets_;
  // The bracketed text form of the unnamed group; cleared when the members change.
  mutable Internal::PublishedPointer<const std::string> bracketText_;
};

}  // namespace Inkwell::Targets::Wrappers
