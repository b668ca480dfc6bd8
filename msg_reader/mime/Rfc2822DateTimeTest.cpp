/*
 * Table-driven tests of Rfc2822DateTime::StringToDate. Each mail-date text is converted and
 * compared with its expected UTC instant, and its Kind is checked as Utc. A second test checks the
 * exception raised when applying the zone moves a date before the calendar's start.
 */
#include "msg_reader/mime/Rfc2822DateTime.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using Platform::DateTime;
using RivUroraz::Mime::Decode::Rfc2822DateTime;

TEST(Rfc2822DateTime, ReadsMailDates) {
  struct Case {
    const char* input;
    DateTime expected;
  };
  // Texts with no readable date give this zero date, and so do dates that do not exist, such as 31
  // February or an unknown month name. Their Kind is not checked.
  const DateTime zero = DateTime::MinValue();
  const Case cases[] = {
      {"Fri, 1 Mar 2019 10:00:00 +0100", DateTime(2019, 3, 1, 9, 0, 0)},
      {"Fri, 01 Mar 2019 10:00:00 Z", DateTime(2019, 3, 1, 10, 0, 0)},
      {"1 March 2019 10:00 -0230", DateTime(2019, 3, 1, 12, 30, 0)},
      {"1 mar 2019 10:00:00 EST", DateTime(2019, 3, 1, 15, 0, 0)},
      {"1 Mar 2019 10:00:00 GMT", DateTime(2019, 3, 1, 10, 0, 0)},
      {"1 Mar 2019 10:00:00 a", DateTime(2019, 3, 1, 9, 0, 0)},
      {"1 Mar 2019 10:00:00 N", DateTime(2019, 3, 1, 11, 0, 0)},
      {"Fri, 1 Mar 2019 10.00.00 +0000", DateTime(2019, 3, 1, 10, 0, 0)},
      {"Fri (day), 1 Mar (month (nested)) 2019 10 : 00 : 00 +0000 (UTC)", DateTime(2019, 3, 1, 10, 0, 0)},
      {"1 Mar 19 10:00:00", DateTime(2019, 3, 1, 10, 0, 0)},
      {"1 Mar 49 10:00:00", DateTime(2049, 3, 1, 10, 0, 0)},
      {"1 Mar 50 10:00:00", DateTime(1950, 3, 1, 10, 0, 0)},
      {"2019-03-01 10:00:00 +0100", DateTime(2019, 3, 1, 9, 0, 0)},
      {"01-Mar-2019 10:00:00 +0100", DateTime(2019, 3, 1, 9, 0, 0)},
      {"Tue Feb 18 10:23:30 2014 (MSK)", DateTime(2014, 2, 18, 6, 23, 30)},
      {"31 Feb 2019 10:00:00", zero},
      {"1 Smarch 2019 10:00:00", zero},
      {"no date here", zero},
      {"", zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const DateTime result = Rfc2822DateTime::StringToDate(c.input);
    EXPECT_EQ(result, c.expected);
    if (c.expected != zero) {
      EXPECT_EQ(result.Kind(), Platform::DateTimeKind::Utc);
    }
  }
}

TEST(Rfc2822DateTime, ZoneLeavingTheCalendarRaises) {
  try {
    // Midnight on the first day of year 1 at +0100 is 23:00 on the previous day in UTC. That lies
    // before the calendar's first day, so the zone step must throw, with both the reason prefix
    // and the quoted input in the message.
    Rfc2822DateTime::StringToDate("1 Jan 0001 00:00:00 +0100");
    FAIL() << "no exception";
  } catch (const Platform::ArgumentException& e) {
    EXPECT_EQ(std::string(e.Message()).rfind("Could not parse date: ", 0), 0u);
    EXPECT_NE(std::string(e.Message()).find(". Input was: \"1 Jan 0001 00:00:00 +0100\""), std::string::npos);
  }
}

}  // namespace
