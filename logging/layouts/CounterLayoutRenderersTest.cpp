/*
 * Tests the counter, sequenceid and guid renderers, each built by the test support's Make or
 * MakeAs from its registered name and option pairs. Counter cases render one event several times
 * and compare the texts, or read the raw value between renders. The shared-sequence case names its
 * counters after fresh logger names on every repetition, because named counters outlive the test.
 * GUID cases check the length and opening character of each format, that the event-derived GUID is
 * made from the event's fields, and that an unknown format is logged instead of written.
 */
#include "logging/layouts/CounterLayoutRenderers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "logging/layouts/LoggerNameLayoutRenderer.h"
#include "logging/layouts/RendererTestSupport.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using RendererTestSupport::Make;
using RendererTestSupport::MakeAs;
namespace LogEvents = TestSupport::LogEvents;

// Every event has level Info and message "text"; only the logger name varies, and the sequence
// tests use it as the counter name.
std::shared_ptr<LogEventInfo> MakeEvent(std::string logger = "Quillon.MyLog") {
  return LogEvents::MakeEvent(LogLevel::Info, std::move(logger), "text");
}

// Each Render advances a counter once, so the vector holds successive values in order.
std::vector<std::string> RenderTimes(LayoutRenderer& renderer, const LogEventInfo& logEvent, int times) {
  std::vector<std::string> texts;
  for (int i = 0; i < times; ++i) texts.push_back(renderer.Render(logEvent));
  return texts;
}

// A layout naming the counter after the event's logger, as "${counter:sequence=${logger}}".
std::shared_ptr<Layouts::Layout> LoggerNameLayout() {
  // One logger renderer in the list; the second argument is the layout's text.
  return std::make_shared<Layouts::SimpleLayout>(
      Layouts::SimpleLayout::RendererList{std::make_shared<LoggerNameLayoutRenderer>()}, "${logger}");
}

TEST(CounterLayoutRenderer, AddsTheIncrementToTheValueOnEveryRender) {
  const auto event = MakeEvent();
  using Texts = std::vector<std::string>;
  // Defaults start at 0 and add 1, giving 1, 2, 3; value 10 with increment 5 gives 15, 20;
  // increment -2 from 0 gives -2, -4.
  EXPECT_EQ(RenderTimes(*Make("counter"), *event, 3), (Texts{"1", "2", "3"}));
  EXPECT_EQ(RenderTimes(*Make("counter", {{"increment", "5"}, {"value", "10"}}), *event, 2), (Texts{"15", "20"}));
  EXPECT_EQ(RenderTimes(*Make("counter", {{"increment", "-2"}}), *event, 2), (Texts{"-2", "-4"}));

  // Reading the raw value advances the counter too.
  const auto counter = Make("counter");
  Platform::Value raw;
  // The raw read takes the first step and yields int64 1, so the following Render writes 2, not 1.
  ASSERT_TRUE(counter->TryGetRawValue(*event, raw));
  EXPECT_TRUE(raw.Equals(Platform::Value(int64_t{1})));
  EXPECT_EQ(counter->Render(*event), "2");

  // The end of the range wraps around.
  EXPECT_EQ(Make("counter", {{"value", "9223372036854775807"}})->Render(*event), "-9223372036854775808");
}

TEST(CounterLayoutRenderer, RenderersWithTheSameSequenceShareOneProcessWideCounter) {
  // Names of their own, new on every repetition: named counters live as long as the process.
  static int repetition = 0;
  // The static count makes the names new when the test is repeated in one process, since a name
  // already used would continue its old counter.
  const std::string run = std::to_string(++repetition);
  // first starts at 100 and adds 1; second starts at 0 and adds 10.
  const auto first = MakeAs<CounterLayoutRenderer>("counter", {{"value", "100"}});
  const auto second = MakeAs<CounterLayoutRenderer>("counter", {{"increment", "10"}});
  first->SetSequence(LoggerNameLayout());
  second->SetSequence(LoggerNameLayout());

  const auto a = MakeEvent("CounterSequence.A" + run);
  const auto b = MakeEvent("CounterSequence.B" + run);
  // Counter A is new, so it starts from first's Value 100: 100 + 1 = 101.
  EXPECT_EQ(first->Render(*a), "101");   // made from the first renderer's Value
  // Same name, so the same counter, advanced by second's increment: 101 + 10 = 111.
  EXPECT_EQ(second->Render(*a), "111");  // the same counter, its own Increment
  EXPECT_EQ(first->Render(*a), "112");
  // Counter B is created by second, from its Value 0: 0 + 10 = 10.
  EXPECT_EQ(second->Render(*b), "10");   // another name, made from the second renderer's Value
  EXPECT_EQ(first->Render(*b), "11");
  // The lowercase name is a different counter, started again from first's Value: 100 + 1 = 101.
  EXPECT_EQ(first->Render(*MakeEvent("countersequence.a" + run)), "101");  // names are case-sensitive
  // Renders with a Sequence advance the named counters, never the renderer's own value.
  EXPECT_EQ(first->Value(), 100);                                    // its own counter did not move

  // Another renderer made later still finds the counters.
  const auto later = MakeAs<CounterLayoutRenderer>("counter");
  later->SetSequence(LoggerNameLayout());
  // A stands at 112 after the earlier renders; the new renderer adds its default 1.
  EXPECT_EQ(later->Render(*a), "113");
}

TEST(SequenceIdLayoutRenderer, WritesTheEventsSequenceId) {
  const auto event = MakeEvent();
  const auto renderer = Make("sequenceid");
  const std::string text = renderer->Render(*event);
  EXPECT_EQ(text, std::to_string(event->SequenceID()));
  // Unlike counter, rendering again writes the same number, since it comes from the event.
  EXPECT_EQ(renderer->Render(*event), text);
  Platform::Value raw;
  ASSERT_TRUE(renderer->TryGetRawValue(*event, raw));
  EXPECT_TRUE(raw.Equals(Platform::Value(event->SequenceID())));
}

// Zero-padded lowercase hex of `digits` digits; the 17-byte buffer holds the widest call, 16
// digits, plus the terminator.
std::string Hex(uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

TEST(GuidLayoutRenderer, WritesTheFormsItsFormatNames) {
  const auto event = MakeEvent();
  struct Row {
    const char* format;
    std::size_t length;
    char first;
  };
  // Expected length per format; '\0' means the first character is not checked.
  const Row rows[] = {{"N", 32, '\0'}, {"D", 36, '\0'}, {"B", 38, '{'}, {"P", 38, '('}, {"X", 68, '{'}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    const auto guid = Make("guid", {{"format", row.format}});
    const std::string text = guid->Render(*event);
    EXPECT_EQ(text.size(), row.length);
    EXPECT_EQ(guid->GetFormattedString(*event)->size(), row.length);
    if (row.first != '\0') {
      EXPECT_EQ(text.front(), row.first);
    }
    // A second render of the same event differs, since each render makes a new GUID.
    EXPECT_NE(guid->Render(*event), text);  // random every time
  }
  Platform::Value raw;
  ASSERT_TRUE(Make("guid")->TryGetRawValue(*event, raw));
  // The raw value is a Guid, and random GUIDs carry version 4.
  EXPECT_EQ(raw.TryGet<Platform::Guid>()->Version(), 4);
}

TEST(GuidLayoutRenderer, GeneratedFromTheEventIsTheSameForTheSameEvent) {
  const auto guid = Make("guid", {{"generatedFromLogEvent", "true"}});
  const auto event = MakeEvent();
  const auto other = MakeEvent();
  const std::string text = RendererTestSupport::Render(*guid, *event);
  EXPECT_EQ(guid->Render(*event), text);
  // A different event has a different sequence id and identity hash, so the GUID differs.
  EXPECT_NE(guid->Render(*other), text);

  // Sequence id, the identity hash's two halves, then the logging start time's ticks.
  const auto hash = static_cast<uint32_t>(event->GetHashCode());
  // The N form rebuilt field by field: 8 hex digits of sequence id, 4 of the hash's high half, 4
  // of its low half, 16 of the ticks, 32 in all.
  EXPECT_EQ(text, Hex(static_cast<uint32_t>(event->SequenceID()), 8) + Hex(hash >> 16, 4) + Hex(hash & 0xFFFF, 4) +
                      Hex(static_cast<uint64_t>(LogEventInfo::ZeroDate().Ticks()), 16));
}

TEST(GuidLayoutRenderer, UnknownFormatIsLoggedAndWritesNothing) {
  // Captures internal log records of level Warn and above.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // The FormatException is caught by the renderer base, so the render yields an empty text and
  // exactly one record.
  EXPECT_EQ(Make("guid", {{"format", "Q"}})->Render(*MakeEvent()), "");
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].message, "Exception in 'GuidLayoutRenderer.Append()'");
  EXPECT_EQ(Platform::ExceptionTypeName(log.Records()[0].exception), "System.FormatException");
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
