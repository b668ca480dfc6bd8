// RandomizeGroupTarget ("RandomizeGroup"): writes each event to one member drawn uniformly at
// random. The generator (std::mt19937) is seeded once from Platform::FillRandomBytes, so an
// installed TestSupport::DeterministicRandom makes the choices repeatable, and is used under its
// own lock. A group without members completes every event at once. Entered under the target lock.
#pragma once

#include <mutex>
#include <random>

#include "logging/AsyncLogEventInfo.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class RandomizeGroupTarget : public CompoundTargetBase {
 public:
  RandomizeGroupTarget();
  explicit RandomizeGroupTarget(TargetList targets);

 protected:
  using CompoundTargetBase::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;

 private:
  std::mutex randomLock_;
  std::mt19937 random_;
};

}  // namespace Inkwell::Targets::Wrappers
