/*
 * Implements Platform::DateTime as a tick count since 0001-01-01 plus a DateTimeKind, kept between
 * MinTicks and the last tick before 10000-01-01. The field constructors turn validated fields into
 * ticks through DateToTicks and TimeToTicks. The accessors decode them again through GetDate's
 * 400-, 100-, 4- and 1-year cycle arithmetic. The Add methods and Subtract check the resulting
 * range and build new values through WithTicks, while local and UTC conversions take offsets from
 * the internal time-zone code and clamp instead of throwing. File times and OLE Automation dates
 * convert through their own epoch offsets.
 */
#include "platform/DateTime.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/internal/LocalTimeZone.h"

namespace Platform {

namespace {

// Gregorian cycle lengths in days: 365, 1461, 36524 (a century lacks one leap day) and 146097.
constexpr int32_t kDaysPerYear = 365;
constexpr int32_t kDaysPer4Years = kDaysPerYear * 4 + 1;
constexpr int32_t kDaysPer100Years = kDaysPer4Years * 25 - 1;
constexpr int32_t kDaysPer400Years = kDaysPer100Years * 4 + 1;
// Twenty-five 400-year cycles, 3652425 days, cover years 1 through 10000; dropping leap year 10000
// itself leaves the days before 10000-01-01.
constexpr int64_t kDaysTo10000 = int64_t{kDaysPer400Years} * 25 - 366;  // 3652059
// 1900 whole years reach 1901-01-01 at 693960 days; subtracting 365 for 1900 and 2 for the end of
// December 1899 gives 693593.
constexpr int64_t kDaysTo1899 = int64_t{kDaysPer400Years} * 4 + kDaysPer100Years * 3 - 367;
constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kMaxMillis = kDaysTo10000 * kMillisPerDay;
// 1899-12-30, day 0 of OLE Automation dates.
constexpr int64_t kDoubleDateOffset = kDaysTo1899 * TimeSpan::TicksPerDay;
// 0100-01-01, the first date an OLE Automation date can express.
constexpr int64_t kOADateMinAsTicks = int64_t{kDaysPer100Years - kDaysPerYear} * TimeSpan::TicksPerDay;
constexpr double kOADateMinAsDouble = -657435.0;
// Both bounds are exclusive in FromOADate; 2958466 is kDaysTo10000 minus kDaysTo1899, that is
// 10000-01-01.
constexpr double kOADateMaxAsDouble = 2958466.0;

static_assert(kDaysTo10000 * TimeSpan::TicksPerDay - 1 == DateTime::MaxTicks);
static_assert(kDaysTo1899 == 693593);

// Cumulative days before each month, with the year length in entry 12, so days[m] - days[m - 1] is
// the length of month m.
constexpr int32_t kDaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t kDaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool IsLeap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Whole years give 365 days each plus y/4 - y/100 + y/400 leap days; for 2024-03-01 that is 738395
// + 505 - 20 + 5 + 60 = 738945 days.
int64_t DateToTicks(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
    throw ArgumentOutOfRangeException("", Wordings::DateTimeBadYearMonthDay);
  }
  const int32_t* days = IsLeap(year) ? kDaysToMonth366 : kDaysToMonth365;
  // The day limit needs the leap flag, so it is checked only after the year is known to be in
  // range.
  if (day > days[month] - days[month - 1]) {
    throw ArgumentOutOfRangeException("", Wordings::DateTimeBadYearMonthDay);
  }
  int64_t y = year - 1;
  int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
  return n * TimeSpan::TicksPerDay;
}

int64_t TimeToTicks(int32_t hour, int32_t minute, int32_t second) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60) {
    throw ArgumentOutOfRangeException("", Wordings::DateTimeBadHourMinuteSecond);
  }
  return (int64_t{hour} * 3600 + int64_t{minute} * 60 + second) * TimeSpan::TicksPerSecond;
}

void CheckKind(DateTimeKind kind) {
  if (static_cast<uint8_t>(kind) > static_cast<uint8_t>(DateTimeKind::Local)) {
    throw ArgumentException(Wordings::DateTimeBadKind, "kind");
  }
}

[[noreturn]] void ThrowDateArithmetic(const char* paramName) {
  throw ArgumentOutOfRangeException(paramName, Wordings::DateArithmetic);
}

// value whole units plus its fraction, each truncated to whole ticks (no rounding).
int64_t UnitsToTicks(double value, int64_t maxUnitCount, int64_t ticksPerUnit) {
  if (!(std::fabs(value) <= static_cast<double>(maxUnitCount))) {  // also NaN
    throw ArgumentOutOfRangeException("value", Wordings::AddValueOutOfRange);
  }
  // Whole units and the fraction are scaled separately, so a large whole part stays exact; the
  // fraction's cast truncates toward zero, which drops anything under one tick, and -1.5 days
  // gives -1 day plus -0.5 day.
  double integralPart = std::trunc(value);
  double fractionalPart = value - integralPart;
  return static_cast<int64_t>(integralPart) * ticksPerUnit +
         static_cast<int64_t>(fractionalPart * static_cast<double>(ticksPerUnit));
}

}  // namespace

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (ticks < MinTicks || ticks > MaxTicks) {
    throw ArgumentOutOfRangeException("ticks", Wordings::DateTimeBadTicks);
  }
  CheckKind(kind);
}

DateTime::DateTime(int32_t year, int32_t month, int32_t day) : ticks_(DateToTicks(year, month, day)) {}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   DateTimeKind kind)
    : DateTime(year, month, day, hour, minute, second, 0, kind) {}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   int32_t millisecond, DateTimeKind kind) {
  if (millisecond < 0 || millisecond >= 1000) {
    throw ArgumentOutOfRangeException("millisecond", Wordings::DateTimeBadMillisecond);
  }
  CheckKind(kind);
  ticks_ = DateToTicks(year, month, day) + TimeToTicks(hour, minute, second) +
           int64_t{millisecond} * TimeSpan::TicksPerMillisecond;
  kind_ = kind;
}

DateTime DateTime::UtcNow() { return Clock::CurrentUtcNow(); }

DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }

DateTime DateTime::Today() { return Now().Date(); }

bool DateTime::IsLeapYear(int32_t year) {
  if (year < 1 || year > 9999) {
    throw ArgumentOutOfRangeException("year", Wordings::DateTimeBadYear);
  }
  return IsLeap(year);
}

int32_t DateTime::DaysInMonth(int32_t year, int32_t month) {
  if (month < 1 || month > 12) {
    throw ArgumentOutOfRangeException("month", Wordings::DateTimeBadMonth);
  }
  const int32_t* days = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
  return days[month] - days[month - 1];
}

void DateTime::GetDate(int32_t& year, int32_t& month, int32_t& day) const noexcept {
  // Whole 400-, 100-, 4- and 1-year cycles since 0001-01-01; the last year of a cycle is the long one.
  int32_t n = static_cast<int32_t>(ticks_ / TimeSpan::TicksPerDay);
  int32_t y400 = n / kDaysPer400Years;
  n -= y400 * kDaysPer400Years;
  int32_t y100 = n / kDaysPer100Years;
  // Only the last day of a 400-year cycle gives 4 here, since that cycle's final century has 36525
  // days; the clamp keeps it as day 365 of a leap year.
  if (y100 == 4) y100 = 3;
  n -= y100 * kDaysPer100Years;
  int32_t y4 = n / kDaysPer4Years;
  n -= y4 * kDaysPer4Years;
  int32_t y1 = n / kDaysPerYear;
  // Likewise 4 appears only on Dec 31 of the leap year that ends a 4-year group.
  if (y1 == 4) y1 = 3;
  year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  n -= y1 * kDaysPerYear;
  // The last year of a 4-year group is leap, except in the 25th group (the century year) unless it
  // is the fourth century, the 400-year case.
  bool leapYear = y1 == 3 && (y4 != 24 || y100 == 3);
  const int32_t* days = leapYear ? kDaysToMonth366 : kDaysToMonth365;
  // Each earlier month has at most 31 days, under 32, so the guess never overshoots; for n = 59 in
  // a leap year the guess is 2, and 59 < days[2] = 60 gives Feb 29.
  int32_t m = (n >> 5) + 1;  // a first guess never past the month
  while (n >= days[m]) ++m;
  month = m;
  day = n - days[m - 1] + 1;
}

// Each single-field accessor decodes the full date again.
int32_t DateTime::Year() const noexcept {
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  return year;
}

int32_t DateTime::Month() const noexcept {
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  return month;
}

int32_t DateTime::Day() const noexcept {
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  return day;
}

int32_t DateTime::DayOfYear() const noexcept {
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  return (IsLeap(year) ? kDaysToMonth366 : kDaysToMonth365)[month - 1] + day;
}

DayOfWeek DateTime::DayOfWeek() const noexcept {
  // 0001-01-01 was a Monday.
  return static_cast<Platform::DayOfWeek>((ticks_ / TimeSpan::TicksPerDay + 1) % 7);
}

DateTime DateTime::AddTicks(int64_t value) const {
  int64_t ticks = 0;
  // The overflow builtin catches a sum that wraps around, which the range test alone could miss.
  if (__builtin_add_overflow(ticks_, value, &ticks) || ticks < MinTicks || ticks > MaxTicks) {
    ThrowDateArithmetic("value");
  }
  return WithTicks(ticks);
}

DateTime DateTime::Add(TimeSpan value) const { return AddTicks(value.Ticks()); }

DateTime DateTime::AddMilliseconds(double value) const {
  // Each maximum is the whole representable span in that unit, so a larger magnitude is rejected
  // before any conversion.
  return AddTicks(UnitsToTicks(value, kMaxMillis, TimeSpan::TicksPerMillisecond));
}

DateTime DateTime::AddSeconds(double value) const {
  return AddTicks(UnitsToTicks(value, kDaysTo10000 * 86'400, TimeSpan::TicksPerSecond));
}

DateTime DateTime::AddMinutes(double value) const {
  return AddTicks(UnitsToTicks(value, kDaysTo10000 * 1'440, TimeSpan::TicksPerMinute));
}

DateTime DateTime::AddHours(double value) const {
  return AddTicks(UnitsToTicks(value, kDaysTo10000 * 24, TimeSpan::TicksPerHour));
}

DateTime DateTime::AddDays(double value) const {
  return AddTicks(UnitsToTicks(value, kDaysTo10000, TimeSpan::TicksPerDay));
}

DateTime DateTime::AddMonths(int32_t months) const {
  if (months < -120000 || months > 120000) {
    throw ArgumentOutOfRangeException("months", Wordings::BadMonthsToAdd);
  }
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  int32_t m = month - 1 + months;  // months since January of year, may be negative
  // Floor division for negative counts: January 2024 minus 2 gives m = -2 and q = (-2 - 11) / 12 =
  // -1, so y = 2023 and m becomes 10, November.
  int32_t q = m >= 0 ? m / 12 : (m - 11) / 12;
  int32_t y = year + q;
  m -= q * 12;
  if (y < 1 || y > 9999) {
    ThrowDateArithmetic("months");
  }
  int32_t daysInMonth = DaysInMonth(y, m + 1);
  // The day is clamped to the target month, so Jan 31 plus one month in 2024 gives Feb 29; the
  // remainder of ticks_ carries over the time of day.
  if (day > daysInMonth) day = daysInMonth;
  return WithTicks(DateToTicks(y, m + 1, day) + ticks_ % TimeSpan::TicksPerDay);
}

DateTime DateTime::AddYears(int32_t years) const {
  if (years < -10000 || years > 10000) {
    throw ArgumentOutOfRangeException("years", Wordings::BadYearsToAdd);
  }
  int32_t year = 0, month = 0, day = 0;
  GetDate(year, month, day);
  int32_t y = year + years;
  if (y < 1 || y > 9999) {
    ThrowDateArithmetic("value");
  }
  if (month == 2 && day == 29 && !IsLeap(y)) day = 28;
  return WithTicks(DateToTicks(y, month, day) + ticks_ % TimeSpan::TicksPerDay);
}

DateTime DateTime::Subtract(TimeSpan value) const {
  int64_t ticks = 0;
  if (__builtin_sub_overflow(ticks_, value.Ticks(), &ticks) || ticks < MinTicks || ticks > MaxTicks) {
    ThrowDateArithmetic("value");
  }
  return WithTicks(ticks);
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) {
    return *this;
  }
  // Anything not Utc, Unspecified included, is treated as local here, and out-of-range results are
  // clamped rather than thrown.
  int64_t utc = ticks_ - Internal::LocalOffsetFromLocal(ticks_, ambiguousDst_);
  if (utc < MinTicks) utc = MinTicks;
  if (utc > MaxTicks) utc = MaxTicks;
  return DateTime(utc, DateTimeKind::Utc, Unchecked{});
}

DateTime DateTime::ToLocalTime() const {
  // Unspecified is treated as UTC here, the opposite of ToUniversalTime.
  if (kind_ == DateTimeKind::Local) {
    return *this;
  }
  Internal::LocalOffset offset = Internal::LocalOffsetFromUtc(ticks_);
  int64_t local = ticks_ + offset.offsetTicks;
  if (local < MinTicks) return DateTime(MinTicks, DateTimeKind::Local, Unchecked{});
  if (local > MaxTicks) return DateTime(MaxTicks, DateTimeKind::Local, Unchecked{});
  // Only an in-range result keeps the offset lookup's ambiguous-DST flag; the clamped values above
  // are built without it.
  return DateTime(local, DateTimeKind::Local, Unchecked{}, offset.ambiguousDst);
}

DateTime DateTime::FromFileTimeUtc(int64_t fileTime) {
  if (fileTime < 0 || fileTime > MaxFileTime) {
    throw ArgumentOutOfRangeException("fileTime", Wordings::FileTimeInvalid);
  }
  return DateTime(fileTime + FileTimeEpochTicks, DateTimeKind::Utc, Unchecked{});
}

DateTime DateTime::FromFileTime(int64_t fileTime) { return FromFileTimeUtc(fileTime).ToLocalTime(); }

int64_t DateTime::ToFileTimeUtc() const {
  // Only Local is converted first, so Unspecified counts as UTC here, whereas ToFileTime converts
  // through ToUniversalTime and treats Unspecified as local.
  int64_t ticks = (kind_ == DateTimeKind::Local ? ToUniversalTime().ticks_ : ticks_) - FileTimeEpochTicks;
  if (ticks < 0) {
    throw ArgumentOutOfRangeException("", Wordings::FileTimeInvalid);
  }
  return ticks;
}

int64_t DateTime::ToFileTime() const { return ToUniversalTime().ToFileTimeUtc(); }

DateTime DateTime::FromOADate(double d) {
  if (!(d < kOADateMaxAsDouble) || !(d > kOADateMinAsDouble)) {  // also NaN
    throw ArgumentException(Wordings::OleAutDateInvalid);
  }
  // Rounds to the nearest millisecond, halves away from zero: -1.25 becomes -108000000.
  auto millis = static_cast<int64_t>(d * static_cast<double>(kMillisPerDay) + (d >= 0 ? 0.5 : -0.5));
  // A negative date: the whole days count back from day 0, the fraction forward within the day.
  if (millis < 0) {
    // Makes the fraction count forward: -108000000 has remainder -21600000, and subtracting twice
    // that gives -64800000, 1899-12-29 06:00.
    millis -= (millis % kMillisPerDay) * 2;
  }
  millis += kDoubleDateOffset / TimeSpan::TicksPerMillisecond;
  if (millis < 0 || millis >= kMaxMillis) {
    // Only a value just below the upper limit that rounds up to it gets here.
    throw ArgumentException(Wordings::OleAutDateScale);
  }
  return DateTime(millis * TimeSpan::TicksPerMillisecond, DateTimeKind::Unspecified, Unchecked{});
}

double DateTime::ToOADate() const {
  int64_t value = ticks_;
  if (value == 0) {
    return 0.0;
  }
  if (value < TimeSpan::TicksPerDay) {
    value += kDoubleDateOffset;  // a bare time of day counts from 1899-12-30
  }
  if (value < kOADateMinAsTicks) {
    throw OverflowException(Wordings::OleAutDateInvalid);
  }
  int64_t millis = (value - kDoubleDateOffset) / TimeSpan::TicksPerMillisecond;
  if (millis < 0) {
    int64_t fraction = millis % kMillisPerDay;
    // Undoes FromOADate's flip: -64800000 has fraction -64800000, so millis drops by (86400000 -
    // 64800000) * 2 to -108000000, that is -1.25.
    if (fraction != 0) millis -= (kMillisPerDay + fraction) * 2;
  }
  return static_cast<double>(millis) / static_cast<double>(kMillisPerDay);
}

}  // namespace Platform
