// Local time through the system's time-zone data. These tests set TZ (single-threaded).
#include "platform/TimeZoneInfo.h"

#include <gtest/gtest.h>

#include "platform/DateTimeOffset.h"
#include "testing/ScopedTimeZone.h"
#include "testing/TimeText.h"

namespace {

using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::TimeSpan;
using Platform::TimeZoneInfo;
using TestSupport::Describe;
using TestSupport::ScopedTimeZone;

// Builds a UTC instant; seconds default to zero, so most cases give only hours and minutes.
DateTime Utc(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s = 0) {
  return DateTime(y, mo, d, h, mi, s, DateTimeKind::Utc);
}

DateTime Local(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s = 0) {
  return DateTime(y, mo, d, h, mi, s, DateTimeKind::Local);
}

// The source time, the expected converted text as Describe renders it, and the zone's offset in
// minutes at the source.
struct Conversion {
  DateTime from;
  const char* to;
  int32_t offsetMinutes;
};

// Checks the conversion and also the offset GetUtcOffset reports for the source value itself, so
// both paths must agree.
void ExpectToLocal(const Conversion& c) {
  EXPECT_EQ(Describe(c.from.ToLocalTime()), c.to) << Describe(c.from);
  EXPECT_EQ(TimeZoneInfo::Local().GetUtcOffset(c.from), TimeSpan(0, c.offsetMinutes, 0)) << Describe(c.from);
}

void ExpectToUtc(const Conversion& c) {
  EXPECT_EQ(Describe(c.from.ToUniversalTime()), c.to) << Describe(c.from);
  EXPECT_EQ(TimeZoneInfo::Local().GetUtcOffset(c.from), TimeSpan(0, c.offsetMinutes, 0)) << Describe(c.from);
}

// At 01:00 UTC Rome moves from +60 to +120, so local 02:00–02:59 never appears that day; on 29
// October 00:30 and 01:30 UTC both show local 02:30.
TEST(LocalTime, RomeUtcToLocalAcrossBothClockChanges) {
  ScopedTimeZone zone("Europe/Rome");
  const Conversion cases[] = {
      {Utc(2023, 3, 26, 0, 59, 59), "2023-03-26 01:59:59.0000000 Local", 60},
      {Utc(2023, 3, 26, 1, 0), "2023-03-26 03:00:00.0000000 Local", 120},
      {Utc(2023, 10, 29, 0, 30), "2023-10-29 02:30:00.0000000 Local", 120},  // first pass of 02:30
      {Utc(2023, 10, 29, 1, 0), "2023-10-29 02:00:00.0000000 Local", 60},
      {Utc(2023, 10, 29, 1, 30), "2023-10-29 02:30:00.0000000 Local", 60},  // second pass
      {Utc(1850, 1, 1, 12, 0), "1850-01-01 12:49:00.0000000 Local", 49},    // local mean time +00:49:56
  };
  // 1850 lies before standard time; the +00:49:56 mean-time offset is cut to 49 minutes, so 12:00
  // UTC becomes 12:49.
  for (const Conversion& c : cases) ExpectToLocal(c);
  // An Unspecified value is UTC for ToLocalTime.
  EXPECT_EQ(Describe(DateTime(2023, 7, 1, 10, 0, 0).ToLocalTime()), "2023-07-01 12:00:00.0000000 Local");
}

// A skipped local 02:30 takes the standard +60 offset and lands at 01:30 UTC, after local 03:00
// which maps to 01:00 UTC.
TEST(LocalTime, RomeLocalToUtcTakesStandardTimeForRepeatedAndSkippedHours) {
  ScopedTimeZone zone("Europe/Rome");
  const Conversion cases[] = {
      {Local(2023, 3, 26, 1, 59, 59), "2023-03-26 00:59:59.0000000 Utc", 60},
      {Local(2023, 3, 26, 2, 30), "2023-03-26 01:30:00.0000000 Utc", 60},  // skipped: standard offset
      {Local(2023, 3, 26, 3, 0), "2023-03-26 01:00:00.0000000 Utc", 120},
      {Local(2023, 10, 29, 1, 59), "2023-10-28 23:59:00.0000000 Utc", 120},
      {Local(2023, 10, 29, 2, 0), "2023-10-29 01:00:00.0000000 Utc", 60},  // repeated: standard time
      {Local(2023, 10, 29, 2, 30), "2023-10-29 01:30:00.0000000 Utc", 60},
      {Local(2023, 10, 29, 3, 0), "2023-10-29 02:00:00.0000000 Utc", 60},
      {DateTime(2023, 10, 29, 2, 30, 0), "2023-10-29 01:30:00.0000000 Utc", 60},  // Unspecified is local
  };
  for (const Conversion& c : cases) ExpectToUtc(c);
}

// Only the first pass of the repeated hour, before 01:00 UTC, carries the daylight mark; with it
// both ToUniversalTime and DateTimeOffset return the original instant.
TEST(LocalTime, DaylightReadingOfARepeatedHourRoundTrips) {
  ScopedTimeZone zone("Europe/Rome");
  for (DateTime utc : {Utc(2023, 10, 29, 0, 30), Utc(2023, 10, 29, 1, 30), Utc(2023, 10, 29, 0, 59, 59)}) {
    DateTime local = utc.ToLocalTime();
    EXPECT_EQ(local.IsAmbiguousDaylightSavingTime(), utc < Utc(2023, 10, 29, 1, 0)) << Describe(utc);
    EXPECT_EQ(Describe(local.ToUniversalTime()), Describe(utc));
    EXPECT_EQ(Describe(Platform::DateTimeOffset(local).UtcDateTime()), Describe(utc));
  }
  EXPECT_FALSE(Utc(2023, 7, 1, 0, 0).ToLocalTime().IsAmbiguousDaylightSavingTime());
  // SpecifyKind drops the mark: the value is then an ordinary wall time in standard time.
  DateTime marked = Utc(2023, 10, 29, 0, 30).ToLocalTime();
  // Without the mark 02:30 is read as standard time, giving 01:30 UTC instead of the original
  // 00:30.
  EXPECT_EQ(Describe(DateTime::SpecifyKind(marked, DateTimeKind::Local).ToUniversalTime()),
            "2023-10-29 01:30:00.0000000 Utc");
}

// Seconds in a historical offset are cut toward zero, so positive offsets round down and negative
// ones round up.
TEST(LocalTime, OffsetsWithSecondsAreCutToWholeMinutes) {
  {
    ScopedTimeZone zone("Europe/Amsterdam");  // +00:19:32 in 1900
    // +00:19:32 becomes +19 minutes, so 12:00 UTC shows 12:19 and 12:19 local maps back to exactly
    // 12:00.
    ExpectToLocal({Utc(1900, 6, 1, 12, 0), "1900-06-01 12:19:00.0000000 Local", 19});
    ExpectToUtc({Local(1900, 6, 1, 12, 19), "1900-06-01 12:00:00.0000000 Utc", 19});
    EXPECT_EQ(Describe(Platform::DateTimeOffset(Local(1900, 6, 1, 12, 0))), "1900-06-01 12:00:00.0000000 +00:19");
  }
  {
    ScopedTimeZone zone("America/New_York");  // -04:56:02 before 1883: cut toward zero
    // -04:56:02 becomes -296 minutes (-04:56), so 12:00 UTC shows 07:04.
    ExpectToLocal({Utc(1850, 1, 1, 12, 0), "1850-01-01 07:04:00.0000000 Local", -296});
  }
  {
    ScopedTimeZone zone("Asia/Manila");  // -15:56:08 before 1845: held at -14:00
    // The offset is held at -14:00 rather than -15:56, so 20:00 UTC shows 06:00.
    ExpectToLocal({Utc(1800, 1, 1, 20, 0), "1800-01-01 06:00:00.0000000 Local", -14 * 60});
    EXPECT_EQ(Describe(Platform::DateTimeOffset(Local(1800, 1, 1, 6, 0))), "1800-01-01 06:00:00.0000000 -14:00");
  }
}

// Tokyo's +9 would push MaxValue past year 9999 and MinValue before year 1; both results stop at
// the range ends.
TEST(LocalTime, ResultsBeyondTheRangeAreClamped) {
  ScopedTimeZone zone("Asia/Tokyo");
  EXPECT_EQ(Describe(DateTime::MaxValue().ToLocalTime()), "9999-12-31 23:59:59.9999999 Local");
  EXPECT_EQ(Describe(DateTime::SpecifyKind(DateTime::MinValue(), DateTimeKind::Local).ToUniversalTime()),
            "0001-01-01 00:00:00.0000000 Utc");
}

TEST(LocalTime, UtcZoneAndUtcTz) {
  // The Utc zone ignores the value's kind and the TZ setting, giving zero even for a Local value.
  EXPECT_EQ(TimeZoneInfo::Utc().GetUtcOffset(Local(2023, 7, 1, 12, 0)), TimeSpan::Zero());
  ScopedTimeZone zone("UTC");
  ExpectToLocal({Utc(2023, 7, 1, 12, 0), "2023-07-01 12:00:00.0000000 Local", 0});
}

}  // namespace
