/*
 * Tests for TimeSpan, a signed 64-bit count of ticks. They check the constant text form at zero,
 * at one tick and at both ends of the range, the sign carried by each component, and how
 * double-based factories truncate toward zero. They also check which exception type each overflow
 * or NaN raises.
 */
#include "platform/TimeSpan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exception.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::TimeSpan;

TEST(TimeSpan, ConstantTextForm) {
  // One expected rendering per tick count; the ends show MaxValue and MinValue differing only in
  // the last digit because INT64_MIN is one tick further from zero.
  struct Case {
    int64_t ticks;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {1, "00:00:00.0000001"},
      {TimeSpan::TicksPerDay + 2 * TimeSpan::TicksPerHour + 3 * TimeSpan::TicksPerMinute + 4 * TimeSpan::TicksPerSecond,
       "1.02:03:04"},
      {-(TimeSpan::TicksPerHour * 36 + 5'000'000), "-1.12:00:00.5000000"},
      {-1, "-00:00:00.0000001"},
      {INT64_MAX, "10675199.02:48:05.4775807"},
      {INT64_MIN, "-10675199.02:48:05.4775808"},
  };
  for (const Case& c : cases) {
    // Streaming the ticks names the failing case, since a loop gives every expectation the same
    // source location.
    EXPECT_EQ(TimeSpan(c.ticks).ToString(), c.text) << c.ticks;
  }
}

TEST(TimeSpan, ComponentsCarryTheSign) {
  // Every argument is negative, so each component reads back with its own sign rather than being
  // borrowed into a larger unit.
  TimeSpan span(-1, -2, -3, -4, -5);
  EXPECT_EQ(span.Days(), -1);
  EXPECT_EQ(span.Hours(), -2);
  EXPECT_EQ(span.Minutes(), -3);
  EXPECT_EQ(span.Seconds(), -4);
  EXPECT_EQ(span.Milliseconds(), -5);
  EXPECT_DOUBLE_EQ(TimeSpan(0, 36, 0, 0).TotalDays(), 1.5);
  EXPECT_DOUBLE_EQ(TimeSpan(0, 0, 1, 30).TotalMinutes(), 1.5);
  // Clamped to whole milliseconds, as the original.
  EXPECT_EQ(TimeSpan::MaxValue().TotalMilliseconds(), 922337203685477.0);
  // INT64_MIN / 10000 is -922337203685477.5808, cut toward zero to -922337203685477.
  EXPECT_EQ(TimeSpan::MinValue().TotalMilliseconds(), -922337203685477.0);
}

TEST(TimeSpan, FromDoubleTruncatesToTicks) {
  // 1.23456789 s is 12345678.9 ticks, truncated to 12345678.
  EXPECT_EQ(TimeSpan::FromSeconds(1.23456789).Ticks(), 12345678);
  EXPECT_EQ(TimeSpan::FromMilliseconds(0.00005).Ticks(), 0);
  // -0.00015 ms is -1.5 ticks; truncation toward zero gives -1, not -2, and the 0.5 ticks above
  // give 0.
  EXPECT_EQ(TimeSpan::FromMilliseconds(-0.00015).Ticks(), -1);
  EXPECT_EQ(TimeSpan::FromDays(-0.5).Ticks(), -TimeSpan::TicksPerHour * 12);
  // 2^63 ticks, the double nearest MaxValue, is MaxValue itself.
  EXPECT_EQ(TimeSpan::FromDays(std::ldexp(1.0, 63) / TimeSpan::TicksPerDay), TimeSpan::MaxValue());
}

TEST(TimeSpan, OverflowAndNaNAreErrors) {
  EXPECT_THAT([] { TimeSpan::FromDays(std::nan("")); },
              ThrowsMessage<Platform::ArgumentException>(
                  StrEq("TimeSpan does not accept floating point Not-a-Number values.")));
  EXPECT_THAT([] { TimeSpan::FromDays(1e300); },
              ThrowsMessage<Platform::OverflowException>(StrEq("TimeSpan overflowed because the duration is too long.")));
  EXPECT_THROW(TimeSpan::FromHours(-std::numeric_limits<double>::infinity()), Platform::OverflowException);
  // The constructor reports ArgumentOutOfRangeException where the double factories report
  // OverflowException, with the same message.
  EXPECT_THAT([] { TimeSpan(10'675'200, 0, 0, 0); },
              ThrowsMessage<Platform::ArgumentOutOfRangeException>(
                  StrEq("TimeSpan overflowed because the duration is too long.")));
  // 10675199 days 02:48:05.477 is exactly 922337203685477 ms, the largest whole-millisecond span;
  // one more day throws above.
  EXPECT_EQ(TimeSpan(10'675'199, 2, 48, 5, 477).Ticks(), 922337203685477 * TimeSpan::TicksPerMillisecond);
  EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), Platform::OverflowException);
  EXPECT_THROW(TimeSpan::MinValue() - TimeSpan(1), Platform::OverflowException);
  // Negating INT64_MIN ticks has no positive counterpart, so negation and Duration both throw.
  EXPECT_THROW(-TimeSpan::MinValue(), Platform::OverflowException);
  EXPECT_THROW(TimeSpan::MinValue().Duration(), Platform::OverflowException);
  EXPECT_EQ(TimeSpan(-5).Duration(), TimeSpan(5));
  EXPECT_LT(TimeSpan(-1), TimeSpan::Zero());
}

}  // namespace
