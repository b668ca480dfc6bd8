// RepeatingTargetWrapper ("RepeatingWrapper"): writes each event RepeatCount times (3), one write
// after the other completes. The first failure ends the sequence and reaches the event's
// continuation; RepeatCount 0 completes at once without writing. Writes that complete at once are
// followed from a loop (Internal::AsyncHelpers::Repeat), so a large count does not grow the stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class RepeatingTargetWrapper : public WrapperTargetBase {
 public:
  RepeatingTargetWrapper();
  RepeatingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t repeatCount);
  ~RepeatingTargetWrapper() override;

  int32_t RepeatCount() const noexcept { return repeatCount_.load(std::memory_order_acquire); }
  void SetRepeatCount(int32_t value) noexcept { repeatCount_.store(value, std::memory_order_release); }

 protected:
  void Write(const AsyncLogEventInfo& logEvent) override;
  using WrapperTargetBase::Write;

 private:
  std::atomic<int32_t> repeatCount_{3};
};

}  // namespace Inkwell::Targets::Wrappers
