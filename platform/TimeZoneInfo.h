// The two time zones the program needs: UTC and the local zone of the system's time-zone data
// (TZ honoured; tests set it through TestSupport::ScopedTimeZone). Offsets with seconds (local mean
// time before standard time zones) are cut to whole minutes toward zero.
#pragma once

#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace Platform {

class TimeZoneInfo {
 public:
  static const TimeZoneInfo& Local();
  static const TimeZoneInfo& Utc();

  // The offset from UTC at dateTime. A Utc value is an instant. Another value is a wall time in
  // this zone (a Local value from another zone cannot occur here): in an hour a clock change repeats
  // it is read as standard time (unless it carries the daylight-saving mark, see
  // DateTime::IsAmbiguousDaylightSavingTime), in an hour the change skips the standard offset applies.
  TimeSpan GetUtcOffset(DateTime dateTime) const;

 private:
  explicit TimeZoneInfo(bool utc) : utc_(utc) {}
  bool utc_;
};

}  // namespace Platform
