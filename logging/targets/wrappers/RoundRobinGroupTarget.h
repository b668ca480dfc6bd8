// RoundRobinGroupTarget ("RoundRobinGroup"): writes each event to the next member in turn: 0, 1,
// ..., n - 1, 0, ... The turn is a 32-bit unsigned counter that starts at its largest value and
// is incremented atomically (the group takes no target lock); the member is the new value modulo
// the member count, so the turn stays valid when the counter wraps. A group without members
// completes every event at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "logging/AsyncLogEventInfo.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class RoundRobinGroupTarget : public CompoundTargetBase {
 public:
  RoundRobinGroupTarget() = default;
  explicit RoundRobinGroupTarget(TargetList targets) : CompoundTargetBase(std::move(targets)) {}

  // The turn counter's current value (the last turn taken).
  uint32_t TurnCounter() const noexcept { return currentTarget_.load(); }
  // For tests: sets the turn counter (the next event goes to member (value + 1) % count).
  void SetTurnCounterForTesting(uint32_t value) noexcept { currentTarget_.store(value); }

 protected:
  using CompoundTargetBase::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) override;

 private:
  std::atomic<uint32_t> currentTarget_{UINT32_MAX};
};

}  // namespace Inkwell::Targets::Wrappers
