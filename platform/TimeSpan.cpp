/*
 * Implements the TimeSpan members that can fail or convert; each path that could leave the 64-bit
 * tick range checks first and throws instead of wrapping. The integer component constructors sum
 * in 64 bits and pass through FromMilliseconds64's range check, the From* factories scale a double
 * through Interval, and Add, Subtract, Negate and Duration detect overflow of the tick count
 * itself.
 */
#include "platform/TimeSpan.h"

#include <cmath>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// INT64_MAX / 10000 truncates to 922337203685477, the most whole milliseconds whose tick count
// still fits.
constexpr int64_t kMaxMilliseconds = INT64_MAX / TimeSpan::TicksPerMillisecond;
constexpr int64_t kMinMilliseconds = INT64_MIN / TimeSpan::TicksPerMillisecond;

TimeSpan FromMilliseconds64(int64_t totalMilliseconds) {
  if (totalMilliseconds > kMaxMilliseconds || totalMilliseconds < kMinMilliseconds) {
    throw ArgumentOutOfRangeException("", Wordings::TimeSpanTooLong);
  }
  // Cannot overflow: the range check above bounds the product.
  return TimeSpan(totalMilliseconds * TimeSpan::TicksPerMillisecond);
}

// value x ticksPerUnit truncated toward zero; 2^63 itself (the double nearest MaxValue) is MaxValue.
TimeSpan Interval(double value, int64_t ticksPerUnit) {
  if (std::isnan(value)) {
    throw ArgumentException(Wordings::TimeSpanNaN);
  }
  // Example: FromDays(1.5) gives 1.5 × 864,000,000,000 = 1,296,000,000,000 ticks;
  // FromMilliseconds(0.00015) gives 1.5 ticks, truncated to 1.
  double ticks = value * static_cast<double>(ticksPerUnit);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (ticks > kTwoTo63 || ticks < -kTwoTo63 || std::isnan(ticks)) {
    throw OverflowException(Wordings::TimeSpanTooLong);
  }
  // 2^63 does not fit in int64_t, so converting it would be undefined; INT64_MAX rounds to this
  // double and is returned as MaxValue.
  if (ticks == kTwoTo63) {
    return TimeSpan::MaxValue();
  }
  return TimeSpan(static_cast<int64_t>(ticks));
}

}  // namespace

// int64_t{...} widens before multiplying, so even int32 extremes cannot overflow the sum; e.g. (1,
// 30, 0) is 5,400,000 ms, which is 54,000,000,000 ticks.
TimeSpan::TimeSpan(int32_t hours, int32_t minutes, int32_t seconds)
    : TimeSpan(FromMilliseconds64((int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds) * 1000)) {}

TimeSpan::TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
    : TimeSpan(FromMilliseconds64(
          (int64_t{days} * 86400 + int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds) * 1000 +
          milliseconds)) {}

TimeSpan TimeSpan::FromDays(double value) { return Interval(value, TicksPerDay); }
TimeSpan TimeSpan::FromHours(double value) { return Interval(value, TicksPerHour); }
TimeSpan TimeSpan::FromMinutes(double value) { return Interval(value, TicksPerMinute); }
TimeSpan TimeSpan::FromSeconds(double value) { return Interval(value, TicksPerSecond); }
TimeSpan TimeSpan::FromMilliseconds(double value) { return Interval(value, TicksPerMillisecond); }

double TimeSpan::TotalDays() const noexcept { return static_cast<double>(ticks_) / TicksPerDay; }
double TimeSpan::TotalHours() const noexcept { return static_cast<double>(ticks_) / TicksPerHour; }
double TimeSpan::TotalMinutes() const noexcept { return static_cast<double>(ticks_) / TicksPerMinute; }
double TimeSpan::TotalSeconds() const noexcept { return static_cast<double>(ticks_) / TicksPerSecond; }

double TimeSpan::TotalMilliseconds() const noexcept {
  double value = static_cast<double>(ticks_) / TicksPerMillisecond;
  // INT64_MAX ticks divide to about 922337203685477.58, which clamps to 922337203685477 whole
  // milliseconds.
  if (value > static_cast<double>(kMaxMilliseconds)) return static_cast<double>(kMaxMilliseconds);
  if (value < static_cast<double>(kMinMilliseconds)) return static_cast<double>(kMinMilliseconds);
  return value;
}

TimeSpan TimeSpan::Add(TimeSpan other) const {
  int64_t result = 0;
  // The compiler builtin reports wrap-around instead of performing signed overflow.
  if (__builtin_add_overflow(ticks_, other.ticks_, &result)) {
    throw OverflowException(Wordings::TimeSpanTooLong);
  }
  return TimeSpan(result);
}

TimeSpan TimeSpan::Subtract(TimeSpan other) const {
  int64_t result = 0;
  if (__builtin_sub_overflow(ticks_, other.ticks_, &result)) {
    throw OverflowException(Wordings::TimeSpanTooLong);
  }
  return TimeSpan(result);
}

TimeSpan TimeSpan::Negate() const {
  // INT64_MIN has no positive counterpart in int64_t, so negating it would overflow; Duration
  // checks for the same reason.
  if (ticks_ == INT64_MIN) {
    throw OverflowException(Wordings::NegateTwosCompNum);
  }
  return TimeSpan(-ticks_);
}

TimeSpan TimeSpan::Duration() const {
  if (ticks_ == INT64_MIN) {
    throw OverflowException(Wordings::DurationOfMinValue);
  }
  return TimeSpan(ticks_ < 0 ? -ticks_ : ticks_);
}

}  // namespace Platform
