// SplitGroupTarget ("SplitGroup"): writes every event to all members, in list order.
//
// With more than one member each event gets a counted continuation: member errors are collected
// (under a lock; members may complete on several threads at once) and the event's own
// continuation runs once, after the last member reported, with no error, the one error, or an
// InkwellRuntimeException listing them all. With one member the event's continuation goes to it
// unchanged; with none it completes at once. A batch goes to every member; each member but the
// last receives its own copy of the list. Entered under the target lock.
//
// Example:
//   auto group = std::make_shared<SplitGroupTarget>(SplitGroupTarget::TargetList{file, console});
#pragma once

#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class SplitGroupTarget : public CompoundTargetBase {
 public:
  SplitGroupTarget() = default;
  explicit SplitGroupTarget(TargetList targets) : CompoundTargetBase(std::move(targets)) {}

  // The continuation that calls `asyncContinuation` once, after `count` calls, with their errors
  // combined.
  static AsyncContinuation CountedContinuation(AsyncContinuation asyncContinuation, int32_t count);

 protected:
  using CompoundTargetBase::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;
};

}  // namespace Inkwell::Targets::Wrappers
