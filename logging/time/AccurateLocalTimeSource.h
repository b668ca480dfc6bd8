// AccurateLocalTimeSource ("AccurateLocal"): the local time, read on every call.
#pragma once

#include "logging/time/TimeSource.h"

namespace Inkwell::Time {

class AccurateLocalTimeSource : public TimeSource {
 public:
  AccurateLocalTimeSource() = default;
  Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const override { return systemTime.ToLocalTime(); }
  Platform::DateTime Time() const override { return Platform::DateTime::Now(); }
};

}  // namespace Inkwell::Time
