/*
 * Checks that FormatDate writes each date in its own offset, with zero-padded fields and the sign
 * taken from the whole offset.
 */
#include "mime/utils/DateUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/TimeSpan.h"

namespace {

using Missive::Utils::DateUtils;
using Platform::DateTimeOffset;
using Platform::TimeSpan;

TEST(DateUtils, FormatDateUsesTheValuesOwnOffset) {
  struct Case {
    DateTimeOffset date;
    std::string expected;
  };
  const Case cases[] = {
      {DateTimeOffset(2023, 1, 1, 9, 5, 3, TimeSpan(1, 0, 0)), "Sun, 01 Jan 2023 09:05:03 +0100"},
      {DateTimeOffset(2023, 1, 1, 9, 5, 3, TimeSpan::Zero()), "Sun, 01 Jan 2023 09:05:03 +0000"},
      {DateTimeOffset(2024, 2, 29, 23, 59, 59, 999, TimeSpan(-3, -30, 0)), "Thu, 29 Feb 2024 23:59:59 -0330"},
      // The sign comes from the offset, not from its (zero) hour part.
      {DateTimeOffset(2020, 7, 4, 0, 0, 0, TimeSpan(0, -30, 0)), "Sat, 04 Jul 2020 00:00:00 -0030"},
      {DateTimeOffset(1999, 12, 31, 18, 15, 0, TimeSpan(5, 45, 0)), "Fri, 31 Dec 1999 18:15:00 +0545"},
      {DateTimeOffset(999, 3, 9, 1, 2, 3, TimeSpan(14, 0, 0)), "Sat, 09 Mar 0999 01:02:03 +1400"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateUtils::FormatDate(c.date), c.expected);
  }
}

}  // namespace
