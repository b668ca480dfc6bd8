// A signed duration in 100-nanosecond ticks, with the arithmetic and components of the
// original platform's time interval. Overflow is never silent: arithmetic that leaves the 64-bit
// tick range raises OverflowException.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

class CultureInfo;

class TimeSpan {
 public:
  static constexpr int64_t TicksPerMicrosecond = 10;
  static constexpr int64_t TicksPerMillisecond = 10'000;
  static constexpr int64_t TicksPerSecond = 10'000'000;
  static constexpr int64_t TicksPerMinute = 600'000'000;
  static constexpr int64_t TicksPerHour = 36'000'000'000;
  static constexpr int64_t TicksPerDay = 864'000'000'000;

  constexpr TimeSpan() noexcept = default;
  constexpr explicit TimeSpan(int64_t ticks) noexcept : ticks_(ticks) {}
  // Throws ArgumentOutOfRangeException (no parameter) "TimeSpan overflowed because the duration is
  // too long." when the total does not fit.
  TimeSpan(int32_t hours, int32_t minutes, int32_t seconds);
  TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds = 0);

  static constexpr TimeSpan Zero() noexcept { return TimeSpan(0); }
  static constexpr TimeSpan MaxValue() noexcept { return TimeSpan(INT64_MAX); }
  static constexpr TimeSpan MinValue() noexcept { return TimeSpan(INT64_MIN); }

  // value x unit, truncated to whole ticks. NaN is ArgumentException; a result outside the tick
  // range is OverflowException.
  static TimeSpan FromDays(double value);
  static TimeSpan FromHours(double value);
  static TimeSpan FromMinutes(double value);
  static TimeSpan FromSeconds(double value);
  static TimeSpan FromMilliseconds(double value);
  static constexpr TimeSpan FromTicks(int64_t ticks) noexcept { return TimeSpan(ticks); }

  constexpr int64_t Ticks() const noexcept { return ticks_; }
  // Components; all carry the sign of the duration.
  constexpr int32_t Days() const noexcept { return static_cast<int32_t>(ticks_ / TicksPerDay); }
  constexpr int32_t Hours() const noexcept { return static_cast<int32_t>(ticks_ / TicksPerHour % 24); }
  constexpr int32_t Minutes() const noexcept { return static_cast<int32_t>(ticks_ / TicksPerMinute % 60); }
  constexpr int32_t Seconds() const noexcept { return static_cast<int32_t>(ticks_ / TicksPerSecond % 60); }
  constexpr int32_t Milliseconds() const noexcept {
    return static_cast<int32_t>(ticks_ / TicksPerMillisecond % 1000);
  }
  double TotalDays() const noexcept;
  double TotalHours() const noexcept;
  double TotalMinutes() const noexcept;
  double TotalSeconds() const noexcept;
  // Clamped to the whole milliseconds of MinValue/MaxValue, as the original.
  double TotalMilliseconds() const noexcept;

  // OverflowException when the result leaves the tick range.
  TimeSpan Add(TimeSpan other) const;
  TimeSpan Subtract(TimeSpan other) const;
  TimeSpan Negate() const;
  // The absolute value; OverflowException for MinValue.
  TimeSpan Duration() const;

  TimeSpan operator+(TimeSpan other) const { return Add(other); }
  TimeSpan operator-(TimeSpan other) const { return Subtract(other); }
  TimeSpan operator-() const { return Negate(); }
  TimeSpan& operator+=(TimeSpan other) { return *this = Add(other); }
  TimeSpan& operator-=(TimeSpan other) { return *this = Subtract(other); }

  friend constexpr bool operator==(TimeSpan, TimeSpan) noexcept = default;
  friend constexpr auto operator<=>(TimeSpan, TimeSpan) noexcept = default;

  // The constant form "c": [-][d.]hh:mm:ss[.fffffff], the fraction only when not zero.
  std::string ToString() const;
  // Formats: "" and "c" (also "t", "T") as above; "g" [-][d:]h:mm:ss[.FFFFFFF] (trailing zeros of
  // the fraction dropped) and "G" [-]d:hh:mm:ss.fffffff, both with the culture's decimal separator;
  // or a custom pattern of d..dddddddd, h, hh, m, mm, s, ss, f..fffffff, F..FFFFFFF, quoted
  // literals, "\" and "%" (custom patterns never write the sign). Anything else raises
  // FormatException "Input string was not in a correct format.". Without a culture, the current one.
  std::string ToString(std::string_view format) const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const;

  // Parse: [ws][-]d, [ws][-][d.]hh:mm[:ss[.fffffff]][ws] or [-]d:hh:mm:ss[.fffffff], the fraction
  // after "." or the provider's decimal separator. A component out of range (hours above 23,
  // minutes or seconds above 59, more than seven fraction digits, a total beyond the range) is
  // OverflowException; other text FormatException "String '<s>' was not recognized as a valid
  // TimeSpan.". ParseExact: "c", "g", "G" (read as Parse does) or a custom format of the letters
  // ToString accepts (the sign is never read). Without a provider, the current culture.
  static TimeSpan Parse(std::string_view s);
  static TimeSpan Parse(std::string_view s, const CultureInfo& provider);
  static bool TryParse(std::string_view s, TimeSpan& result);
  static bool TryParse(std::string_view s, const CultureInfo& provider, TimeSpan& result);
  static TimeSpan ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider);
  static bool TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider, TimeSpan& result);

 private:
  int64_t ticks_ = 0;
};

}  // namespace Platform
