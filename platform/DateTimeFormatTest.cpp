// Text of DateTime, DateTimeOffset and TimeSpan. These tests set TZ (single-threaded).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/TimeSpan.h"
#include "testing/ScopedTimeZone.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::CultureInfo;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::DateTimeOffset;
using Platform::FormatException;
using Platform::TimeSpan;

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }

// 2024-07-05 07:08:09.1234567 (a Friday) of the given kind.
DateTime Summer(DateTimeKind kind) { return DateTime(2024, 7, 5, 7, 8, 9, 123, kind).AddTicks(4567); }

// Formats one clock time, 07:08:09.1234567, as each of the three kinds with the zone pinned to
// Rome, where July is at +02:00. "o" and K append "Z" for Utc, the local offset for Local and
// nothing for Unspecified. "zzz" gives +00:00 only for Utc; Unspecified is read as local. "U"
// converts a local or unspecified value to UTC, so 07:08:09 at +02:00 prints as 05:08:09. "u", "r"
// and "s" print the clock time unchanged for every kind.
TEST(DateTimeFormat, TheThreeKindsUnderAPinnedZone) {
  // Sets the local zone for this test so the Local and Unspecified rows have a known offset:
  // +02:00 in July and +01:00 in January.
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  // One format string with the expected text for each of the three kinds of the same clock time.
  struct Case {
    const char* format;
    const char* utc;
    const char* local;
    const char* unspecified;
  } cases[] = {
      {"o", "2024-07-05T07:08:09.1234567Z", "2024-07-05T07:08:09.1234567+02:00", "2024-07-05T07:08:09.1234567"},
      {"u", "2024-07-05 07:08:09Z", "2024-07-05 07:08:09Z", "2024-07-05 07:08:09Z"},
      {"s", "2024-07-05T07:08:09", "2024-07-05T07:08:09", "2024-07-05T07:08:09"},
      {"r", "Fri, 05 Jul 2024 07:08:09 GMT", "Fri, 05 Jul 2024 07:08:09 GMT", "Fri, 05 Jul 2024 07:08:09 GMT"},
      {"G", "07/05/2024 07:08:09", "07/05/2024 07:08:09", "07/05/2024 07:08:09"},
      {"", "07/05/2024 07:08:09", "07/05/2024 07:08:09", "07/05/2024 07:08:09"},
      {"yyyy-MM-ddTHH:mm:ss.fff", "2024-07-05T07:08:09.123", "2024-07-05T07:08:09.123", "2024-07-05T07:08:09.123"},
      {"FFF", "123", "123", "123"},
      {"%K", "Z", "+02:00", ""},
      {"HH:mmK", "07:08Z", "07:08+02:00", "07:08"},
      {"zzz", "+00:00", "+02:00", "+02:00"},
      {"zz", "+00", "+02", "+02"},
      {"%z", "+0", "+2", "+2"},
      {"U", "Friday, 05 July 2024 07:08:09", "Friday, 05 July 2024 05:08:09", "Friday, 05 July 2024 05:08:09"},
  };
  // Each format is checked against all three kinds, and the format is streamed into any failure so
  // the failing row can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(Summer(DateTimeKind::Utc).ToString(c.format, Invariant()), c.utc) << c.format;
    EXPECT_EQ(Summer(DateTimeKind::Local).ToString(c.format, Invariant()), c.local) << c.format;
    EXPECT_EQ(Summer(DateTimeKind::Unspecified).ToString(c.format, Invariant()), c.unspecified) << c.format;
  }
  // A January date under the same zone prints +01:00, so "zzz" follows the offset in force on the
  // value's own date rather than a fixed offset.
  EXPECT_EQ(DateTime(2024, 1, 5, 12, 0, 0, DateTimeKind::Local).ToString("zzz", Invariant()), "+01:00");
}

// A DateTimeOffset prints its own offset of -04:30. "u" and "r" move to UTC, so 07:08:09 plus 4:30
// is 11:38:09. "o" shows 1230000 because only milliseconds were given. "" adds the offset after
// the general pattern, while "G" does not.
TEST(DateTimeFormat, OffsetValues) {
  // The local zone is pinned, but every expected string here uses only the value's own offset.
  TestSupport::ScopedTimeZone rome("Europe/Rome");
  const DateTimeOffset value(2024, 7, 5, 7, 8, 9, 123, TimeSpan(-4, -30, 0));
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"", "07/05/2024 07:08:09 -04:30"},
      {"o", "2024-07-05T07:08:09.1230000-04:30"},
      {"u", "2024-07-05 11:38:09Z"},
      {"r", "Fri, 05 Jul 2024 11:38:09 GMT"},
      {"s", "2024-07-05T07:08:09"},
      {"%K", "-04:30"},
      {"zzz", "-04:30"},
      {"%z", "-4"},
      {"G", "07/05/2024 07:08:09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value.ToString(c.format, Invariant()), c.expected) << c.format;
  }
  // A zero offset is written as "+00:00" in "o", never as "Z"; that letter is kept for DateTime
  // values of kind Utc.
  EXPECT_EQ(DateTimeOffset(2024, 1, 2, 3, 4, 5, TimeSpan::Zero()).ToString("o", Invariant()),
            "2024-01-02T03:04:05.0000000+00:00");
  EXPECT_EQ(DateTimeOffset(2024, 1, 2, 3, 4, 5, TimeSpan::Zero()).ToString("%K", Invariant()), "+00:00");
  // "U" has no meaning for a value that already carries its own offset, so it throws
  // FormatException with the generic wording.
  EXPECT_THAT([&] { (void)value.ToString("U", Invariant()); },
              ThrowsMessage<FormatException>(StrEq("Input string was not in a correct format.")));
}

// Standard one-letter patterns and custom patterns under the invariant culture, including padding,
// quoting, escapes and the trimming done by "F".
TEST(DateTimeFormat, StandardAndCustomPatterns) {
  const DateTime value = Summer(DateTimeKind::Unspecified);
  // A Sunday afternoon at 13:05:00 with no fraction: "hh" gives 01, "t" gives P, and "FFF" drops
  // the fraction together with its point.
  const DateTime afternoon(2024, 12, 1, 13, 5, 0);
  // Year 5 shows the zero padding of y through yyyyy: 5, 05, 005, 0005 and 00005.
  const DateTime early(5, 1, 2, 0, 0, 0);
  // The value to format, the format and the text it must produce.
  struct Case {
    DateTime value;
    const char* format;
    const char* expected;
  } cases[] = {
      {value, "d", "07/05/2024"},
      {value, "D", "Friday, 05 July 2024"},
      {value, "f", "Friday, 05 July 2024 07:08"},
      {value, "F", "Friday, 05 July 2024 07:08:09"},
      {value, "g", "07/05/2024 07:08"},
      {value, "M", "July 05"},
      {value, "m", "July 05"},
      {value, "Y", "2024 July"},
      {value, "t", "07:08"},
      {value, "T", "07:08:09"},
      {value, "ddd dd MMM yy h:mm tt", "Fri 05 Jul 24 7:08 AM"},
      {afternoon, "dddd d MMMM, hh:mm:ss t", "Sunday 1 December, 01:05:00 P"},
      {afternoon, "%d/%M/%y %H", "1/12/24 13"},
      {value, "%t", "A"},
      {value, "HH:mm:ss.FFFFFFF", "07:08:09.1234567"},
      {value, "HH:mm:ss.ffffff", "07:08:09.123456"},
      {afternoon, "HH:mm:ss.FFF", "13:05:00"},  // no fraction: the point goes too
      {afternoon, "HH:mm:ss.fff", "13:05:00.000"},
      {value, "'quoted' \\y \"dd\\\"\"", "quoted y dd\""},
      {value, "gg yyyy", "A.D. 2024"},
      {early, "y yy yyy yyyy yyyyy", "5 05 005 0005 00005"},
      {value, "yyyy/MM/dd", "2024/07/05"},
      {value, "é\\é", "éé"},
  };
  // Each case is formatted under the invariant culture, and the format is named in any failure.
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToString(c.format, Invariant()), c.expected) << c.format;
  }
}

// Named cultures supply their own day and month names, their own date and time patterns, and their
// own "/" and ":" separators.
TEST(DateTimeFormat, NamedCulturesUseTheirNamesPatternsAndSeparators) {
  const DateTime tuesday(2024, 3, 5, 14, 7, 9);
  const CultureInfo& italian = CultureInfo::GetCultureInfo("it-IT");
  const CultureInfo& english = CultureInfo::GetCultureInfo("en-US");
  const CultureInfo& russian = CultureInfo::GetCultureInfo("ru-RU");
  const CultureInfo& danish = CultureInfo::GetCultureInfo("da-DK");
  // The name arrays are zero-based: month index 2 is March, day index 2 is Tuesday and day index 0
  // is Sunday.
  EXPECT_EQ(italian.DateTimeFormat().MonthNames()[2], "marzo");
  EXPECT_EQ(italian.DateTimeFormat().DayNames()[2], "marted\u00EC");
  EXPECT_EQ(italian.DateTimeFormat().AbbreviatedDayNames()[0], "dom");
  // The culture is held by reference; GetCultureInfo returns references that stay valid for the
  // whole test.
  struct Case {
    const CultureInfo& culture;
    const char* format;
    const char* expected;
  } cases[] = {
      {italian, "D", "marted\u00EC 5 marzo 2024"},
      {english, "D", "Tuesday, March 5, 2024"},
      {italian, "d", "05/03/24"},
      {english, "d", "3/5/24"},  // ICU's short date, not the original's "M/d/yyyy"
      {english, "T", "2:07:09\u202FPM"},  // ICU puts a narrow no-break space before the designator
      {italian, "G", "05/03/24 14:07:09"},
      // Genitive month names after a day number, stand-alone ones elsewhere.
      {russian, "M", "5 \u043C\u0430\u0440\u0442\u0430"},
      {russian, "MMMM yyyy", "\u043C\u0430\u0440\u0442 2024"},
      // "/" and ":" are the culture's separators; quoted ones stay.
      {danish, "dd/MM HH:mm", "05.03 14.07"},
      {danish, "dd'/'MM HH':'mm", "05/03 14:07"},
      {english, "g tt", "AD PM"},
      // The fixed forms are the same under every culture.
      {russian, "s", "2024-03-05T14:07:09"},
      {italian, "r", "Tue, 05 Mar 2024 14:07:09 GMT"},
  };
  // The culture name and the format are both streamed into a failure message so the failing row
  // can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(tuesday.ToString(c.format, c.culture), c.expected) << c.culture.Name() << " " << c.format;
  }
  // The invariant culture keeps its fixed patterns and English names.
  EXPECT_EQ(tuesday.ToString("D", Invariant()), "Tuesday, 05 March 2024");
  // An empty format under the invariant culture gives the "G" form, MM/dd/yyyy HH:mm:ss.
  EXPECT_EQ(tuesday.ToString("", Invariant()), "03/05/2024 14:07:09");
}

// Each malformed format throws FormatException. Only an unclosed quote gets its own message, which
// names the quote character. A lone "K" fails because a one-letter format is read as a standard
// format and K is not one; "%K" in the tests above is its custom form.
TEST(DateTimeFormat, MalformedFormats) {
  const DateTime value = Summer(DateTimeKind::Utc);
  // The generic wording shared by every case except the two unclosed quotes.
  const char* invalid = "Input string was not in a correct format.";
  // A format string and the exact message its exception must carry.
  struct Case {
    const char* format;
    const char* message;
  } cases[] = {
      {"ffffffff", invalid},
      {"FFFFFFFF", invalid},
      {"abc\\", invalid},
      {"%", invalid},
      {"%%", invalid},
      {"Q", invalid},
      {"K", invalid},
      {"'abc", "Cannot find a matching quote character for the character '''."},
      {"yyyy \"MM", "Cannot find a matching quote character for the character '\"'."},
      {"'a\\", invalid},
  };
  // Each format must throw FormatException whose message equals the expected one exactly.
  for (const Case& c : cases) {
    EXPECT_THAT([&] { (void)value.ToString(c.format, Invariant()); },
                ThrowsMessage<FormatException>(StrEq(c.message)))
        << c.format;
  }
}

// The constant form ("c", plain ToString and "{0}") pads hours to two digits and prints the
// fraction only when it is non-zero. "g" drops the leading zeros of days and hours and trims the
// fraction, so 1 day 02:03:04.5 prints as 1:2:03:04.5. "G" always shows the days and seven
// fraction digits. MinValue checks the largest magnitude, -10675199.02:48:05.4775808.
TEST(DateTimeFormat, TimeSpanForms) {
  // One span with its expected text in the constant, short general and long general forms.
  struct Case {
    TimeSpan value;
    const char* constant;
    const char* general;
    const char* generalLong;
  } cases[] = {
      {TimeSpan(1, 2, 3, 4, 500), "1.02:03:04.5000000", "1:2:03:04.5", "1:02:03:04.5000000"},
      {TimeSpan::Zero(), "00:00:00", "0:00:00", "0:00:00:00.0000000"},
      {-TimeSpan(1, 2, 3, 4, 0), "-1.02:03:04", "-1:2:03:04", "-1:02:03:04.0000000"},
      {TimeSpan(-1), "-00:00:00.0000001", "-0:00:00.0000001", "-0:00:00:00.0000001"},
      {TimeSpan(25, 0, 0), "1.01:00:00", "1:1:00:00", "1:01:00:00.0000000"},
      {TimeSpan::MinValue(), "-10675199.02:48:05.4775808", "-10675199:2:48:05.4775808",
       "-10675199:02:48:05.4775808"},
  };
  // The constant form is reached in three ways: plain ToString, the "c" format and composite
  // formatting.
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToString(), c.constant);
    EXPECT_EQ(c.value.ToString("c", Invariant()), c.constant);
    EXPECT_EQ(Platform::Format(Invariant(), "{0}", c.value), c.constant);
    EXPECT_EQ(c.value.ToString("g", Invariant()), c.general);
    EXPECT_EQ(c.value.ToString("G", Invariant()), c.generalLong);
  }
  // "g" uses the culture's decimal separator, giving "0:00:01,5" under German; "c" keeps "." under
  // every culture.
  const CultureInfo& german = CultureInfo::GetCultureInfo("de-DE");
  EXPECT_EQ(TimeSpan(0, 0, 0, 1, 500).ToString("g", german), "0:00:01,5");
  EXPECT_EQ(TimeSpan(0, 0, 0, 1, 500).ToString("c", german), "00:00:01.5000000");

  // A negative span: the custom formats below print only the magnitudes of its fields, with no
  // sign. Its 56 milliseconds give "056" for "fff" and "056" for "FFFF", where the trailing zero
  // of 0560 is trimmed.
  const TimeSpan span = -TimeSpan(1, 2, 3, 4, 56);
  // A custom format string and the text it must produce for the span above.
  struct Custom {
    const char* format;
    const char* expected;
  } customs[] = {
      {"hh\\:mm\\:ss", "02:03:04"}, {"%d", "1"}, {"dddddddd", "00000001"}, {"d\\.h", "1.2"},
      {"fff", "056"}, {"FFFF", "056"}, {"'x'm", "x3"}, {"s\\ \\é", "4 é"},
  };
  // Each custom format is applied under the invariant culture, and the format is named in any
  // failure.
  for (const Custom& c : customs) {
    EXPECT_EQ(span.ToString(c.format, Invariant()), c.expected) << c.format;
  }
  // Each of these throws FormatException: a single "h" is read as an unknown standard format,
  // "hhh" is too long, nine d or eight f are too many, an unescaped ":" is not allowed, "x" is
  // unknown, a bare "%" has nothing after it, and "'open" leaves a quote unclosed.
  for (const char* format : {"h", "hhh", "ddddddddd", "ffffffff", "hh:mm", "x", "%", "'open"}) {
    EXPECT_THROW((void)span.ToString(format, Invariant()), FormatException) << format;
  }
}

}  // namespace
