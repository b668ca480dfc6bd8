// Internal to platform/: do not include from other folders; use TimeZoneInfo.h and DateTime.h.
//
// The local time zone as the system's time-zone data gives it (localtime_r, tm_gmtoff; TZ honoured
// after tzset). Offsets are cut to whole minutes toward zero (local mean time such as +00:19:32
// becomes +00:19) and held within +/-14 h, so every offset is one a DateTimeOffset can carry.
#pragma once

#include <cstdint>

namespace Platform::Internal {

struct LocalOffset {
  int64_t offsetTicks = 0;
  // The wall time falls in a repeated hour and this is not its standard-time reading.
  bool ambiguousDst = false;
};

// The offset in force at a UTC instant (ticks since 0001-01-01 UTC; any int64 value is accepted).
LocalOffset LocalOffsetFromUtc(int64_t utcTicks);

// The offset for a local wall time. A time that occurs once has its one offset. In a repeated hour
// standard time is taken (the daylight-saving reading when preferDaylight); in a skipped hour the
// standard offset. Where both or neither reading is daylight-saving time (a change of the standard
// offset), the smaller offset counts as standard.
int64_t LocalOffsetFromLocal(int64_t localTicks, bool preferDaylight = false);

}  // namespace Platform::Internal
