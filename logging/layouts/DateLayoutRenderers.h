// The renderers of the event's time stamp and of the time since logging started, each with the
// trait ThreadAgnostic:
//
//   date         DateLayoutRenderer         the stamp in Format ("yyyy/MM/dd HH:mm:ss.fff", the
//                                           default option) under Culture (invariant by default)
//   longdate     LongDateLayoutRenderer     yyyy-MM-dd HH:mm:ss.ffff, digits written directly
//   shortdate    ShortDateLayoutRenderer    yyyy-MM-dd
//   time         TimeLayoutRenderer         HH:mm:ss.ffff with the culture's separators
//   ticks        TicksLayoutRenderer        the stamp's tick count
//   processtime  ProcessTimeLayoutRenderer  HH:mm:ss.fff since LogEventInfo::ZeroDate()
//
// Their text changes with the stamp alone (Variance Time).
//
// UniversalTime (date, longdate, shortdate, time) is an optional flag: unset uses the stamp as it
// is; true converts it with DateTime::ToUniversalTime (an unspecified stamp counts as local), false
// with ToLocalTime (an unspecified stamp counts as universal).
//
// The fraction digits of longdate, time and processtime are truncated, never rounded
// (14:07:09.1234567 gives 14:07:09.1234).
//
// Culture and Invariant (time, processtime): Invariant is a view of Culture. It reads true when the
// culture is the invariant one; setting it true sets the invariant culture, false the culture
// current at that moment. A null Culture means the event's format provider's culture, else the
// current culture.
//
// Threads: date and shortdate keep one cached (period, text) pair each, an immutable object
// replaced as a whole through an Internal::PublishedPointer; racing renders at worst format the
// same text twice. The options are set before the renderer is shared.
//
// Example:
//   auto date = std::make_shared<DateLayoutRenderer>();
//   date->SetFormat("yyyy-MM-dd HH");     // formatted once per hour, then served from the cache
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace Inkwell::LayoutRenderers {

class DateLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  static constexpr const char* kDefaultFormat = "yyyy/MM/dd HH:mm:ss.fff";

  DateLayoutRenderer();

  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string format);
  // Null: the event's format provider, else the current culture.
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* culture);
  std::optional<bool> UniversalTime() const noexcept { return universalTime_; }
  void SetUniversalTime(std::optional<bool> universalTime);

  // The stamp after the UniversalTime rule.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  // The text Append writes.
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  // With the round-trip format ("o"/"O", UniversalTime unset or true) and a universal or
  // unspecified value: the fixed round-trip writer. Otherwise the value formatted under Culture (or
  // the event's provider); formats whose letters are all in "YyMDdHh" are served from the hour
  // cache under the invariant culture.
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  struct HourText {
    int64_t hourTicks;
    std::string text;
  };

  void UpdateDerivedFlags();

  std::string format_ = kDefaultFormat;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
  std::optional<bool> universalTime_;
  bool roundTrip_ = false;
  bool hourCacheEligible_ = false;
  Internal::PublishedPointer<const HourText> hourCache_;
};

class LongDateLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  std::optional<bool> UniversalTime() const noexcept { return universalTime_; }
  void SetUniversalTime(std::optional<bool> universalTime) noexcept { universalTime_ = universalTime; }

  // The stamp after the UniversalTime rule.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::optional<bool> universalTime_;
};

class ShortDateLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  std::optional<bool> UniversalTime() const noexcept { return universalTime_; }
  void SetUniversalTime(std::optional<bool> universalTime) noexcept { universalTime_ = universalTime; }

  // The date at midnight, after the UniversalTime rule.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  struct DayText {
    int64_t dayTicks;
    std::string text;
  };

  // The day's text, from the cache when the day has not changed.
  std::shared_ptr<const DayText> TextOfDay(Platform::DateTime value);

  std::optional<bool> universalTime_;
  Internal::PublishedPointer<const DayText> dayCache_;
};

class TimeLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  std::optional<bool> UniversalTime() const noexcept { return universalTime_; }
  void SetUniversalTime(std::optional<bool> universalTime) noexcept { universalTime_ = universalTime; }
  bool Invariant() const noexcept { return culture_ == &Platform::CultureInfo::InvariantCulture(); }
  void SetInvariant(bool invariant);
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* culture) noexcept { culture_ = culture; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::optional<bool> universalTime_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

class TicksLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class ProcessTimeLayoutRenderer final : public LayoutRenderer {
 public:
  TextVariance Variance() const override { return TextVariance::Time; }
  bool Invariant() const noexcept { return culture_ == &Platform::CultureInfo::InvariantCulture(); }
  void SetInvariant(bool invariant);
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* culture) noexcept { culture_ = culture; }

  // The span between LogEventInfo::ZeroDate() and the stamp taken as universal time.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

  // Appends the span as hours without days, minutes and seconds (two digits each, joined by the
  // culture's time separator), the culture's decimal separator and three millisecond digits. A
  // negative span is written as "-" and the text of its length.
  static void AppendTimeSpan(std::string& builder, Platform::TimeSpan span, const Platform::CultureInfo& culture);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

}  // namespace Inkwell::LayoutRenderers
