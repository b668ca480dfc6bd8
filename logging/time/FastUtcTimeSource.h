// FastUtcTimeSource ("FastUTC"): the UTC time, read once per millisecond tick.
#pragma once

#include "logging/time/CachedTimeSource.h"

namespace Inkwell::Time {

class FastUtcTimeSource : public CachedTimeSource {
 public:
  FastUtcTimeSource() = default;
  Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const override { return systemTime.ToUniversalTime(); }

 protected:
  Platform::DateTime FreshTime() const override { return Platform::DateTime::UtcNow(); }
};

}  // namespace Inkwell::Time
