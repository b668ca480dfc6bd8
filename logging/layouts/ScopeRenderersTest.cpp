/*
 * Tests the scope renderers by building them by registered name with options given as text, then
 * rendering one event while scopes are pushed on the test thread's ScopeContext. Each push's
 * result is kept in a local for the rest of the test, and every later render in that test sees all
 * scopes pushed before it. Expected "@" output is built with Serialized, which asks the global
 * value formatter for the same invariant serialisation the renderer uses. So the tests do not
 * depend on the formatter's exact quoting.
 */
#include "logging/layouts/ScopeRenderers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/IValueFormatter.h"
#include "logging/ScopeContext.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/RendererTestSupport.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/TimeSpan.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using RendererTestSupport::Make;
using RendererTestSupport::Options;
using RendererTestSupport::Render;
namespace LogEvents = TestSupport::LogEvents;

// A plain Info event: these renderers read the scope, not the event's content.
std::shared_ptr<LogEventInfo> AnEvent() { return LogEvents::MakeEvent(LogLevel::Info, "L", "m"); }

// The value formatter's serialised form of a value, as "@" writes it.
std::string Serialized(const Platform::Value& value) {
  // Mirrors AppendSerialized with the default invariant culture: no format string, the Serialize
  // capture and an invariant provider.
  std::string text;
  const auto formatter =
      Config::ServiceRepositoryExtensions::GetService<IValueFormatter>(Config::GlobalServiceRepository().get());
  const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  formatter->FormatValue(value, {}, MessageTemplates::CaptureType::Serialize, &invariant, text);
  return text;
}

TEST(ScopeRenderers, NestedStatesWindows) {
  const auto event = AnEvent();
  // With no states pushed, both the general path and the TopFrames 1 shortcut write nothing.
  EXPECT_EQ(Render(*Make("scopenested"), *event), "");
  EXPECT_EQ(Render(*Make("scopenested", {{"topFrames", "1"}}), *event), "");
  // C is pushed last, so it is index 0, the most recent state; output still reads oldest first.
  const auto a = ScopeContext::PushNestedState("A");
  const auto b = ScopeContext::PushNestedState("B");
  const auto c = ScopeContext::PushNestedState("C");
  const std::string a1 = Serialized("A");
  const std::string b1 = Serialized("B");
  const std::string c1 = Serialized("C");
  struct Row {
    const char* name;
    Options options;
    std::string expected;
  };
  // topFrames 2 keeps the two most recent states (B C), and bottomFrames 2 keeps the two oldest (A
  // B). Counts beyond three clamp to the whole list, and the int32 limits check the 64-bit window
  // arithmetic.
  const Row rows[] = {
      {"scopenested", {}, "A B C"},
      {"ndc", {{"topFrames", "2"}}, "B C"},
      {"ndlc", {{"bottomFrames", "2"}}, "A B"},
      {"scopenested", {{"topFrames", "1"}}, "C"},
      {"scopenested", {{"topFrames", "9"}}, "A B C"},
      {"scopenested", {{"bottomFrames", "9"}, {"separator", "/"}}, "A/B/C"},
      {"scopenested", {{"topFrames", "0"}}, ""},
      // Negative values other than -1 select nothing; none reads outside the list.
      {"scopenested", {{"topFrames", "-2"}}, ""},
      {"scopenested", {{"bottomFrames", "-5"}}, ""},
      {"scopenested", {{"topFrames", "-2147483648"}}, ""},
      {"scopenested", {{"bottomFrames", "-2147483648"}}, ""},
      {"scopenested", {{"bottomFrames", "2147483647"}}, "A B C"},
      {"scopenested", {{"format", "@"}}, "[ " + a1 + ", " + b1 + ", " + c1 + " ]"},
      {"scopenested", {{"format", "@"}, {"separator", ""}, {"topFrames", "2"}}, "[" + b1 + "," + c1 + "]"},
      {"scopenested", {{"format", "@"}, {"separator", "|"}, {"topFrames", "2"}}, "[|" + b1 + ",|" + c1 + "|]"},
  };
  for (const Row& row : rows) {
    // The trace names the renderer and only its first option, enough to tell the rows apart.
    SCOPED_TRACE(std::string(row.name) + (row.options.empty() ? "" : " " + row.options[0].first + "=" +
                                                                         row.options[0].second));
    EXPECT_EQ(Render(*Make(row.name, row.options), *event), row.expected);
  }
}

TEST(ScopeRenderers, StructuredStatesOfNamedValues) {
  const auto event = AnEvent();
  // Names id, "" and user are unique, so this list becomes an object and the empty-named pair is
  // dropped.
  auto pairs = std::make_shared<Platform::KeyValueList>();
  pairs->Add("id", 7);
  pairs->Add("", "dropped");
  pairs->Add("user", "ada");
  // The repeated name k fails the uniqueness check, so this list is serialised whole.
  auto repeated = std::make_shared<Platform::KeyValueList>();
  repeated->Add("k", 1);
  repeated->Add("k", 2);
  const auto first = ScopeContext::PushNestedState(Platform::Value(std::shared_ptr<Platform::Object>(pairs)));
  // Pushed second, so it is the most recent state and is written last.
  const auto second = ScopeContext::PushNestedState(Platform::Value(std::shared_ptr<Platform::Object>(repeated)));
  // Unique names: an object of its named pairs, the unnamed one left out; repeated names: the
  // state serialised as it is.
  EXPECT_EQ(Render(*Make("scopenested", {{"format", "@"}}), *event),
            "[ { " + Serialized("id") + ": " + Serialized(7) + ", " + Serialized("user") + ": " + Serialized("ada") +
                " }, " + Serialized(Platform::Value(std::shared_ptr<Platform::Object>(repeated))) + " ]");
}

TEST(ScopeRenderers, PropertiesAndIndent) {
  const auto event = AnEvent();
  // One property scope holding RequestId, then one holding two properties; neither opens a nested
  // level.
  const auto outer = ScopeContext::PushProperty("RequestId", 17);
  const auto inner = ScopeContext::PushProperties({{"user", Platform::Value("ada")}, {"ratio", Platform::Value(0.5)}});
  struct Row {
    const char* name;
    Options options;
    std::string expected;
  };
  const Row rows[] = {
      {"scopeproperty", {{"item", "requestid"}}, "17"},
      {"mdc", {{"item", "user"}}, "ada"},
      {"mdlc", {{"item", "ratio"}, {"format", "0.00"}}, "0.50"},
      {"scopeproperty", {{"item", "user"}, {"format", "@"}}, Serialized("ada")},
      {"scopeproperty", {{"item", "absent"}}, ""},
      {"scopeindent", {}, ""},  // properties alone open no nesting level
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + (row.options.empty() ? std::string() : " " + row.options[0].second));
    EXPECT_EQ(Render(*Make(row.name, row.options), *event), row.expected);
  }
  // With "@" there is no direct text, so Render's comparison is skipped for that renderer.
  EXPECT_EQ(Make("scopeproperty", {{"item", "user"}, {"format", "@"}})->GetFormattedString(*event), std::nullopt);

  const auto one = ScopeContext::PushNestedState("one");
  const auto two = ScopeContext::PushNestedState("two");
  const auto three = ScopeContext::PushNestedState("three");
  // Three nested levels times the default two-space indent gives six spaces.
  EXPECT_EQ(Render(*Make("scopeindent"), *event), "      ");
  // The indent is itself a layout, rendered once per Append: "-" plus the most recent state
  // "three", repeated for three levels.
  EXPECT_EQ(Layouts::Layout::FromString("${scopeindent:indent=-${scopenested:topFrames=1}}")->Render(*event),
            "-three-three-three");
}

TEST(ScopeRenderers, TimingInMilliseconds) {
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  struct Row {
    int64_t ticks;
    const char* invariantText;
    const char* italianText;
  };
  // 12,345,678 ticks is 1234.5678 ms. The invariant form truncates it to "1234.567", while it-IT's
  // "0.###" rounds it to "1234,568".
  const Row rows[] = {
      {15'000, "1.500", "1,5"},
      {120'000, "12.0", "12"},
      {10, "0.001", "0,001"},
      {0, "0.0", "0"},
      {-50'000, "0.0", "0"},  // a negative duration counts as zero
      {12'345'678, "1234.567", "1234,568"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ticks);
    std::string text;
    ScopeContextTimingLayoutRenderer::AppendMilliseconds(text, Platform::TimeSpan::FromTicks(row.ticks), invariant);
    EXPECT_EQ(text, row.invariantText);
    text.clear();
    ScopeContextTimingLayoutRenderer::AppendMilliseconds(text, Platform::TimeSpan::FromTicks(row.ticks),
                                                         Platform::CultureInfo::GetCultureInfo("it-IT"));
    EXPECT_EQ(text, row.italianText);
  }
}

TEST(ScopeRenderers, TimingOfTheOpenScopes) {
  const auto event = AnEvent();
  // Nothing is written with no scope open, and still nothing with only a property scope.
  EXPECT_EQ(Render(*Make("scopetiming"), *event), "");
  const auto property = ScopeContext::PushProperty("p", 1);
  EXPECT_EQ(Render(*Make("scopetiming"), *event), "");  // property scopes are not timed
  const auto outer = ScopeContext::PushNestedState("outer");
  const auto inner = ScopeContext::PushNestedState("inner");
  // The real durations are unknown, so only the shape is checked: digits, a dot and one to three
  // digits, which covers both ".0" and ".500".
  const std::string milliseconds = "[0-9]+\\.[0-9]{1,3}";
  EXPECT_THAT(Render(*Make("scopetiming"), *event), testing::MatchesRegex(milliseconds));
  EXPECT_THAT(Render(*Make("ndlctiming", {{"currentScope", "true"}}), *event), testing::MatchesRegex(milliseconds));
  // Format "c" writes the duration as a time span, which stays under a minute here.
  EXPECT_THAT(Render(*Make("scopetiming", {{"format", "c"}}), *event),
              testing::MatchesRegex("00:00:[0-9]{2}(\\.[0-9]+)?"));
  // scopeBeginTime sets the same StartTime option; "yyyy" checks only that a four-digit year is
  // produced.
  EXPECT_THAT(Render(*Make("scopetiming", {{"scopeBeginTime", "true"}, {"format", "yyyy"}}), *event),
              testing::MatchesRegex("[0-9]{4}"));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
