/*
 * Table-driven tests for parsing DateTime, DateTimeOffset and TimeSpan from text, with exact
 * formats, the general parse and several cultures. Each DateTime case goes through Check, which
 * runs the Try form and, for rejected text, the throwing form too. The tests that need a zone or a
 * "now" first pin the local zone to Europe/Rome and the clock to a fixed UTC instant, so offsets
 * and default dates are the same on every run. The TimeSpan cases also tell a FormatException
 * apart from an OverflowException.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/FixedClock.h"
#include "testing/ScopedTimeZone.h"

namespace {

using Platform::CultureInfo;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::DateTimeOffset;
using Platform::TimeSpan;

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
const CultureInfo& Culture(const char* name) { return CultureInfo::GetCultureInfo(name); }

// Rome is one hour ahead of UTC in March.
DateTime RomeLocal(int y, int mo, int d, int h, int mi, int s) { return DateTime(y, mo, d, h, mi, s, DateTimeKind::Local); }

// One parse case: a null format selects the general parse, and an empty expected value means the
// text must be rejected.
struct DateCase {
  const char* text;
  const char* format;  // nullptr: the general parse
  const CultureInfo& culture;
  std::optional<DateTime> expected;  // nullopt: FormatException
};

// Runs one DateCase through TryParseExact or TryParse and compares the result, or checks that it
// was refused.
void Check(const DateCase& c) {
  // Labels any failure inside this call with the text, format and culture name, since many cases
  // share one loop.
  SCOPED_TRACE(std::string(c.text) + " | " + (c.format ? c.format : "(general)") + " | " + c.culture.Name());
  DateTime parsed;
  const bool ok = c.format ? DateTime::TryParseExact(c.text, c.format, c.culture, parsed)
                           : DateTime::TryParse(c.text, c.culture, parsed);
  if (!c.expected) {
    // On an unwanted success, the message shows what the text was parsed as.
    EXPECT_FALSE(ok) << parsed.ToString("o", Invariant());
    // Rejected text must also make the throwing form fail with FormatException, so the Try and
    // throwing paths agree.
    if (c.format) {
      EXPECT_THROW(DateTime::ParseExact(c.text, c.format, c.culture), Platform::FormatException);
    } else {
      EXPECT_THROW(DateTime::Parse(c.text, c.culture), Platform::FormatException);
    }
    return;
  }
  ASSERT_TRUE(ok);
  // Values are compared as round-trip "o" text, so a mismatch prints both as readable dates.
  EXPECT_EQ(parsed.ToString("o", Invariant()), c.expected->ToString("o", Invariant()));
}

// Exact formats must match the whole text: trailing spaces, short fields, an unknown weekday or an
// unclosed quote all fail.
TEST(DateTimeParse, ExactFormats) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // 09:00 UTC is 10:00 in Rome on 5 March, so a parsed time with no date falls on 2024-03-05. UTC
  // and offset texts become Rome local time: 14:07Z gives 15:07, +02:00 gives 13:07, and -05:30
  // gives 19:37 UTC, which is 20:37 in Rome.
  TestSupport::FixedClock clock(DateTime(2024, 3, 5, 9, 0, 0, DateTimeKind::Utc));
  const DateCase cases[] = {
      {"2024-03-05", "yyyy-MM-dd", Invariant(), DateTime(2024, 3, 5)},
      {"2024-02-30", "yyyy-MM-dd", Invariant(), std::nullopt},  // no such day
      {"2024-3-05", "yyyy-MM-dd", Invariant(), std::nullopt},   // MM wants two digits
      {"2024-03-05 ", "yyyy-MM-dd", Invariant(), std::nullopt},
      {"5/3/2024 14:07", "d/M/yyyy HH:mm", Invariant(), DateTime(2024, 3, 5, 14, 7, 0)},
      {"05.03.2024", "dd/MM/yyyy", Culture("de-DE"), DateTime(2024, 3, 5)},  // "/" is the culture's separator
      {"martedì 5 marzo 2024", "D", Culture("it-IT"), DateTime(2024, 3, 5)},
      {"Tuesday, March 5, 2024", "D", Culture("en-US"), DateTime(2024, 3, 5)},
      {"Monday, March 5, 2024", "D", Culture("en-US"), std::nullopt},  // the wrong weekday
      {"5 MARTA 2024", "d MMMM yyyy", Culture("ru-RU"), std::nullopt},
      {"5 марта 2024", "d MMMM yyyy", Culture("ru-RU"), DateTime(2024, 3, 5)},
      {"2:07 pm", "h:mm tt", Culture("en-US"), DateTime(2024, 3, 5, 14, 7, 0)},  // a time alone is today's
      {"12:30 AM", "hh:mm tt", Invariant(), DateTime(2024, 3, 5, 0, 30, 0)},
      {"13:00 AM", "HH:mm tt", Invariant(), std::nullopt},
      {"2024-03-05T14:07:09.1234567", "o", Invariant(), DateTime(2024, 3, 5, 14, 7, 9).AddTicks(1234567)},
      {"2024-03-05T14:07:09.1234567Z", "o", Invariant(), RomeLocal(2024, 3, 5, 15, 7, 9).AddTicks(1234567)},
      {"2024-03-05T14:07:09.0000000+02:00", "O", Invariant(), RomeLocal(2024, 3, 5, 13, 7, 9)},
      {"Tue, 05 Mar 2024 14:07:09 GMT", "r", Culture("it-IT"), RomeLocal(2024, 3, 5, 15, 7, 9)},
      {"2024-03-05 14:07", "yyyy-MM-dd HH:mm zzz", Invariant(), std::nullopt},
      {"2024-03-05 14:07 -05:30", "yyyy-MM-dd HH:mm zzz", Invariant(), RomeLocal(2024, 3, 5, 20, 37, 0)},
      {"2024", "yyyy'", Invariant(), std::nullopt},  // an unclosed quote
  };
  // Every case runs through Check, which uses the zone and clock set above.
  for (const DateCase& c : cases) Check(c);
}

// The general parse tries ISO 8601, then the invariant patterns, then the culture's own patterns,
// and it ignores outer whitespace.
TEST(DateTimeParse, GeneralForms) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // Same fixed clock as above, so a missing year gives 2024 and a missing date gives 5 March. A
  // -03:00 text at 14:07 is 17:07 UTC, which is 18:07 in Rome.
  TestSupport::FixedClock clock(DateTime(2024, 3, 5, 9, 0, 0, DateTimeKind::Utc));
  const DateCase cases[] = {
      // ISO 8601
      {"2024-03-05", nullptr, Invariant(), DateTime(2024, 3, 5)},
      {" 2024-03-05T14:07:09 ", nullptr, Invariant(), DateTime(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07:09.5", nullptr, Invariant(), DateTime(2024, 3, 5, 14, 7, 9, 500)},
      // Fraction digits past the seventh are dropped, however many there are.
      {"2024-03-05T14:07:09.12345678901234567890123456789", nullptr, Invariant(),
       DateTime(2024, 3, 5, 14, 7, 9).AddTicks(1234567)},
      {"5.3.2024 14:07:09,2111111111111111111111111111111111111115", nullptr, Culture("de-DE"),
       DateTime(2024, 3, 5, 14, 7, 9).AddTicks(2111111)},
      {"2024-03-05T14:07:09Z", nullptr, Invariant(), RomeLocal(2024, 3, 5, 15, 7, 9)},
      {"2024-03-05 14:07+0100", nullptr, Invariant(), RomeLocal(2024, 3, 5, 14, 7, 0)},
      {"2024-03-05T14:07:09.1234567-03:00", nullptr, Culture("it-IT"), RomeLocal(2024, 3, 5, 18, 7, 9).AddTicks(1234567)},
      // The invariant family, under any culture
      {"03/05/2024 14:07:09", nullptr, Invariant(), DateTime(2024, 3, 5, 14, 7, 9)},
      // German dates use ".": a text with "/" is read by the invariant family (month first).
      {"3/5/2024", nullptr, Culture("de-DE"), DateTime(2024, 3, 5)},
      {"03/05/2024 14:07", nullptr, Invariant(), DateTime(2024, 3, 5, 14, 7, 0)},
      {"Tuesday, 05 March 2024 14:07:09", nullptr, Invariant(), DateTime(2024, 3, 5, 14, 7, 9)},
      {"Tue, 05 Mar 2024 14:07:09 GMT", nullptr, Invariant(), RomeLocal(2024, 3, 5, 15, 7, 9)},
      // The culture's own patterns
      {"3/5/24 2:07 PM", nullptr, Culture("en-US"), DateTime(2024, 3, 5, 14, 7, 0)},
      {"3/5/24 2:07\u202FPM", nullptr, Culture("en-US"), DateTime(2024, 3, 5, 14, 7, 0)},
      {"05/03/2024 14:07", nullptr, Culture("it-IT"), DateTime(2024, 3, 5, 14, 7, 0)},
      {"martedì 5 marzo 2024", nullptr, Culture("it-IT"), DateTime(2024, 3, 5)},
      {"5.3.2024 14:07:09,25", nullptr, Culture("de-DE"), DateTime(2024, 3, 5, 14, 7, 9, 250)},
      {"5 marzo", nullptr, Culture("it-IT"), DateTime(2024, 3, 5)},  // no year: this year
      {"14:07", nullptr, Culture("it-IT"), DateTime(2024, 3, 5, 14, 7, 0)},  // no date: today
      {"03/05/2024 14:07:09 +01:00", nullptr, Invariant(), RomeLocal(2024, 3, 5, 14, 7, 9)},
      // Not dates
      {"", nullptr, Invariant(), std::nullopt},
      {"soon", nullptr, Invariant(), std::nullopt},
      {"2024-13-01", nullptr, Invariant(), std::nullopt},
      {"2024-03-05T25:00", nullptr, Invariant(), std::nullopt},
      {"03/05/2024 14:07:09 garbage", nullptr, Invariant(), std::nullopt},
  };
  // Every case runs through Check, under the Rome zone and fixed clock set above.
  for (const DateCase& c : cases) Check(c);
  // A text with a zone marker comes back as Local kind after conversion, and one without keeps
  // Unspecified.
  EXPECT_EQ(DateTime::Parse("2024-03-05T14:07:09Z", Invariant()).Kind(), DateTimeKind::Local);
  EXPECT_EQ(DateTime::Parse("2024-03-05T14:07:09", Invariant()).Kind(), DateTimeKind::Unspecified);
  // The FormatException message quotes the text that was refused.
  try {
    DateTime::ParseExact("2024-02-30", "yyyy-MM-dd", Invariant());
    FAIL() << "parsed";
  } catch (const Platform::FormatException& e) {
    EXPECT_EQ(e.Message(), "String '2024-02-30' was not recognized as a valid DateTime.");
  }
}

// DateTimeOffset keeps the offset written in the text, and only text without one gets the local
// zone's offset.
TEST(DateTimeParse, OffsetsComeFromTheTextElseTheLocalZone) {
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  const DateTimeOffset withOffset = DateTimeOffset::Parse("2024-03-05T14:07:09-05:30", Invariant());
  EXPECT_TRUE(withOffset.EqualsExact(DateTimeOffset(2024, 3, 5, 14, 7, 9, TimeSpan(-5, -30, 0))));
  const DateTimeOffset utc = DateTimeOffset::Parse("2024-03-05 14:07:09Z", Invariant());
  EXPECT_TRUE(utc.EqualsExact(DateTimeOffset(2024, 3, 5, 14, 7, 9, TimeSpan::Zero())));
  const DateTimeOffset local = DateTimeOffset::Parse("2024-07-05 14:07", Invariant());
  // Rome's offset is +02:00 in July, against +01:00 in March, so the local offset depends on the
  // parsed date.
  EXPECT_TRUE(local.EqualsExact(DateTimeOffset(2024, 7, 5, 14, 7, 0, TimeSpan(2, 0, 0))));
  // The default text and "o" read back as the same value.
  for (const DateTimeOffset& value : {withOffset, utc, local}) {
    // Both the default text and "o" must parse back with EqualsExact, which checks the offset as
    // well as the instant.
    EXPECT_TRUE(DateTimeOffset::Parse(value.ToString("", Invariant()), Invariant()).EqualsExact(value));
    EXPECT_TRUE(DateTimeOffset::ParseExact(value.ToString("o", Invariant()), "o", Invariant()).EqualsExact(value));
  }
  // 00:30 at +01:00 is 23:30 UTC on the day before 0001-01-01, so it cannot be shown and is
  // refused.
  EXPECT_THROW(DateTimeOffset::Parse("0001-01-01T00:30:00+01:00", Invariant()), Platform::FormatException);
  DateTimeOffset unused;
  // The format also asks for an hour, which the text lacks.
  EXPECT_FALSE(DateTimeOffset::TryParseExact("2024-03-05", "yyyy-MM-dd HH", Invariant(), unused));
}

// TimeSpan parsing accepts "d.hh:mm:ss.fff" or "d:hh:mm:ss.fff" with the culture's decimal
// separator. Fields out of range overflow, and text that doesn't fit the grammar is a format
// error.
TEST(TimeSpanParse, GeneralAndExactForms) {
  const TimeSpan dayAndTime(1, 2, 3, 4, 500);
  // Adds an overflow flag, so each rejected case names the exception it expects.
  struct Case {
    const char* text;
    const char* format;  // nullptr: the general parse
    const CultureInfo& culture;
    std::optional<TimeSpan> expected;
    bool overflow = false;  // when not expected: OverflowException instead of FormatException
  } cases[] = {
      {"1.02:03:04.5", nullptr, Invariant(), dayAndTime},
      {"1:02:03:04.5", nullptr, Invariant(), dayAndTime},
      {" 1.02:03:04,5 ", nullptr, Culture("it-IT"), dayAndTime},
      {"02:03", nullptr, Invariant(), TimeSpan(2, 3, 0)},
      {"-02:03:04", nullptr, Invariant(), TimeSpan(-2, -3, -4)},
      {"5", nullptr, Invariant(), TimeSpan(5, 0, 0, 0)},
      {"00:00:00.0000001", nullptr, Invariant(), TimeSpan(1)},
      {"-10675199.02:48:05.4775808", nullptr, Invariant(), TimeSpan::MinValue()},
      {"10675199.02:48:05.4775808", nullptr, Invariant(), std::nullopt, true},
      {"24:00", nullptr, Invariant(), std::nullopt, true},
      {"1:60", nullptr, Invariant(), std::nullopt, true},
      {"00:00:00.12345678", nullptr, Invariant(), std::nullopt, true},
      {"abc", nullptr, Invariant(), std::nullopt},
      {"1.2.3", nullptr, Invariant(), std::nullopt},
      {"", nullptr, Invariant(), std::nullopt},
      {"1.02:03:04.5", "c", Invariant(), dayAndTime},
      {"02\\03", "hh\\\\mm", Invariant(), TimeSpan(2, 3, 0)},
      {"3 days 04h", "d' days 'hh'h'", Invariant(), TimeSpan(3, 4, 0, 0)},
      {"7", "%d", Invariant(), TimeSpan(7, 0, 0, 0)},
      {"2:03", "hh:mm", Invariant(), std::nullopt},  // ":" is no custom letter
      {"02:03", "hh\\:mm", Invariant(), TimeSpan(2, 3, 0)},
  };
  // Same Try-then-throw scheme as Check, but with direct TimeSpan comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " | " + (c.format ? c.format : "(general)"));
    TimeSpan parsed;
    const bool ok = c.format ? TimeSpan::TryParseExact(c.text, c.format, c.culture, parsed)
                             : TimeSpan::TryParse(c.text, c.culture, parsed);
    if (c.expected) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(parsed, *c.expected);
      continue;
    }
    EXPECT_FALSE(ok);
    // Only which exception the throwing form raises matters here, so its result is dropped.
    auto parse = [&] {
      if (c.format) {
        TimeSpan::ParseExact(c.text, c.format, c.culture);
      } else {
        TimeSpan::Parse(c.text, c.culture);
      }
    };
    // The MinValue text parses, but the same positive magnitude overflows. So do hours of 24,
    // minutes of 60 and an eighth fraction digit, whereas DateTime simply drops the extra digits.
    if (c.overflow) {
      EXPECT_THROW(parse(), Platform::OverflowException);
    } else {
      EXPECT_THROW(parse(), Platform::FormatException);
    }
  }
}

}  // namespace
