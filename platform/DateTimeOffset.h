// A point in time as a wall-clock time plus its offset from UTC, in whole minutes within +/-14 h.
// Equality and ordering compare the instant (UTC ticks): the same instant under two offsets is
// equal; EqualsExact also compares the offset.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace Platform {

class DateTimeOffset {
 public:
  // 0001-01-01 00:00 +00:00.
  constexpr DateTimeOffset() noexcept = default;
  // The offset of dateTime's kind: zero for Utc, the local offset otherwise (an Unspecified value is
  // local time). ArgumentOutOfRangeException ("offset") when the UTC instant falls outside the range.
  explicit DateTimeOffset(Platform::DateTime dateTime);
  // Checks, in this order: a Local value needs the local offset ("The UTC Offset of the local
  // dateTime parameter does not match the offset argument.") and a Utc value zero ("The UTC Offset
  // for Utc DateTime instances must be 0."), both ArgumentException ("offset"); the offset must be
  // whole minutes (ArgumentException "offset") within +/-14 h (ArgumentOutOfRangeException
  // "offset"); the UTC instant must lie within the range (ArgumentOutOfRangeException "offset").
  DateTimeOffset(Platform::DateTime dateTime, TimeSpan offset);
  // Clock ticks with an offset; the offset is checked as above, then the ticks as DateTime's, then
  // the UTC instant. The calendar forms check the same way.
  DateTimeOffset(int64_t ticks, TimeSpan offset);
  DateTimeOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 TimeSpan offset);
  DateTimeOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 int32_t millisecond, TimeSpan offset);

  static constexpr DateTimeOffset MinValue() noexcept { return DateTimeOffset(Platform::DateTime::MinTicks, 0, Unchecked{}); }
  static constexpr DateTimeOffset MaxValue() noexcept { return DateTimeOffset(Platform::DateTime::MaxTicks, 0, Unchecked{}); }
  static constexpr DateTimeOffset UnixEpoch() noexcept {
    return DateTimeOffset(Platform::DateTime::UnixEpochTicks, 0, Unchecked{});
  }

  // The installed clock's time (Clock.h) with offset zero, and in local time with the local offset.
  static DateTimeOffset UtcNow();
  static DateTimeOffset Now();

  // A FILETIME (see DateTime::FromFileTimeUtc for its range) as local time with the local offset;
  // ArgumentException when the local time falls outside the range.
  static DateTimeOffset FromFileTime(int64_t fileTime);
  int64_t ToFileTime() const { return UtcDateTime().ToFileTimeUtc(); }

  // The clock time (Unspecified), the instant (Utc) and the instant in local time (Local).
  constexpr Platform::DateTime DateTime() const noexcept {
    return Platform::DateTime(clockTicks_, DateTimeKind::Unspecified, Platform::DateTime::Unchecked{});
  }
  constexpr Platform::DateTime UtcDateTime() const noexcept {
    return Platform::DateTime(UtcTicks(), DateTimeKind::Utc, Platform::DateTime::Unchecked{});
  }
  Platform::DateTime LocalDateTime() const { return UtcDateTime().ToLocalTime(); }
  constexpr TimeSpan Offset() const noexcept { return TimeSpan(int64_t{offsetMinutes_} * TimeSpan::TicksPerMinute); }
  constexpr int32_t OffsetMinutes() const noexcept { return offsetMinutes_; }
  constexpr int64_t Ticks() const noexcept { return clockTicks_; }
  constexpr int64_t UtcTicks() const noexcept { return clockTicks_ - int64_t{offsetMinutes_} * TimeSpan::TicksPerMinute; }

  // Fields of the clock time.
  int32_t Year() const noexcept { return DateTime().Year(); }
  int32_t Month() const noexcept { return DateTime().Month(); }
  int32_t Day() const noexcept { return DateTime().Day(); }
  int32_t DayOfYear() const noexcept { return DateTime().DayOfYear(); }
  Platform::DayOfWeek DayOfWeek() const noexcept { return DateTime().DayOfWeek(); }
  int32_t Hour() const noexcept { return DateTime().Hour(); }
  int32_t Minute() const noexcept { return DateTime().Minute(); }
  int32_t Second() const noexcept { return DateTime().Second(); }
  int32_t Millisecond() const noexcept { return DateTime().Millisecond(); }
  Platform::DateTime Date() const noexcept { return DateTime().Date(); }
  TimeSpan TimeOfDay() const noexcept { return DateTime().TimeOfDay(); }

  // The same instant with offset zero, with the local offset, or with the given offset (checked as
  // in the constructor).
  DateTimeOffset ToUniversalTime() const { return DateTimeOffset(UtcTicks(), TimeSpan::Zero()); }
  // The local clock time is clamped to the range, as DateTime::ToLocalTime.
  DateTimeOffset ToLocalTime() const;
  DateTimeOffset ToOffset(TimeSpan offset) const;

  // Arithmetic on the clock time, keeping the offset; errors as DateTime's and the range check of
  // the constructor.
  DateTimeOffset Add(TimeSpan value) const;
  DateTimeOffset AddTicks(int64_t value) const;
  DateTimeOffset AddMilliseconds(double value) const;
  DateTimeOffset AddSeconds(double value) const;
  DateTimeOffset AddMinutes(double value) const;
  DateTimeOffset AddHours(double value) const;
  DateTimeOffset AddDays(double value) const;
  DateTimeOffset AddMonths(int32_t months) const;
  DateTimeOffset AddYears(int32_t years) const;
  DateTimeOffset Subtract(TimeSpan value) const;
  // The time between the two instants.
  constexpr TimeSpan Subtract(const DateTimeOffset& value) const noexcept {
    return TimeSpan(UtcTicks() - value.UtcTicks());
  }
  DateTimeOffset operator+(TimeSpan value) const { return Add(value); }
  DateTimeOffset operator-(TimeSpan value) const { return Subtract(value); }
  constexpr TimeSpan operator-(const DateTimeOffset& value) const noexcept { return Subtract(value); }

  // Same instant and same offset.
  constexpr bool EqualsExact(const DateTimeOffset& other) const noexcept {
    return clockTicks_ == other.clockTicks_ && offsetMinutes_ == other.offsetMinutes_;
  }
  friend constexpr bool operator==(const DateTimeOffset& left, const DateTimeOffset& right) noexcept {
    return left.UtcTicks() == right.UtcTicks();
  }
  friend constexpr std::strong_ordering operator<=>(const DateTimeOffset& left, const DateTimeOffset& right) noexcept {
    return left.UtcTicks() <=> right.UtcTicks();
  }

  // Text as DateTime::ToString of the clock time, with these differences: "" is
  // "MM/dd/yyyy HH:mm:ss zzz"; z, zz, zzz and K give this value's offset ("+00:00" for zero);
  // "o" ends in the offset; "u" and "r" show the UTC time; "U" raises FormatException.
  std::string ToString() const;
  std::string ToString(std::string_view format) const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const;

  // Parsing as DateTime's (same forms and errors, "...valid DateTimeOffset."); the offset is the
  // text's ("Z" and "GMT" are +00:00), else the local offset of that clock time.
  static DateTimeOffset Parse(std::string_view s);
  static DateTimeOffset Parse(std::string_view s, const CultureInfo& provider);
  static bool TryParse(std::string_view s, DateTimeOffset& result);
  static bool TryParse(std::string_view s, const CultureInfo& provider, DateTimeOffset& result);
  static DateTimeOffset ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider);
  static bool TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider,
                            DateTimeOffset& result);

 private:
  struct Unchecked {};
  constexpr DateTimeOffset(int64_t clockTicks, int16_t offsetMinutes, Unchecked) noexcept
      : clockTicks_(clockTicks), offsetMinutes_(offsetMinutes) {}
  // A UTC instant as local time with the local offset; a local time beyond the range raises
  // ArgumentException or is clamped.
  static DateTimeOffset FromUtcTicksToLocal(int64_t utcTicks, bool throwOnOverflow);

  int64_t clockTicks_ = 0;
  int16_t offsetMinutes_ = 0;
};

}  // namespace Platform
