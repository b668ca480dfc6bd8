/*
 * Tests DateTimeOffset's offset and range checks, the offset each DateTime kind requires,
 * comparison by instant, and conversions to local time. Describe renders a value as its clock time
 * with seven fraction digits, followed by its offset or kind. Tests that depend on the zone pin it
 * to Rome, and the tests of Now also fix the clock that Now and UtcNow read.
 */
#include "platform/DateTimeOffset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/Exception.h"
#include "testing/FixedClock.h"
#include "testing/ScopedTimeZone.h"
#include "testing/TimeText.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::DateTimeOffset;
using Platform::TimeSpan;
using TestSupport::Describe;

// Each range error carries its parameter name, "offset", in the message, and the offset is checked
// before the ticks.
TEST(DateTimeOffset, OffsetChecks) {
  const std::string outOfRange = "Offset must be within plus or minus 14 hours. (Parameter 'offset')";
  const std::string utcRange =
      "The UTC time represented when the offset is applied must be between year 0 and 10,000. (Parameter 'offset')";
  // A std::function lets each case build and discard a value inside EXPECT_THAT.
  struct Case {
    std::function<void()> make;
    std::string message;
  } rangeCases[] = {
      {[] { DateTimeOffset(2023, 1, 1, 0, 0, 0, TimeSpan(14, 1, 0)); }, outOfRange},
      {[] { DateTimeOffset(2023, 1, 1, 0, 0, 0, TimeSpan(-14, -1, 0)); }, outOfRange},
      {[] { DateTimeOffset(0, TimeSpan(1, 0, 0)); }, utcRange},
      {[] { DateTimeOffset(DateTime::MaxTicks, TimeSpan(-1, 0, 0)); }, utcRange},
  };
  // The first two cases are one minute past the limit. Ticks 0 with +01:00 put the instant one
  // hour before the range, and MaxTicks with -01:00 put it one hour after.
  for (const Case& c : rangeCases) {
    EXPECT_THAT(c.make, ThrowsMessage<Platform::ArgumentOutOfRangeException>(StrEq(c.message)));
  }
  // The offset is checked before the ticks.
  EXPECT_THAT([] { DateTimeOffset(-1, TimeSpan(15, 0, 0)); },
              ThrowsMessage<Platform::ArgumentOutOfRangeException>(StrEq(outOfRange)));

  // Thirty seconds is within range but not a whole minute, so this throws ArgumentException rather
  // than ArgumentOutOfRangeException.
  EXPECT_THAT([] { DateTimeOffset(0, TimeSpan(0, 0, 30)); },
              ThrowsMessage<Platform::ArgumentException>(
                  StrEq("Offset must be specified in whole minutes. (Parameter 'offset')")));
  // A Utc value must carry a zero offset.
  EXPECT_THAT([] { DateTimeOffset(DateTime(2023, 1, 1, 0, 0, 0, DateTimeKind::Utc), TimeSpan(1, 0, 0)); },
              ThrowsMessage<Platform::ArgumentException>(
                  StrEq("The UTC Offset for Utc DateTime instances must be 0. (Parameter 'offset')")));

  // Both limits, +14:00 and -14:00, are themselves accepted.
  EXPECT_EQ(Describe(DateTimeOffset(2023, 1, 1, 0, 0, 0, TimeSpan(14, 0, 0))), "2023-01-01 00:00:00.0000000 +14:00");
  EXPECT_EQ(Describe(DateTimeOffset(2023, 1, 1, 0, 0, 0, TimeSpan(-14, 0, 0))), "2023-01-01 00:00:00.0000000 -14:00");
  // The clock time may be the first tick when the offset is negative, because the instant is then
  // 01:00 UTC.
  EXPECT_EQ(Describe(DateTimeOffset(0, TimeSpan(-1, 0, 0))), "0001-01-01 00:00:00.0000000 -01:00");
  EXPECT_EQ(Describe(DateTimeOffset::MinValue()), "0001-01-01 00:00:00.0000000 +00:00");
  // MinValue has a zero offset, so its instant is also tick 0.
  EXPECT_EQ(DateTimeOffset::MinValue().UtcTicks(), 0);
}

// A Local value must be given the offset that the local zone has at its clock time.
TEST(DateTimeOffset, LocalValuesNeedTheLocalOffset) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // Rome is at +02:00 in July, so that offset is accepted and +01:00 is rejected.
  DateTime summer(2023, 7, 1, 12, 0, 0, DateTimeKind::Local);
  EXPECT_EQ(Describe(DateTimeOffset(summer)), "2023-07-01 12:00:00.0000000 +02:00");
  EXPECT_EQ(Describe(DateTimeOffset(summer, TimeSpan(2, 0, 0))), "2023-07-01 12:00:00.0000000 +02:00");
  EXPECT_THAT([summer] { DateTimeOffset(summer, TimeSpan(1, 0, 0)); },
              ThrowsMessage<Platform::ArgumentException>(StrEq(
                  "The UTC Offset of the local dateTime parameter does not match the offset argument. (Parameter 'offset')")));
  // An Unspecified value takes the local offset when none is given, and any offset when one is.
  EXPECT_EQ(Describe(DateTimeOffset(DateTime(2023, 1, 15, 8, 0, 0))), "2023-01-15 08:00:00.0000000 +01:00");
  // An Unspecified value is not tied to the local zone, so it keeps -05:00 unchanged.
  EXPECT_EQ(Describe(DateTimeOffset(DateTime(2023, 1, 15, 8, 0, 0), TimeSpan(-5, 0, 0))),
            "2023-01-15 08:00:00.0000000 -05:00");
  // The first moment under a positive local offset is before the range.
  EXPECT_THROW(DateTimeOffset{DateTime::MinValue()}, Platform::ArgumentOutOfRangeException);
}

// Equality and ordering follow the UTC instant; EqualsExact also compares the clock time and the
// offset.
TEST(DateTimeOffset, ComparesInstants) {
  DateTimeOffset rome(2023, 7, 1, 12, 0, 0, TimeSpan(2, 0, 0));
  DateTimeOffset newYork(2023, 7, 1, 6, 0, 0, TimeSpan(-4, 0, 0));
  // 12:00 at +02:00 and 06:00 at -04:00 are both 10:00Z, so the values are equal, but they are not
  // exactly equal.
  EXPECT_EQ(rome, newYork);
  EXPECT_FALSE(rome.EqualsExact(newYork));
  EXPECT_LT(DateTimeOffset(2023, 7, 1, 12, 0, 0, TimeSpan(3, 0, 0)), rome);  // 09:00Z before 10:00Z
  EXPECT_EQ(Describe(rome.UtcDateTime()), "2023-07-01 10:00:00.0000000 Utc");
  EXPECT_EQ(Describe(rome.DateTime()), "2023-07-01 12:00:00.0000000 Unspecified");
  EXPECT_EQ(Describe(rome.ToOffset(TimeSpan(5, 30, 0))), "2023-07-01 15:30:00.0000000 +05:30");
  EXPECT_EQ(Describe(rome.ToUniversalTime()), "2023-07-01 10:00:00.0000000 +00:00");
  // The difference of two instants is a TimeSpan: from 00:00Z to 10:00Z is 10 hours.
  EXPECT_EQ((rome - DateTimeOffset(2023, 7, 1, 0, 0, 0, TimeSpan::Zero())).ToString(), "10:00:00");
  // The arithmetic moves the clock time across midnight into the previous day while the offset
  // stays +02:00.
  EXPECT_EQ(Describe(rome.AddHours(-13)), "2023-06-30 23:00:00.0000000 +02:00");
  // The UTC instant is in range, but one more tick of clock time passes the last tick.
  EXPECT_THROW(DateTimeOffset(DateTime::MaxTicks, TimeSpan(1, 0, 0)).AddTicks(1), Platform::ArgumentOutOfRangeException);
}

// The clock is fixed at the moment Rome moves from +01:00 to +02:00, and FILETIMEs are read in the
// repeated hour of October.
TEST(DateTimeOffset, NowAndFileTimesInLocalTime) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // At 01:00Z on this date Rome is already at +02:00, giving 03:00 local time. One second earlier
  // it is 01:59:59 at +01:00.
  TestSupport::FixedClock clock(DateTime(2023, 3, 26, 1, 0, 0, DateTimeKind::Utc));
  EXPECT_EQ(Describe(DateTimeOffset::Now()), "2023-03-26 03:00:00.0000000 +02:00");
  EXPECT_EQ(Describe(DateTimeOffset::UtcNow()), "2023-03-26 01:00:00.0000000 +00:00");
  clock.Advance(TimeSpan(0, 0, -1));
  EXPECT_EQ(Describe(DateTimeOffset::Now()), "2023-03-26 01:59:59.0000000 +01:00");

  // At 00:30Z on 29 October the local time is 02:30 on the first pass of the repeated hour, still
  // at +02:00.
  int64_t repeatedFirstPass = DateTime(2023, 10, 29, 0, 30, 0, DateTimeKind::Utc).ToFileTimeUtc();
  DateTimeOffset fromFile = DateTimeOffset::FromFileTime(repeatedFirstPass);
  EXPECT_EQ(Describe(fromFile), "2023-10-29 02:30:00.0000000 +02:00");
  // The round trip returns the same FILETIME, so the UTC instant is kept even though the local
  // hour occurs twice.
  EXPECT_EQ(fromFile.ToFileTime(), repeatedFirstPass);
  EXPECT_EQ(Describe(DateTimeOffset(2023, 10, 29, 0, 30, 0, TimeSpan::Zero()).ToLocalTime()),
            "2023-10-29 02:30:00.0000000 +02:00");
  // The local time of the last FILETIME lies beyond the range.
  EXPECT_THROW(DateTimeOffset::FromFileTime(2650467743999999999), Platform::ArgumentException);
  // ToLocalTime clamps the clock time to the last tick and keeps +01:00, where FromFileTime throws
  // instead.
  EXPECT_EQ(Describe(DateTimeOffset::MaxValue().ToLocalTime()), "9999-12-31 23:59:59.9999999 +01:00");
}

}  // namespace
