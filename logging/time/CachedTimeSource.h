// CachedTimeSource: the base of the fast sources. The clock is read (FreshTime) at most once per
// value of Environment::TickCount(); calls within the same millisecond tick share one time.
//
// Any thread may call Time(). The last time is kept as one 64-bit word (ticks and kind) stored
// with release before the tick that it belongs to, and a reader that sees that tick with acquire
// reads it after; a time is never torn.
#pragma once

#include <atomic>
#include <cstdint>

#include "logging/time/TimeSource.h"

namespace Inkwell::Time {

class CachedTimeSource : public TimeSource {
 public:
  Platform::DateTime Time() const override;

 protected:
  CachedTimeSource() = default;
  // Reads the clock.
  virtual Platform::DateTime FreshTime() const = 0;

 private:
  mutable std::atomic<int32_t> lastTick_{-1};
  mutable std::atomic<uint64_t> lastTime_{0};  // 0: nothing read yet
};

}  // namespace Inkwell::Time
