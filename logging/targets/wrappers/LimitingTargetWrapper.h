// LimitingTargetWrapper ("LimitingWrapper"): passes at most MessageLimit events per Interval,
// measured on the events' time stamps. A new interval starts at an event whose time stamp is more
// than Interval after the current interval's start (an event exactly Interval after it stays in the
// old one). Events over the limit complete at once with no error. A MessageLimit rendering 0 or
// less means no limit. Initialisation fails for a fixed MessageLimit or Interval of 0 or less
// ("The LimitingTargetWrapper's MessageLimit property must be > 0.", "The LimitingTargetWrapper's
// property Interval must be > 0.") and starts a fresh interval. Writes come one at a time under the
// target lock; MessagesWrittenCount may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace Inkwell::Targets::Wrappers {

class LimitingTargetWrapper : public WrapperTargetBase {
 public:
  using IntLayout = std::shared_ptr<Layouts::TypedLayout<int32_t>>;
  using TimeSpanLayout = std::shared_ptr<Layouts::TypedLayout<Platform::TimeSpan>>;

  LimitingTargetWrapper();
  LimitingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t messageLimit, Platform::TimeSpan interval);
  ~LimitingTargetWrapper() override;

  IntLayout MessageLimit() const { return messageLimit_.Load(); }
  void SetMessageLimit(IntLayout value) { messageLimit_.Store(std::move(value)); }
  TimeSpanLayout Interval() const { return interval_.Load(); }
  void SetInterval(TimeSpanLayout value) { interval_.Store(std::move(value)); }
  int32_t MessagesWrittenCount() const noexcept { return messagesWrittenCount_.load(std::memory_order_acquire); }

 protected:
  void InitializeTarget() override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  using WrapperTargetBase::Write;

 private:
  Internal::PublishedPointer<Layouts::TypedLayout<int32_t>> messageLimit_;
  Internal::PublishedPointer<Layouts::TypedLayout<Platform::TimeSpan>> interval_;
  std::atomic<int32_t> messagesWrittenCount_{0};
  Platform::DateTime firstWriteInInterval_ = Platform::DateTime::MinValue();  // under the target lock
};

}  // namespace Inkwell::Targets::Wrappers
