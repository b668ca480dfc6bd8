/*
 * Checks the date and time renderers, each made by name with string options through
 * RendererTestSupport. Each test runs under a ScopedTimeZone, so local conversions follow one
 * fixed zone on any machine. The tables cover the UniversalTime rule for each stamp kind, the
 * round-trip format, cultures and raw values. Further tests check that cached date text never
 * outlives its hour, format or culture, and that an unknown format is logged. The last ones cover
 * the link between Invariant and Culture and processtime's sign and truncation.
 */
#include "logging/layouts/DateLayoutRenderers.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/layouts/RendererTestSupport.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/TimeSpan.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ScopedTimeZone.h"

namespace Inkwell::LayoutRenderers {
namespace {

using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::TimeSpan;
using RendererTestSupport::Make;
using RendererTestSupport::MakeAs;
using RendererTestSupport::Options;
using RendererTestSupport::Render;
namespace LogEvents = TestSupport::LogEvents;

// The event's stamp is overwritten, so the only thing the rows depend on is the stamp that is
// passed in.
std::shared_ptr<LogEventInfo> EventAt(DateTime stamp) {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "text");
  event->SetTimeStamp(stamp);
  return event;
}

struct DateRow {
  const char* name;
  Options options;
  DateTimeKind kind;  // the fixed stamp's ticks with this kind
  std::string expected;
};

// The fixed stamp is 2024-03-05 14:07:09.1234567; Rome is one hour ahead of universal time then.
TEST(DateLayoutRenderers, WriteTheStampAsTheirOptionsSay) {
  // With the fixed zone, local time is one hour ahead of universal time, so every row's expected
  // hour stays the same on any machine.
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  // Worked case: a Utc stamp at 14:07 with universalTime false becomes local 15:07. An "o" format
  // with a local value skips the round-trip writer and gets "+01:00".
  const DateRow rows[] = {
      {"longdate", {}, DateTimeKind::Local, "2024-03-05 14:07:09.1234"},
      {"longdate", {{"universalTime", "true"}}, DateTimeKind::Local, "2024-03-05 13:07:09.1234"},
      {"longdate", {{"universalTime", "false"}}, DateTimeKind::Local, "2024-03-05 14:07:09.1234"},
      {"longdate", {{"universalTime", "false"}}, DateTimeKind::Utc, "2024-03-05 15:07:09.1234"},
      // An unspecified stamp counts as local when made universal, and as universal when made local.
      {"longdate", {{"universalTime", "true"}}, DateTimeKind::Unspecified, "2024-03-05 13:07:09.1234"},
      {"longdate", {{"universalTime", "false"}}, DateTimeKind::Unspecified, "2024-03-05 15:07:09.1234"},
      {"date", {}, DateTimeKind::Local, "2024/03/05 14:07:09.123"},
      {"date", {{"format", "yyyy-MM-dd HH"}}, DateTimeKind::Local, "2024-03-05 14"},
      {"date", {{"format", "HH:mm:ss"}, {"universalTime", "true"}}, DateTimeKind::Local, "13:07:09"},
      {"date", {{"format", "o"}, {"universalTime", "true"}}, DateTimeKind::Local, "2024-03-05T13:07:09.1234567Z"},
      {"date", {{"format", "O"}}, DateTimeKind::Utc, "2024-03-05T14:07:09.1234567Z"},
      {"date", {{"format", "o"}}, DateTimeKind::Unspecified, "2024-03-05T14:07:09.1234567Z"},
      // A local value is no round-trip universal text: the culture formats it, with its offset.
      {"date", {{"format", "o"}}, DateTimeKind::Local, "2024-03-05T14:07:09.1234567+01:00"},
      {"date", {{"format", "o"}, {"universalTime", "false"}}, DateTimeKind::Utc, "2024-03-05T15:07:09.1234567+01:00"},
      {"date", {{"format", "dddd d MMMM yyyy"}, {"culture", "de-DE"}}, DateTimeKind::Local, "Dienstag 5 März 2024"},
      {"shortdate", {}, DateTimeKind::Local, "2024-03-05"},
      {"shortdate", {{"universalTime", "true"}}, DateTimeKind::Utc, "2024-03-05"},
      {"time", {}, DateTimeKind::Local, "14:07:09.1234"},
      {"time", {{"universalTime", "true"}}, DateTimeKind::Local, "13:07:09.1234"},
      {"time", {{"culture", "de-DE"}}, DateTimeKind::Local, "14:07:09,1234"},
      {"ticks", {}, DateTimeKind::Local, std::to_string(LogEvents::FixedStamp().Ticks())},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.expected);
    // The ticks stay the same in every row; only the kind changes, and that alone decides how each
    // conversion moves the hour.
    const auto event = EventAt(DateTime(LogEvents::FixedStamp().Ticks(), row.kind));
    // Each row makes a fresh renderer, so no cached text carries from one row into the next.
    EXPECT_EQ(Render(*Make(row.name, row.options), *event), row.expected);
  }
}

TEST(DateLayoutRenderers, RawValuesAreTheStampAfterTheUniversalTimeRule) {
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  const auto event = EventAt(LogEvents::FixedStamp());
  // Under the fixed zone this is 13:07:09.1234567 with kind Utc.
  const DateTime universal = LogEvents::FixedStamp().ToUniversalTime();
  struct RawRow {
    const char* name;
    Options options;
    Platform::Value expected;
  };
  const RawRow rows[] = {
      {"date", {{"universalTime", "true"}}, universal},
      {"longdate", {}, LogEvents::FixedStamp()},
      {"time", {{"universalTime", "true"}}, universal},
      {"shortdate", {}, LogEvents::FixedStamp().Date()},
      {"ticks", {}, LogEvents::FixedStamp().Ticks()},
  };
  for (const RawRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto renderer = Make(row.name, row.options);
    ASSERT_TRUE(renderer->OffersRawValue());
    Platform::Value value;
    ASSERT_TRUE(renderer->TryGetRawValue(*event, value));
    EXPECT_TRUE(value.Equals(row.expected)) << value.ToString();
  }
  // The kind is checked apart from the equality above, so that a Utc result is checked directly.
  Platform::Value kindKept;
  Make("date", {{"universalTime", "true"}})->TryGetRawValue(*event, kindKept);
  EXPECT_EQ(kindKept.TryGet<DateTime>()->Kind(), DateTimeKind::Utc);
}

// The date caches must never serve a text for another hour, another culture or a format that
// changes more often.
TEST(DateLayoutRenderers, CachedTextFollowsThePeriodTheFormatAndTheCulture) {
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  const DateTime at1407 = LogEvents::FixedStamp();
  // 14:59 is in the same hour as 14:07, while 15:00 begins the next hour.
  const DateTime at1459 = at1407.AddMinutes(52);
  const DateTime at1500 = DateTime(2024, 3, 5, 15, 0, 0, DateTimeKind::Local);

  const auto hourly = Make("date", {{"format", "yyyy-MM-dd HH"}});
  EXPECT_EQ(Render(*hourly, *EventAt(at1407)), "2024-03-05 14");
  EXPECT_EQ(Render(*hourly, *EventAt(at1459)), "2024-03-05 14");
  EXPECT_EQ(Render(*hourly, *EventAt(at1500)), "2024-03-05 15");
  // The same hour on the next day has different hour ticks, so the cached day-old text is not
  // reused.
  EXPECT_EQ(Render(*hourly, *EventAt(at1407.AddDays(1))), "2024-03-06 14");

  const auto minutes = Make("date", {{"format", "HH:mm"}});
  EXPECT_EQ(Render(*minutes, *EventAt(at1407)), "14:07");
  // The 'm' letter keeps this format out of the cache, so 14:59 is formatted anew instead of
  // repeating 14:07.
  EXPECT_EQ(Render(*minutes, *EventAt(at1459)), "14:59");

  // The empty format is the general one, which holds the seconds.
  const auto general = Make("date", {{"format", ""}});
  // A format with no letters is never cached, so the second render shows its own minutes.
  EXPECT_EQ(Render(*general, *EventAt(at1407)), "03/05/2024 14:07:09");
  EXPECT_EQ(Render(*general, *EventAt(at1459)), "03/05/2024 14:59:09");

  // Without a culture of its own the renderer takes the event's: the cache serves only the invariant one.
  auto month = MakeAs<DateLayoutRenderer>("date", {{"format", "MMMM"}});
  // A null culture makes each render take the culture of the event's format provider.
  month->SetCulture(nullptr);
  const auto invariantEvent = EventAt(at1407);
  const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  invariantEvent->SetFormatProvider(&invariant);
  const auto germanEvent = EventAt(at1407);
  const Platform::FormatProvider german(Platform::CultureInfo::GetCultureInfo("de-DE"));
  germanEvent->SetFormatProvider(&german);
  EXPECT_EQ(Render(*month, *invariantEvent), "March");
  // The German render neither reads nor stores the invariant-only cache, so the next invariant
  // render still finds its own entry.
  EXPECT_EQ(Render(*month, *germanEvent), "März");
  EXPECT_EQ(Render(*month, *invariantEvent), "March");

  const auto shortDate = Make("shortdate");
  EXPECT_EQ(Render(*shortDate, *EventAt(at1407)), "2024-03-05");
  EXPECT_EQ(Render(*shortDate, *EventAt(at1407.AddDays(1))), "2024-03-06");

  // A new format drops the cached text.
  std::dynamic_pointer_cast<DateLayoutRenderer>(hourly)->SetFormat("yyyy");
  EXPECT_EQ(Render(*hourly, *EventAt(at1407)), "2024");
}

TEST(DateLayoutRenderer, UnknownFormatIsLoggedAndWritesNothing) {
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // "Q" has a letter outside the hourly set, so the renderer formats on every render without the
  // cache, and the failure shows on the first render.
  const auto date = Make("date", {{"format", "Q"}});
  EXPECT_EQ(date->Render(*EventAt(LogEvents::FixedStamp())), "");
  // Exactly one Warn record is expected: the failing render must not log twice.
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].message, "Exception in 'DateLayoutRenderer.Append()'");
  EXPECT_EQ(Platform::ExceptionTypeName(log.Records()[0].exception), "System.FormatException");
}

TEST(TimeLayoutRenderers, InvariantIsAViewOfTheCulture) {
  for (const char* name : {"time", "processtime"}) {
    SCOPED_TRACE(name);
    const auto renderer = Make(name);
    // The properties are reached through the type descriptor, as options set by name would reach
    // them, not through the typed setters.
    const Platform::PropertyDescriptor* invariant = renderer->GetType().FindProperty("Invariant");
    const Platform::PropertyDescriptor* culture = renderer->GetType().FindProperty("Culture");
    ASSERT_NE(invariant, nullptr);
    ASSERT_NE(culture, nullptr);
    // Both renderers start with the invariant culture, so Invariant reads true before anything is
    // set.
    EXPECT_TRUE(invariant->GetValue(*renderer).Equals(Platform::Value(true)));

    culture->SetValue(*renderer, Platform::Value::From(&Platform::CultureInfo::GetCultureInfo("de-DE")));
    EXPECT_TRUE(invariant->GetValue(*renderer).Equals(Platform::Value(false)));
    invariant->SetValue(*renderer, Platform::Value(true));
    EXPECT_TRUE(culture->GetValue(*renderer).Equals(Platform::Value::From(&Platform::CultureInfo::InvariantCulture())));
    invariant->SetValue(*renderer, Platform::Value(false));
    // Setting false stores the culture current at that moment, so this comparison holds only while
    // the current culture is unchanged during the test.
    EXPECT_TRUE(culture->GetValue(*renderer).Equals(Platform::Value::From(&Platform::CultureInfo::CurrentCulture())));
  }
}

TEST(ProcessTimeLayoutRenderer, WritesTheTimeSinceLoggingStartedWithoutDays) {
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  const DateTime start = LogEventInfo::ZeroDate();
  // 26 h 3 min 4 s 5 ms plus 9999 ticks (just under one more millisecond). The day is dropped and
  // the extra ticks are truncated, giving "02:03:04.005".
  const TimeSpan span = TimeSpan(26 * TimeSpan::TicksPerHour + 3 * TimeSpan::TicksPerMinute +
                                 4 * TimeSpan::TicksPerSecond + 5 * TimeSpan::TicksPerMillisecond + 9999);
  struct Row {
    DateTime stamp;
    Options options;
    std::string expected;
  };
  const Row rows[] = {
      {start + span, {}, "02:03:04.005"},
      {start + span, {{"culture", "de-DE"}}, "02:03:04,005"},
      // A local stamp is taken as universal time first.
      {(start + TimeSpan(TimeSpan::TicksPerSecond)).ToLocalTime(), {}, "00:00:01.000"},
      {start - TimeSpan(15 * TimeSpan::TicksPerSecond / 10), {}, "-00:00:01.500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    const auto event = EventAt(row.stamp);
    const auto renderer = Make("processtime", row.options);
    EXPECT_EQ(Render(*renderer, *event), row.expected);
  }
  Platform::Value raw;
  ASSERT_TRUE(Make("processtime")->TryGetRawValue(*EventAt(start + span), raw));
  // The raw value keeps the whole span, days and sub-millisecond ticks included, unlike the text.
  EXPECT_TRUE(raw.Equals(Platform::Value(span)));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
