// AccurateUtcTimeSource ("AccurateUTC"): the UTC time, read on every call.
#pragma once

#include "logging/time/TimeSource.h"

namespace Inkwell::Time {

class AccurateUtcTimeSource : public TimeSource {
 public:
  AccurateUtcTimeSource() = default;
  Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const override { return systemTime.ToUniversalTime(); }
  Platform::DateTime Time() const override { return Platform::DateTime::UtcNow(); }
};

}  // namespace Inkwell::Time
