/*
 * Builds DateTimeOffset values by checking the offset first (whole minutes, within 14 hours either
 * way) and then checking that the clock ticks minus that offset still lie in DateTime's tick
 * range. Constructors taking a DateTime choose or check the offset by the value's kind. Now,
 * FromFileTime and ToLocalTime ask the local zone for the offset of a UTC instant through
 * FromUtcTicksToLocal. The Add family changes the Unspecified clock time and rebuilds the value
 * through the checking constructor, so every result is checked again.
 */
#include "platform/DateTimeOffset.h"

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/internal/LocalTimeZone.h"

namespace Platform {

namespace {

// The bound is inclusive: +14:00 and -14:00 are accepted, while 14:01 is rejected.
constexpr int64_t kMaxOffsetTicks = 14 * TimeSpan::TicksPerHour;

// Returns the offset in minutes. The whole-minute test runs first, so a 30-second offset throws
// ArgumentException rather than the range error. The result is at most 840 in magnitude, so it
// fits the int16_t field.
int16_t ValidateOffset(TimeSpan offset) {
  int64_t ticks = offset.Ticks();
  if (ticks % TimeSpan::TicksPerMinute != 0) {
    throw ArgumentException(Wordings::OffsetNotWholeMinutes, "offset");
  }
  if (ticks < -kMaxOffsetTicks || ticks > kMaxOffsetTicks) {
    throw ArgumentOutOfRangeException("offset", Wordings::OffsetOutOfRange);
  }
  return static_cast<int16_t>(ticks / TimeSpan::TicksPerMinute);
}

// The clock ticks, once the UTC instant they give with the offset is known to be in range.
int64_t ValidateDate(int64_t clockTicks, int16_t offsetMinutes) {
  // For example, clock ticks 0 with +01:00 give a UTC time one hour before MinTicks and throw,
  // while clock ticks 0 with -01:00 give 01:00 UTC on the first day, which is accepted.
  int64_t utcTicks = clockTicks - int64_t{offsetMinutes} * TimeSpan::TicksPerMinute;
  if (utcTicks < DateTime::MinTicks || utcTicks > DateTime::MaxTicks) {
    throw ArgumentOutOfRangeException("offset", Wordings::UtcTicksOutOfRange);
  }
  // Only the UTC instant is checked here; callers pass clock ticks that were already checked as a
  // DateTime.
  return clockTicks;
}

// The local zone's offset, in ticks, for this clock time read as local; the value's
// IsAmbiguousDaylightSavingTime flag is passed along with its ticks.
int64_t LocalOffsetOf(DateTime dateTime) {
  return Internal::LocalOffsetFromLocal(dateTime.Ticks(), dateTime.IsAmbiguousDaylightSavingTime());
}

}  // namespace

DateTimeOffset::DateTimeOffset(Platform::DateTime dateTime) {
  // Only Utc gets a zero offset; Local and Unspecified values both take the local offset of their
  // clock time.
  TimeSpan offset = dateTime.Kind() == DateTimeKind::Utc ? TimeSpan::Zero() : TimeSpan(LocalOffsetOf(dateTime));
  offsetMinutes_ = ValidateOffset(offset);
  clockTicks_ = ValidateDate(dateTime.Ticks(), offsetMinutes_);
}

DateTimeOffset::DateTimeOffset(Platform::DateTime dateTime, TimeSpan offset) {
  if (dateTime.Kind() == DateTimeKind::Local) {
    // The kind checks run before ValidateOffset, which gives the order of errors that the header
    // documents.
    if (offset.Ticks() != LocalOffsetOf(dateTime)) {
      throw ArgumentException(Wordings::OffsetLocalMismatch, "offset");
    }
  } else if (dateTime.Kind() == DateTimeKind::Utc && offset != TimeSpan::Zero()) {
    throw ArgumentException(Wordings::OffsetUtcMismatch, "offset");
  }
  // An Unspecified value reaches this point with any offset, which is how the Add family keeps its
  // offset.
  offsetMinutes_ = ValidateOffset(offset);
  clockTicks_ = ValidateDate(dateTime.Ticks(), offsetMinutes_);
}

DateTimeOffset::DateTimeOffset(int64_t ticks, TimeSpan offset) {
  offsetMinutes_ = ValidateOffset(offset);
  // Building a DateTime from the raw ticks range-checks them after the offset check, so a bad
  // offset is reported even when the ticks are also out of range.
  clockTicks_ = ValidateDate(Platform::DateTime(ticks).Ticks(), offsetMinutes_);
}

DateTimeOffset::DateTimeOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, TimeSpan offset)
    : DateTimeOffset(year, month, day, hour, minute, second, 0, offset) {}

DateTimeOffset::DateTimeOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, int32_t millisecond, TimeSpan offset) {
  offsetMinutes_ = ValidateOffset(offset);
  clockTicks_ =
      ValidateDate(Platform::DateTime(year, month, day, hour, minute, second, millisecond).Ticks(), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::UtcNow() {
  // UtcNow skips the checks: the offset is zero, and the ticks come from a DateTime that is
  // already in range.
  return DateTimeOffset(Platform::DateTime::UtcNow().Ticks(), 0, Unchecked{});
}

// Now throws when the local time leaves the range, whereas ToLocalTime clamps.
DateTimeOffset DateTimeOffset::Now() { return FromUtcTicksToLocal(Platform::DateTime::UtcNow().Ticks(), true); }

DateTimeOffset DateTimeOffset::FromFileTime(int64_t fileTime) {
  return FromUtcTicksToLocal(Platform::DateTime::FromFileTimeUtc(fileTime).Ticks(), true);
}

DateTimeOffset DateTimeOffset::ToLocalTime() const { return FromUtcTicksToLocal(UtcTicks(), false); }

// Under Rome, MaxValue().ToLocalTime() gives a local time one hour past MaxTicks. It is clamped to
// MaxTicks while the offset stays +01:00, so the clamped result names an instant one hour earlier
// than the input.
DateTimeOffset DateTimeOffset::FromUtcTicksToLocal(int64_t utcTicks, bool throwOnOverflow) {
  int64_t offset = Internal::LocalOffsetFromUtc(utcTicks).offsetTicks;
  int64_t localTicks = utcTicks + offset;
  if (localTicks < Platform::DateTime::MinTicks || localTicks > Platform::DateTime::MaxTicks) {
    if (throwOnOverflow) {
      throw ArgumentException(Wordings::ArgumentOutOfRange);
    }
    localTicks = localTicks < Platform::DateTime::MinTicks ? Platform::DateTime::MinTicks : Platform::DateTime::MaxTicks;
  }
  // The zone's offset in ticks is cut to whole minutes for the stored field.
  return DateTimeOffset(localTicks, static_cast<int16_t>(offset / TimeSpan::TicksPerMinute), Unchecked{});
}

DateTimeOffset DateTimeOffset::ToOffset(TimeSpan offset) const {
  // The new clock time is the UTC instant plus the offset, for example 10:00Z with +05:30 gives
  // 15:30. The ticks constructor then checks both the offset and the range.
  return DateTimeOffset((UtcDateTime() + offset).Ticks(), offset);
}

// DateTime() is Unspecified, so the (DateTime, offset) constructor accepts the unchanged offset
// and checks only that the new instant is in range.
DateTimeOffset DateTimeOffset::Add(TimeSpan value) const { return DateTimeOffset(DateTime().Add(value), Offset()); }
DateTimeOffset DateTimeOffset::AddTicks(int64_t value) const {
  return DateTimeOffset(DateTime().AddTicks(value), Offset());
}
DateTimeOffset DateTimeOffset::AddMilliseconds(double value) const {
  return DateTimeOffset(DateTime().AddMilliseconds(value), Offset());
}
DateTimeOffset DateTimeOffset::AddSeconds(double value) const {
  return DateTimeOffset(DateTime().AddSeconds(value), Offset());
}
DateTimeOffset DateTimeOffset::AddMinutes(double value) const {
  return DateTimeOffset(DateTime().AddMinutes(value), Offset());
}
DateTimeOffset DateTimeOffset::AddHours(double value) const {
  return DateTimeOffset(DateTime().AddHours(value), Offset());
}
DateTimeOffset DateTimeOffset::AddDays(double value) const { return DateTimeOffset(DateTime().AddDays(value), Offset()); }
// The offset is kept as it is, even where the local zone would use a different offset on the new
// date.
DateTimeOffset DateTimeOffset::AddMonths(int32_t months) const {
  return DateTimeOffset(DateTime().AddMonths(months), Offset());
}
DateTimeOffset DateTimeOffset::AddYears(int32_t years) const {
  return DateTimeOffset(DateTime().AddYears(years), Offset());
}
DateTimeOffset DateTimeOffset::Subtract(TimeSpan value) const {
  return DateTimeOffset(DateTime().Subtract(value), Offset());
}

}  // namespace Platform
