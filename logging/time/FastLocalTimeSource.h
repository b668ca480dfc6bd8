// FastLocalTimeSource ("FastLocal"): the local time, read once per millisecond tick.
#pragma once

#include "logging/time/CachedTimeSource.h"

namespace Inkwell::Time {

class FastLocalTimeSource : public CachedTimeSource {
 public:
  FastLocalTimeSource() = default;
  Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const override { return systemTime.ToLocalTime(); }

 protected:
  Platform::DateTime FreshTime() const override { return Platform::DateTime::Now(); }
};

}  // namespace Inkwell::Time
