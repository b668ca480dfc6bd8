/*
 * Supplies the two zones as lazily built statics and computes offsets. UTC is always zero;
 * otherwise the system's local-zone data is consulted by instant or wall time.
 */
#include "platform/TimeZoneInfo.h"

#include "platform/internal/LocalTimeZone.h"

namespace Platform {

const TimeZoneInfo& TimeZoneInfo::Local() {
  static const TimeZoneInfo local(false);
  return local;
}

const TimeZoneInfo& TimeZoneInfo::Utc() {
  static const TimeZoneInfo utc(true);
  return utc;
}

TimeSpan TimeZoneInfo::GetUtcOffset(DateTime dateTime) const {
  if (utc_) {
    return TimeSpan::Zero();
  }
  if (dateTime.Kind() == DateTimeKind::Utc) {
    // A Utc value is an instant, so the offset is looked up from UTC ticks.
    return TimeSpan(Internal::LocalOffsetFromUtc(dateTime.Ticks()).offsetTicks);
  }
  // Other kinds are wall times; the daylight-saving mark picks which pass of a repeated hour is
  // meant.
  return TimeSpan(Internal::LocalOffsetFromLocal(dateTime.Ticks(), dateTime.IsAmbiguousDaylightSavingTime()));
}

}  // namespace Platform
