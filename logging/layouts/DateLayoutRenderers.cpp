/*
 * Turns an event's time stamp into text or a raw value for six renderers. Most of them first pass
 * the stamp through ApplyUniversalTime; ticks uses the stamp's ticks as they are, and processtime
 * always converts to universal time and measures from LogEventInfo::ZeroDate(). The result is then
 * either written digit by digit through StringBuilderExt or formatted by DateTime::ToString. Date
 * and shortdate each keep one immutable (period, text) entry in a PublishedPointer. Readers take a
 * snapshot, and a miss builds a new entry and stores it whole. Every setter that changes what the
 * date text depends on stores null, so stale text is dropped.
 */
#include "logging/layouts/DateLayoutRenderers.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "logging/internal/StringBuilderExt.h"
#include "platform/TimeSpan.h"

namespace Inkwell::LayoutRenderers {

namespace {

using Internal::StringBuilderExt;
using Platform::CultureInfo;
using Platform::DateTime;
using Platform::TimeSpan;

// An unset flag keeps the stamp and its kind as they are. Only a set flag converts, so a local
// stamp written with the flag unset keeps its local hour.
DateTime ApplyUniversalTime(DateTime stamp, std::optional<bool> universalTime) {
  if (!universalTime) return stamp;
  return *universalTime ? stamp.ToUniversalTime() : stamp.ToLocalTime();
}

// Whether a format changes at most once an hour: it has letters, and every one of them is a year,
// month, day or hour letter. Bytes outside ASCII count as letters, so such formats are never cached.
// Without any letter the format is either the general one ("") or fixed text, so it is not cached
// either.
bool ChangesAtMostHourly(std::string_view format) {
  // For example, "yyyy-MM-dd HH" has only y, M, d and H and returns true. "HH:mm" fails at 'm',
  // and "o" fails at 'o'.
  bool anyLetter = false;
  for (const char c : format) {
    const auto byte = static_cast<unsigned char>(c);
    const bool letter = byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    if (!letter) continue;
    anyLetter = true;
    // A byte of 0x80 or above never matches this ASCII set, so any such byte ends the scan with
    // false.
    if (std::string_view("YyMDdHh").find(c) == std::string_view::npos) return false;
  }
  return anyLetter;
}

void AppendInt64(std::string& builder, int64_t value) {
  // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters). The call
  // therefore cannot run out of room, and result.ptr marks the end of the digits.
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  builder.append(digits, result.ptr);
}

// The time separator and decimal separator of a culture (":" and "." for the invariant culture).
std::pair<std::string_view, std::string_view> TimeSeparators(const CultureInfo& culture) {
  if (culture.IsInvariant()) return {":", "."};
  return {culture.DateTimeFormat().TimeSeparator(), culture.NumberFormat().NumberDecimalSeparator()};
}

}  // namespace

// ---- date -------------------------------------------------------------------------------------

DateLayoutRenderer::DateLayoutRenderer() { UpdateDerivedFlags(); }

void DateLayoutRenderer::SetFormat(std::string format) {
  // The derived flags must be recomputed and the cache dropped after every format change.
  // Otherwise an hour's text in the old format would still be served.
  format_ = std::move(format);
  UpdateDerivedFlags();
}

void DateLayoutRenderer::SetCulture(const Platform::CultureInfo* culture) {
  culture_ = culture;
  // The cache key is only the hour, so a text formatted under the old culture would otherwise be
  // served. The derived flags do not depend on the culture.
  hourCache_.Store(nullptr);
}

void DateLayoutRenderer::SetUniversalTime(std::optional<bool> universalTime) {
  universalTime_ = universalTime;
  UpdateDerivedFlags();
}

void DateLayoutRenderer::UpdateDerivedFlags() {
  // An unset flag counts as true here. With false, the value becomes local and must be written
  // with its offset by the culture formatter instead.
  roundTrip_ = (format_ == "o" || format_ == "O") && universalTime_.value_or(true);
  hourCacheEligible_ = ChangesAtMostHourly(format_);
  hourCache_.Store(nullptr);
}

bool DateLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_));
  return true;
}

std::optional<std::string> DateLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // The same text as Append, round-trip shortcut included, so a layout writes one date the same
  // way whether it renders the renderer alone or among others.
  std::string text;
  Append(text, logEvent);
  return text;
}

void DateLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const DateTime value = ApplyUniversalTime(logEvent.TimeStamp(), universalTime_);
  // A local value falls through to culture formatting, which writes its offset (e.g. "+01:00")
  // instead of "Z".
  if (roundTrip_ && value.Kind() != Platform::DateTimeKind::Local) {
    StringBuilderExt::AppendXmlDateTimeUtcRoundTripFixed(builder, value);
    return;
  }
  const std::optional<Platform::FormatProvider> provider = GetFormatProvider(logEvent, culture_);
  const CultureInfo* culture = provider ? &provider->Culture() : nullptr;
  // Without a provider, the value is formatted without a culture argument.
  if (culture == nullptr) {
    builder += value.ToString(format_);
    return;
  }
  // Only the invariant culture is cached. With a null culture_, each event can bring its own
  // culture, and an entry keyed by hour alone would hand one culture's text to another.
  if (!hourCacheEligible_ || !culture->IsInvariant()) {
    builder += value.ToString(format_, *culture);
    return;
  }
  // The value is truncated to the start of its hour: 14:07:09 and 14:59:09 give the same key, and
  // 15:00 gives the next one.
  const int64_t hourTicks = value.Ticks() - value.Ticks() % TimeSpan::TicksPerHour;
  if (const std::shared_ptr<const HourText> cached = hourCache_.Load(); cached && cached->hourTicks == hourTicks) {
    builder += cached->text;
    return;
  }
  // The text is appended from the new entry before it is published. Racing threads may each format
  // and store an entry; each entry is correct for its own hour, so a lost store only costs a later
  // miss.
  auto entry = std::make_shared<const HourText>(HourText{hourTicks, value.ToString(format_, *culture)});
  builder += entry->text;
  hourCache_.Store(std::move(entry));
}

// ---- longdate ---------------------------------------------------------------------------------

bool LongDateLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_));
  return true;
}

void LongDateLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const DateTime value = ApplyUniversalTime(logEvent.TimeStamp(), universalTime_);
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  value.GetDate(year, month, day);
  StringBuilderExt::Append4DigitsZeroPadded(builder, year);
  builder.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(builder, month);
  builder.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(builder, day);
  builder.push_back(' ');
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Hour());
  builder.push_back(':');
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Minute());
  builder.push_back(':');
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Second());
  builder.push_back('.');
  // TicksOfSecond / 1000 keeps four of the seven fraction digits: 1234567 ticks give 1234,
  // truncated and not rounded.
  StringBuilderExt::ApppendValueWithDigitCount(builder, static_cast<uint32_t>(value.TicksOfSecond() / 1000), 4);
}

// ---- shortdate --------------------------------------------------------------------------------

bool ShortDateLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  // The raw value is the date at midnight, while Append writes the same day as text.
  value = Platform::Value(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_).Date());
  return true;
}

std::optional<std::string> ShortDateLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  return TextOfDay(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_))->text;
}

void ShortDateLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  builder += TextOfDay(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_))->text;
}

std::shared_ptr<const ShortDateLayoutRenderer::DayText> ShortDateLayoutRenderer::TextOfDay(DateTime value) {
  // The key is the start of the day, so any two times on the same date share one entry.
  const int64_t dayTicks = value.Ticks() - value.Ticks() % TimeSpan::TicksPerDay;
  std::shared_ptr<const DayText> cached = dayCache_.Load();
  if (cached && cached->dayTicks == dayTicks) return cached;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  value.GetDate(year, month, day);
  std::string text;
  text.reserve(10);
  StringBuilderExt::Append4DigitsZeroPadded(text, year);
  text.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(text, month);
  text.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(text, day);
  cached = std::make_shared<const DayText>(DayText{dayTicks, std::move(text)});
  // The returned pointer keeps this text alive even if another thread replaces the cache right
  // after the store.
  dayCache_.Store(cached);
  return cached;
}

// ---- time -------------------------------------------------------------------------------------

void TimeLayoutRenderer::SetInvariant(bool invariant) {
  // The current culture is captured as a pointer now; a later change of the current culture is not
  // followed.
  culture_ = invariant ? &CultureInfo::InvariantCulture() : &CultureInfo::CurrentCulture();
}

bool TimeLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(ApplyUniversalTime(logEvent.TimeStamp(), universalTime_));
  return true;
}

void TimeLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const DateTime value = ApplyUniversalTime(logEvent.TimeStamp(), universalTime_);
  const auto [timeSeparator, decimalSeparator] = TimeSeparators(GetCulture(logEvent, culture_));
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Hour());
  builder += timeSeparator;
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Minute());
  builder += timeSeparator;
  StringBuilderExt::Append2DigitsZeroPadded(builder, value.Second());
  builder += decimalSeparator;
  StringBuilderExt::ApppendValueWithDigitCount(builder, static_cast<uint32_t>(value.TicksOfSecond() / 1000), 4);
}

// ---- ticks ------------------------------------------------------------------------------------

bool TicksLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  // The UniversalTime rule does not apply here: the raw value and the text both use the stamp's
  // ticks as they are.
  value = Platform::Value(logEvent.TimeStamp().Ticks());
  return true;
}

void TicksLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  AppendInt64(builder, logEvent.TimeStamp().Ticks());
}

// ---- processtime ------------------------------------------------------------------------------

namespace {

TimeSpan ElapsedSinceLoggingStarted(const LogEventInfo& logEvent) {
  // Converting first makes a local stamp and its universal equivalent give the same span.
  return logEvent.TimeStamp().ToUniversalTime() - LogEventInfo::ZeroDate();
}

}  // namespace

void ProcessTimeLayoutRenderer::SetInvariant(bool invariant) {
  culture_ = invariant ? &CultureInfo::InvariantCulture() : &CultureInfo::CurrentCulture();
}

bool ProcessTimeLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(ElapsedSinceLoggingStarted(logEvent));
  return true;
}

void ProcessTimeLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  AppendTimeSpan(builder, ElapsedSinceLoggingStarted(logEvent), GetCulture(logEvent, culture_));
}

void ProcessTimeLayoutRenderer::AppendTimeSpan(std::string& builder, TimeSpan span, const CultureInfo& culture) {
  if (span.Ticks() < 0) {
    // A stamp before logging started (a clock set back, or a stamp given by the caller).
    builder.push_back('-');
    // The sign is written once, and the magnitude is formatted like a positive span: -1.5 s gives
    // "-00:00:01.500".
    span = TimeSpan(-span.Ticks());
  }
  const auto [timeSeparator, decimalSeparator] = TimeSeparators(culture);
  // Hours() leaves out whole days, so 26 h 3 min is written as "02:03".
  StringBuilderExt::Append2DigitsZeroPadded(builder, span.Hours());
  builder += timeSeparator;
  StringBuilderExt::Append2DigitsZeroPadded(builder, span.Minutes());
  builder += timeSeparator;
  StringBuilderExt::Append2DigitsZeroPadded(builder, span.Seconds());
  builder += decimalSeparator;
  // Milliseconds() drops the sub-millisecond ticks, so 5 ms plus 9999 ticks is written as "005".
  StringBuilderExt::ApppendValueWithDigitCount(builder, static_cast<uint32_t>(span.Milliseconds()), 3);
}

}  // namespace Inkwell::LayoutRenderers
