// A date and time of day: 100-ns ticks since 0001-01-01 00:00 in the proleptic Gregorian calendar,
// up to 9999-12-31 23:59:59.9999999, plus a Kind telling whether the ticks are UTC, local time or
// unspecified. Equality and ordering compare ticks only, whatever the kind, as the original does.
//
// Local time follows the system's time-zone data (TZ honoured; see TimeZoneInfo.h). UtcNow reads the
// process-wide Clock (Clock.h), so tests can fix "now". Conversions to FILETIME and OLE Automation
// dates keep the original's ranges, rounding and texts.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TimeSpan.h"

namespace Platform {

class CultureInfo;

enum class DateTimeKind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

enum class DayOfWeek : uint8_t { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
 public:
  static constexpr int64_t MinTicks = 0;
  static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
  // Ticks of 1601-01-01 (FILETIME 0) and of 1970-01-01 (Unix time 0).
  static constexpr int64_t FileTimeEpochTicks = 504'911'232'000'000'000;
  static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;
  static constexpr int64_t MaxFileTime = MaxTicks - FileTimeEpochTicks;  // 2650467743999999999

  // 0001-01-01 00:00, Unspecified.
  constexpr DateTime() noexcept = default;
  // ArgumentOutOfRangeException ("ticks") outside MinTicks..MaxTicks; ArgumentException ("kind") for
  // a kind outside the enumeration.
  explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // ArgumentOutOfRangeException for a date or time of day that does not exist ("millisecond" for a
  // millisecond outside 0..999; the others without a parameter name, as the original).
  DateTime(int32_t year, int32_t month, int32_t day);
  DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
           DateTimeKind kind = DateTimeKind::Unspecified);
  DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
           int32_t millisecond, DateTimeKind kind = DateTimeKind::Unspecified);

  static constexpr DateTime MinValue() noexcept { return DateTime(MinTicks, DateTimeKind::Unspecified, Unchecked{}); }
  static constexpr DateTime MaxValue() noexcept { return DateTime(MaxTicks, DateTimeKind::Unspecified, Unchecked{}); }
  static constexpr DateTime UnixEpoch() noexcept { return DateTime(UnixEpochTicks, DateTimeKind::Utc, Unchecked{}); }

  // The installed clock's time (Kind Utc); Now is that time in local time (Kind Local); Today is
  // Now's date.
  static DateTime UtcNow();
  static DateTime Now();
  static DateTime Today();

  // ArgumentOutOfRangeException ("year") outside 1..9999, ("month") outside 1..12.
  static bool IsLeapYear(int32_t year);
  static int32_t DaysInMonth(int32_t year, int32_t month);

  static constexpr DateTime SpecifyKind(DateTime value, DateTimeKind kind) noexcept {
    return DateTime(value.ticks_, kind, Unchecked{});
  }

  constexpr int64_t Ticks() const noexcept { return ticks_; }
  constexpr DateTimeKind Kind() const noexcept { return kind_; }
  // True for a Local value made from a UTC instant that fell in the daylight-saving side of an
  // ambiguous hour (the hour a clock change repeats). Such a value converts back to that instant;
  // any other local time in the repeated hour is taken as standard time. Arithmetic keeps the mark,
  // as the original; SpecifyKind drops it. It takes no part in comparisons.
  constexpr bool IsAmbiguousDaylightSavingTime() const noexcept { return ambiguousDst_; }

  // Calendar fields.
  int32_t Year() const noexcept;
  int32_t Month() const noexcept;
  int32_t Day() const noexcept;
  int32_t DayOfYear() const noexcept;
  Platform::DayOfWeek DayOfWeek() const noexcept;
  constexpr int32_t Hour() const noexcept { return static_cast<int32_t>(ticks_ / TimeSpan::TicksPerHour % 24); }
  constexpr int32_t Minute() const noexcept { return static_cast<int32_t>(ticks_ / TimeSpan::TicksPerMinute % 60); }
  constexpr int32_t Second() const noexcept { return static_cast<int32_t>(ticks_ / TimeSpan::TicksPerSecond % 60); }
  constexpr int32_t Millisecond() const noexcept {
    return static_cast<int32_t>(ticks_ / TimeSpan::TicksPerMillisecond % 1000);
  }
  // Ticks past the whole second (0..9999999), for fraction formatting.
  constexpr int32_t TicksOfSecond() const noexcept { return static_cast<int32_t>(ticks_ % TimeSpan::TicksPerSecond); }
  // Year, month and day in one pass.
  void GetDate(int32_t& year, int32_t& month, int32_t& day) const noexcept;

  // Midnight of the same day, same kind.
  constexpr DateTime Date() const noexcept {
    return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_, Unchecked{}, ambiguousDst_);
  }
  constexpr TimeSpan TimeOfDay() const noexcept { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }

  // Arithmetic keeps the kind. A result outside the range is ArgumentOutOfRangeException
  // ("value", "months" or "years", as the original names them). The floating-point forms truncate
  // to whole ticks; a value beyond the range's length in that unit, or NaN, is
  // ArgumentOutOfRangeException ("value") "Value to add was out of range.".
  DateTime Add(TimeSpan value) const;
  DateTime AddTicks(int64_t value) const;
  DateTime AddMilliseconds(double value) const;
  DateTime AddSeconds(double value) const;
  DateTime AddMinutes(double value) const;
  DateTime AddHours(double value) const;
  DateTime AddDays(double value) const;
  // The day is clipped to the end of the target month (Jan 31 + 1 month = Feb 28/29).
  // ArgumentOutOfRangeException ("months") outside +/-120000; ("years") outside +/-10000.
  DateTime AddMonths(int32_t months) const;
  DateTime AddYears(int32_t years) const;
  DateTime Subtract(TimeSpan value) const;
  // The ticks between the two values, whatever their kinds.
  constexpr TimeSpan Subtract(DateTime value) const noexcept { return TimeSpan(ticks_ - value.ticks_); }

  DateTime operator+(TimeSpan value) const { return Add(value); }
  DateTime operator-(TimeSpan value) const { return Subtract(value); }
  constexpr TimeSpan operator-(DateTime value) const noexcept { return Subtract(value); }

  friend constexpr bool operator==(DateTime left, DateTime right) noexcept { return left.ticks_ == right.ticks_; }
  friend constexpr std::strong_ordering operator<=>(DateTime left, DateTime right) noexcept {
    return left.ticks_ <=> right.ticks_;
  }

  // Local time conversions. ToUniversalTime takes an Unspecified value as local time, ToLocalTime
  // takes it as UTC (as the original). A result beyond the range is clamped to MinValue/MaxValue.
  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;

  // FILETIME: 100-ns intervals since 1601-01-01 UTC. FromFileTimeUtc gives Kind Utc, FromFileTime
  // the same instant in local time. A value below 0 or above MaxFileTime is
  // ArgumentOutOfRangeException ("fileTime") "Not a valid Win32 FileTime.".
  static DateTime FromFileTimeUtc(int64_t fileTime);
  static DateTime FromFileTime(int64_t fileTime);
  // ToFileTimeUtc takes a Local value's UTC instant and other kinds' ticks as they are;
  // ToFileTime takes Unspecified as local. A time before 1601 is ArgumentOutOfRangeException
  // (no parameter) "Not a valid Win32 FileTime.".
  int64_t ToFileTimeUtc() const;
  int64_t ToFileTime() const;

  // OLE Automation date: days since 1899-12-30 as a double; a negative date counts its whole days
  // back and its fraction forward (-1.25 is 1899-12-29 06:00). Rounded to the millisecond.
  // Only -657435 < d < 2958466 is accepted, else ArgumentException "Not a legal OleAut date."; NaN
  // fails the same way. The result is Unspecified.
  static DateTime FromOADate(double d);
  // 0001-01-01 is 0; a time on that first day counts as that time on 1899-12-30. Dates before
  // 0100-01-01 are OverflowException "Not a legal OleAut date.". Truncated to the millisecond.
  double ToOADate() const;

  // Text under the culture's names, patterns and separators (CultureInfo::DateTimeFormat(); without
  // a culture, the current one). Standard formats, shown with the invariant culture's patterns:
  // "d" MM/dd/yyyy, "D" dddd, dd MMMM yyyy, "f" D + " " + t, "F" D + " " + T, "g" d + " " + t,
  // "G" (also "") d + " " + T, "M"/"m" MMMM dd, "Y"/"y" yyyy MMMM, "t" HH:mm, "T" HH:mm:ss (a named
  // culture has its own), and the fixed "o"/"O" yyyy-MM-ddTHH:mm:ss.fffffffK,
  // "s" yyyy-MM-ddTHH:mm:ss, "u" yyyy-MM-dd HH:mm:ssZ and "r"/"R" ddd, dd MMM yyyy HH:mm:ss GMT
  // (both without conversion), "U" the "F" text of ToUniversalTime(). Custom formats: y, yy
  // (year mod 100), yyy... (the year, at least that many digits), M, MM, MMM, MMMM, d, dd, ddd,
  // dddd, h, hh, H, HH, m, mm, s, ss, f..fffffff, F..FFFFFFF (trailing zeros dropped, and with
  // them a "." written just before), t, tt (A/P, AM/PM), z, zz, zzz (the offset: Utc +00:00,
  // otherwise the local zone's), K ("Z" for Utc, the local offset for Local, nothing for
  // Unspecified), g (the era, A.D.), ":" and "/" (the culture's time and date separators), quoted literals, "\" and "%" before a one-letter
  // format. Another one-letter format, an unclosed quote, f or F more than seven times, or a
  // trailing "\" or "%" raises FormatException.
  std::string ToString() const;
  std::string ToString(std::string_view format) const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const;

  // Parsing (the forms are listed in platform/README.md, "Parsing dates and times"). Parse and
  // TryParse are general: ISO 8601, the provider's own standard patterns, the invariant
  // "MM/dd/yyyy HH:mm:ss" family and RFC 1123, with an optional zone. ParseExact takes one
  // standard or custom format. A text with "Z", "GMT" or an offset gives that instant as a Local
  // value; one without gives an Unspecified value; a time without a date is today's. Parse and
  // ParseExact raise FormatException "String '<s>' was not recognized as a valid DateTime." (also
  // for a date that does not exist, such as 2024-02-30); without a provider, the current culture.
  static DateTime Parse(std::string_view s);
  static DateTime Parse(std::string_view s, const CultureInfo& provider);
  static bool TryParse(std::string_view s, DateTime& result);
  static bool TryParse(std::string_view s, const CultureInfo& provider, DateTime& result);
  static DateTime ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider);
  static bool TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider, DateTime& result);

 private:
  friend class DateTimeOffset;  // builds values from ticks it has already checked
  struct Unchecked {};
  constexpr DateTime(int64_t ticks, DateTimeKind kind, Unchecked, bool ambiguousDst = false) noexcept
      : ticks_(ticks), kind_(kind), ambiguousDst_(ambiguousDst) {}
  DateTime WithTicks(int64_t ticks) const noexcept { return DateTime(ticks, kind_, Unchecked{}, ambiguousDst_); }

  int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
  bool ambiguousDst_ = false;
};

}  // namespace Platform
