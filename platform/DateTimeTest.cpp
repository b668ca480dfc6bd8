/*
 * Checks DateTime against fixed expectations: a walk over every calendar day, field readback of
 * known dates, range checks with their exact exception messages, arithmetic that keeps the kind,
 * and conversions to and from file times and OLE Automation dates. Tests that touch local time
 * install the Europe/Rome zone with ScopedTimeZone, and tests that read the current time install a
 * FixedClock. Both are scoped objects, so their effect ends with the enclosing block. Failures
 * print through Describe, which writes a value as date, time with seven fractional digits, and
 * kind.
 */
#include "platform/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/Exception.h"
#include "testing/FixedClock.h"
#include "testing/ScopedTimeZone.h"
#include "testing/TimeText.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::DayOfWeek;
using Platform::TimeSpan;
using TestSupport::Describe;

// Largest file time the tests expect to convert. FromFileTimeUtc maps it to 9999-12-31
// 23:59:59.9999999, the last tick DateTime holds, and one more is rejected.
constexpr int64_t kMaxFileTime = 2650467743999999999;

TEST(DateTime, CalendarWalkMatchesDayCount) {
  // Every day from 0001-01-01 to 9999-12-31: building from fields and reading them back agree with
  // a plain day counter, and the weekday advances by one each day (0001-01-01 was a Monday).
  int64_t dayNumber = 0;
  for (int32_t year = 1; year <= 9999; ++year) {
    int32_t dayOfYear = 0;
    for (int32_t month = 1; month <= 12; ++month) {
      // DaysInMonth bounds each month, so leap days come from DateTime itself. The check after the
      // month loop then confirms that each year totals 365 or 366 days.
      for (int32_t day = 1; day <= DateTime::DaysInMonth(year, month); ++day, ++dayNumber) {
        DateTime value(year, month, day);
        // Ticks count from 0001-01-01, so day n starts at n times TicksPerDay. For example,
        // 0001-01-02 has dayNumber 1 and Ticks equal to one TicksPerDay.
        ASSERT_EQ(value.Ticks(), dayNumber * TimeSpan::TicksPerDay) << year << "-" << month << "-" << day;
        int32_t y = 0, m = 0, d = 0;
        value.GetDate(y, m, d);
        ASSERT_TRUE(y == year && m == month && d == day) << Describe(value);
        ASSERT_EQ(value.DayOfYear(), ++dayOfYear) << Describe(value);
        // Monday must cast to 1 and Sunday to 0. For example, dayNumber 0 gives (0 + 1) % 7 = 1,
        // and dayNumber 6 gives 0.
        ASSERT_EQ(static_cast<int64_t>(value.DayOfWeek()), (dayNumber + 1) % 7) << Describe(value);
      }
    }
    ASSERT_EQ(dayOfYear, DateTime::IsLeapYear(year) ? 366 : 365) << year;
  }
  // After the loop, dayNumber is the count of all days, so the tick just before the first day past
  // 9999-12-31 must be MaxTicks.
  EXPECT_EQ(dayNumber * TimeSpan::TicksPerDay - 1, DateTime::MaxTicks);
}

TEST(DateTime, CalendarFieldsOfKnownDates) {
  struct Case {
    DateTime value;
    DayOfWeek dayOfWeek;
    int32_t dayOfYear;
  } cases[] = {
      {DateTime(1, 1, 1), DayOfWeek::Monday, 1},
      {DateTime(1900, 3, 1), DayOfWeek::Thursday, 60},  // 1900 is not a leap year
      {DateTime(2000, 2, 29), DayOfWeek::Tuesday, 60},
      {DateTime(2024, 12, 31), DayOfWeek::Tuesday, 366},
      {DateTime(9999, 12, 31), DayOfWeek::Friday, 365},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.DayOfWeek(), c.dayOfWeek) << Describe(c.value);
    EXPECT_EQ(c.value.DayOfYear(), c.dayOfYear) << Describe(c.value);
  }
  DateTime value(2023, 10, 29, 2, 30, 15, 250, DateTimeKind::Local);
  EXPECT_EQ(Describe(value), "2023-10-29 02:30:15.2500000 Local");
  // Packs hour, minute and second as HHMMSS so one comparison checks all three: 2 * 10000 + 30 *
  // 100 + 15 = 23015.
  EXPECT_EQ(value.Hour() * 10000 + value.Minute() * 100 + value.Second(), 23015);
  EXPECT_EQ(value.Millisecond(), 250);
  // Date zeroes the time of day but keeps the Local kind.
  EXPECT_EQ(Describe(value.Date()), "2023-10-29 00:00:00.0000000 Local");
  // TimeOfDay prints seven fractional digits, so 250 ms appears as .2500000.
  EXPECT_EQ(value.TimeOfDay().ToString(), "02:30:15.2500000");
  EXPECT_EQ(Describe(DateTime::MaxValue()), "9999-12-31 23:59:59.9999999 Unspecified");
}

TEST(DateTime, ConstructorChecks) {
  // Field validation uses one message for bad dates and another for bad times. Milliseconds, raw
  // ticks, IsLeapYear and DaysInMonth each name the offending parameter instead.
  const char* badDate = "Year, Month, and Day parameters describe an un-representable DateTime.";
  const char* badTime = "Hour, Minute, and Second parameters describe an un-representable DateTime.";
  struct Case {
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {[] { DateTime(2023, 2, 29); }, badDate},
      {[] { DateTime(2023, 4, 31); }, badDate},
      {[] { DateTime(0, 1, 1); }, badDate},
      {[] { DateTime(10000, 1, 1); }, badDate},
      {[] { DateTime(2023, 13, 1); }, badDate},
      {[] { DateTime(2023, 1, 0); }, badDate},
      {[] { DateTime(2023, 1, 1, 24, 0, 0); }, badTime},
      {[] { DateTime(2023, 1, 1, 0, 60, 0); }, badTime},
      {[] { DateTime(2023, 1, 1, 0, 0, 60); }, badTime},
      {[] { DateTime(2023, 1, 1, -1, 0, 0); }, badTime},
      {[] { DateTime(2023, 1, 1, 0, 0, 0, 1000); },
       "Valid values are between 0 and 999, inclusive. (Parameter 'millisecond')"},
      {[] { DateTime(-1); },
       "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')"},
      {[] { DateTime(DateTime::MaxTicks + 1); },
       "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')"},
      {[] { DateTime::IsLeapYear(0); }, "Year must be between 1 and 9999. (Parameter 'year')"},
      {[] { DateTime::DaysInMonth(2023, 0); }, "Month must be between one and twelve. (Parameter 'month')"},
  };
  // Each case must throw ArgumentOutOfRangeException, and StrEq matches its message whole.
  for (const Case& c : cases) {
    EXPECT_THAT(c.make, ThrowsMessage<Platform::ArgumentOutOfRangeException>(StrEq(c.message)));
  }
  // A kind outside the enum raises a plain ArgumentException, not an out-of-range one.
  EXPECT_THAT([] { DateTime(0, static_cast<DateTimeKind>(3)); },
              ThrowsMessage<Platform::ArgumentException>(StrEq("Invalid DateTimeKind value. (Parameter 'kind')")));
}

TEST(DateTime, ComparesTicksWhateverTheKind) {
  DateTime utc(2023, 6, 1, 12, 0, 0, DateTimeKind::Utc);
  DateTime local(2023, 6, 1, 12, 0, 0, DateTimeKind::Local);
  // Equality looks only at ticks, so equal fields compare equal whatever the kind.
  EXPECT_EQ(utc, local);
  EXPECT_LT(DateTime(2023, 6, 1, 11, 0, 0, DateTimeKind::Utc), local);
  EXPECT_EQ(DateTime::SpecifyKind(utc, DateTimeKind::Local).Kind(), DateTimeKind::Local);
  // Subtraction also ignores kind. From 2023-05-31 00:00 to 2023-06-01 12:00 is one day and twelve
  // hours, printed as 1.12:00:00.
  EXPECT_EQ((local - DateTime(2023, 5, 31)).ToString(), "1.12:00:00");
}

TEST(DateTime, ArithmeticKeepsKindAndClipsDays) {
  DateTime january31(2024, 1, 31, 8, 0, 0, DateTimeKind::Utc);
  // AddMonths clips to the last day of the month. January 31 plus one month lands on February 29
  // because 2024 is a leap year.
  EXPECT_EQ(Describe(january31.AddMonths(1)), "2024-02-29 08:00:00.0000000 Utc");
  // Minus 13 months crosses back over a year: 2024-01 becomes 2022-12, where day 31 fits.
  EXPECT_EQ(Describe(january31.AddMonths(-13)), "2022-12-31 08:00:00.0000000 Utc");
  EXPECT_EQ(Describe(january31.AddMonths(-1)), "2023-12-31 08:00:00.0000000 Utc");
  // AddYears clips the same way: February 29 has no match in 2025, so it becomes February 28.
  EXPECT_EQ(Describe(DateTime(2024, 2, 29).AddYears(1)), "2025-02-28 00:00:00.0000000 Unspecified");
  // 1.5 days is 36 hours, and 08:00 plus 36 hours is 20:00 on the next day, 2024-02-01.
  EXPECT_EQ(Describe(january31.AddDays(1.5)), "2024-02-01 20:00:00.0000000 Utc");
  // -8.25 hours goes back 8 hours 15 minutes and crosses midnight to 23:45 on the 30th.
  EXPECT_EQ(Describe(january31.AddHours(-8.25)), "2024-01-30 23:45:00.0000000 Utc");
  // The floating-point forms truncate to whole ticks rather than rounding to milliseconds.
  EXPECT_EQ(january31.AddMilliseconds(0.00019).Ticks() - january31.Ticks(), 1);
  // -0.00000019 s is -1.9 ticks of 100 ns, which truncates toward zero to -1, not -2. The
  // milliseconds case above is likewise 1.9 ticks, giving 1.
  EXPECT_EQ(january31.AddSeconds(-0.00000019).Ticks() - january31.Ticks(), -1);
  EXPECT_EQ(Describe(january31 - TimeSpan(1, 0, 0, 0)), "2024-01-30 08:00:00.0000000 Utc");
}

// Leaving the range names the argument: 'months' for AddMonths and 'value' for the other Add
// methods, AddYears included. Non-finite or oversized doubles and month or year counts out of
// bounds have their own messages.
TEST(DateTime, ArithmeticOutsideTheRangeFails) {
  const char* arithmetic = "The added or subtracted value results in an un-representable DateTime.";
  struct Case {
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {[] { DateTime::MaxValue().AddTicks(1); }, std::string(arithmetic) + " (Parameter 'value')"},
      {[] { DateTime::MinValue().Subtract(TimeSpan(1)); }, std::string(arithmetic) + " (Parameter 'value')"},
      {[] { DateTime::MinValue().AddTicks(INT64_MIN); }, std::string(arithmetic) + " (Parameter 'value')"},
      {[] { DateTime::MaxValue().AddDays(1); }, std::string(arithmetic) + " (Parameter 'value')"},
      {[] { DateTime::MaxValue().AddMonths(1); }, std::string(arithmetic) + " (Parameter 'months')"},
      {[] { DateTime::MinValue().AddYears(-1); }, std::string(arithmetic) + " (Parameter 'value')"},
      {[] { DateTime().AddDays(std::nan("")); }, "Value to add was out of range. (Parameter 'value')"},
      {[] { DateTime().AddDays(3652060); }, "Value to add was out of range. (Parameter 'value')"},
      {[] { DateTime().AddMilliseconds(std::numeric_limits<double>::infinity()); },
       "Value to add was out of range. (Parameter 'value')"},
      {[] { DateTime().AddMonths(120001); }, "Months value must be between +/-120000. (Parameter 'months')"},
      {[] { DateTime().AddYears(-10001); }, "Years value must be between +/-10000. (Parameter 'years')"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(c.run, ThrowsMessage<Platform::ArgumentOutOfRangeException>(StrEq(c.message)));
  }
}

TEST(DateTime, FileTimeRange) {
  EXPECT_EQ(Describe(DateTime::FromFileTimeUtc(0)), "1601-01-01 00:00:00.0000000 Utc");
  EXPECT_EQ(Describe(DateTime::FromFileTimeUtc(kMaxFileTime)), "9999-12-31 23:59:59.9999999 Utc");
  // Negative values and anything past kMaxFileTime, both int64 extremes included, are rejected by
  // the UTC conversion and the local one alike.
  for (int64_t invalid : {int64_t{-1}, kMaxFileTime + 1, INT64_MIN, INT64_MAX}) {
    EXPECT_THAT([invalid] { DateTime::FromFileTimeUtc(invalid); },
                ThrowsMessage<Platform::ArgumentOutOfRangeException>(
                    StrEq("Not a valid Win32 FileTime. (Parameter 'fileTime')")))
        << invalid;
    EXPECT_THROW(DateTime::FromFileTime(invalid), Platform::ArgumentOutOfRangeException) << invalid;
  }
  // The top of the range survives a round trip exactly.
  EXPECT_EQ(DateTime::FromFileTimeUtc(kMaxFileTime).ToFileTimeUtc(), kMaxFileTime);
  // Dates before 1601-01-01 have no file time. Here the message names no parameter.
  EXPECT_THAT([] { DateTime(1600, 12, 31).ToFileTimeUtc(); },
              ThrowsMessage<Platform::ArgumentOutOfRangeException>(StrEq("Not a valid Win32 FileTime.")));
}

TEST(DateTime, FileTimeInLocalTime) {
  // Rome's zone applies only while this object lives.
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // 2023-07-01 10:00 UTC is 12:00 in Rome.
  int64_t fileTime = DateTime(2023, 7, 1, 10, 0, 0, DateTimeKind::Utc).ToFileTimeUtc();
  DateTime local = DateTime::FromFileTime(fileTime);
  EXPECT_EQ(Describe(local), "2023-07-01 12:00:00.0000000 Local");
  EXPECT_EQ(local.ToFileTime(), fileTime);
  // A Local value is converted to UTC first, so both methods give the same file time.
  EXPECT_EQ(local.ToFileTimeUtc(), fileTime);
  // An Unspecified value is local time for ToFileTime and UTC for ToFileTimeUtc.
  DateTime unspecified(2023, 7, 1, 12, 0, 0);
  EXPECT_EQ(unspecified.ToFileTime(), fileTime);
  // Read as UTC, 12:00 is two hours after the instant 10:00 UTC, hence the two added hours of
  // ticks.
  EXPECT_EQ(unspecified.ToFileTimeUtc(), fileTime + 2 * TimeSpan::TicksPerHour);
}

TEST(DateTime, OleAutomationDates) {
  // An OLE date counts days from 1899-12-30, with the fraction as the time of day. A negative
  // value counts whole days back but the fraction forward, so -1.25 is day -1 plus 6 hours.
  struct Case {
    double oaDate;
    const char* text;
  } cases[] = {
      {0.0, "1899-12-30 00:00:00.0000000 Unspecified"},
      {1.5, "1899-12-31 12:00:00.0000000 Unspecified"},
      {-1.25, "1899-12-29 06:00:00.0000000 Unspecified"},  // days back, fraction forward
      {-657434.5, "0100-01-01 12:00:00.0000000 Unspecified"},
      {2958465.5, "9999-12-31 12:00:00.0000000 Unspecified"},
      {0.6 / 86400000.0, "1899-12-30 00:00:00.0010000 Unspecified"},   // rounded to the millisecond
      {0.4 / 86400000.0, "1899-12-30 00:00:00.0000000 Unspecified"},
      {-0.6 / 86400000.0, "1899-12-30 00:00:00.0010000 Unspecified"},  // day 0 counted back, 1 ms forward
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(DateTime::FromOADate(c.oaDate)), c.text) << c.oaDate;
  }
  // Both bounds are exclusive. -657435 is 0099-12-31, one day before the earliest accepted date,
  // and 2958466 is 10000-01-01. NaN, infinity and a huge negative value get the same message.
  for (double invalid : {-657435.0, 2958466.0, std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
    EXPECT_THAT([invalid] { DateTime::FromOADate(invalid); },
                ThrowsMessage<Platform::ArgumentException>(StrEq("Not a legal OleAut date.")))
        << invalid;
  }
  // The largest double below the limit rounds up to 10000-01-01.
  EXPECT_THAT([] { DateTime::FromOADate(std::nextafter(2958466.0, 0.0)); },
              ThrowsMessage<Platform::ArgumentException>(StrEq("OleAut date did not convert to a DateTime correctly.")));
}

TEST(DateTime, ToOleAutomationDate) {
  EXPECT_EQ(DateTime(1899, 12, 29, 6, 0, 0).ToOADate(), -1.25);
  EXPECT_EQ(DateTime(1899, 12, 31, 12, 0, 0).ToOADate(), 1.5);
  EXPECT_EQ(DateTime().ToOADate(), 0.0);
  // A value within the first day, here 6 hours of ticks, is treated as a time on 1899-12-30, so
  // only the fraction 0.25 remains.
  EXPECT_EQ(DateTime(TimeSpan::TicksPerHour * 6).ToOADate(), 0.25);  // a bare time of day
  EXPECT_EQ(DateTime(100, 1, 1).ToOADate(), -657434.0);
  // Truncated to the millisecond.
  EXPECT_EQ(Describe(DateTime::FromOADate(DateTime::MaxValue().ToOADate())), "9999-12-31 23:59:59.9990000 Unspecified");
  // A date before 0100-01-01 fails here as OverflowException, while FromOADate raises
  // ArgumentException for the same range.
  EXPECT_THAT([] { DateTime(99, 12, 31).ToOADate(); },
              ThrowsMessage<Platform::OverflowException>(StrEq("Not a legal OleAut date.")));
  // These values hold only whole milliseconds, so they survive the millisecond truncation within
  // double precision.
  for (double oaDate : {-1.25, -657434.5, 2958465.5, 45000.123}) {
    EXPECT_DOUBLE_EQ(DateTime::FromOADate(oaDate).ToOADate(), oaDate);
  }
}

TEST(DateTime, NowComesFromTheInstalledClock) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // While it lives, FixedClock supplies the time read by UtcNow, Now and Today.
  TestSupport::FixedClock clock(DateTime(2023, 10, 28, 22, 30, 0, DateTimeKind::Utc));
  EXPECT_EQ(Describe(DateTime::UtcNow()), "2023-10-28 22:30:00.0000000 Utc");
  // 22:30 UTC is 00:30 on the next day in Rome, which is still on summer time at UTC+2.
  EXPECT_EQ(Describe(DateTime::Now()), "2023-10-29 00:30:00.0000000 Local");
  EXPECT_EQ(Describe(DateTime::Today()), "2023-10-29 00:00:00.0000000 Local");
  // Three hours later is 01:30 UTC. Rome has left summer time by then, so UTC+1 gives 02:30, not
  // 03:30.
  clock.Advance(TimeSpan(3, 0, 0));
  EXPECT_EQ(Describe(DateTime::Now()), "2023-10-29 02:30:00.0000000 Local");  // after the clock change
  {
    // A nested clock given a Local time converts it through the zone: 2000-01-01 00:00 in Rome at
    // winter UTC+1 is 23:00 UTC the day before.
    TestSupport::FixedClock inner(DateTime(2000, 1, 1, 0, 0, 0, DateTimeKind::Local));
    EXPECT_EQ(Describe(DateTime::UtcNow()), "1999-12-31 23:00:00.0000000 Utc");
  }
  // Leaving the inner scope brings back the outer clock with its advanced time.
  EXPECT_EQ(Describe(DateTime::UtcNow()), "2023-10-29 01:30:00.0000000 Utc");
}

// Once no FixedClock remains, UtcNow reads the real clock again, so the test checks it only
// loosely against a past date.
TEST(DateTime, SystemClockIsRestored) {
  { TestSupport::FixedClock clock(DateTime(2000, 1, 1)); }
  EXPECT_GT(DateTime::UtcNow(), DateTime(2020, 1, 1));
  EXPECT_EQ(DateTime::UtcNow().Kind(), DateTimeKind::Utc);
}

}  // namespace
