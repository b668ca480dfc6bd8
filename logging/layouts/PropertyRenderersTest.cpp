/*
 * Unit tests for the property renderers: event-properties and its aliases, all-event-properties,
 * gdc, install-context and db-null. Most checks are table-driven through ExpectCases, which
 * compiles each layout text and compares its rendering of an event with the expected string. Other
 * checks build renderers directly to test setters, raw values, rejected formats and thread
 * agnosticism. GdcItems writes global context values for one test and removes them when it goes
 * out of scope.
 */
#include "logging/layouts/PropertyRenderers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/GlobalDiagnosticsContext.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/ScopeContext.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ReflectionFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using Platform::Value;
using TestSupport::LogEvents::MakeEvent;

std::shared_ptr<Layouts::Layout> Compile(const std::string& text) {
  Internal::RegisterLibrary();
  return Layouts::Layout::FromString(text, true);
}

// Properties are set in the order given, which the all-event-properties expectations depend on.
std::shared_ptr<LogEventInfo> Event(std::vector<std::pair<std::string, Value>> properties = {}) {
  auto event = MakeEvent(LogLevel::Info, "L", "m");
  for (auto& [name, value] : properties) event->Properties()->Set(Value(name), std::move(value));
  return event;
}

// Removes the global context's values a test set.
class GdcItems {
 public:
  // Records each name it sets so the destructor can remove exactly those.
  GdcItems(std::initializer_list<std::pair<std::string, Value>> items) {
    for (const auto& [name, value] : items) {
      GlobalDiagnosticsContext::Set(name, value);
      names_.push_back(name);
    }
  }
  // Removal goes by name, so a value the test overwrites later (build set to "1.3") is removed
  // too.
  ~GdcItems() {
    for (const std::string& name : names_) GlobalDiagnosticsContext::Remove(name);
  }
  // Copying is deleted so each name is removed only once.
  GdcItems(const GdcItems&) = delete;
  GdcItems& operator=(const GdcItems&) = delete;

 private:
  std::vector<std::string> names_;
};

struct Case {
  std::string layout;
  std::shared_ptr<LogEventInfo> event;
  std::string expected;
};

// The layout text is streamed into the failure message to identify which case failed.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Compile(c.layout)->Render(*c.event), c.expected) << c.layout;
}

TEST(EventPropertiesRenderer, LooksThePropertyUpAsItsOptionsSay) {
  TestSupport::RegisterReflectionFixtures();
  const auto user = Event({{"UserId", Value(42)}});
  const auto order = Event({{"order", Value(TestSupport::MakeOrder(7, "Ada"))}});
  const auto date = Event({{"when", Value(Platform::DateTime(2024, 5, 1))}});
  // Lookup ignores case by default ("userid" finds "UserId"); ignoreCase=false makes it exact
  // whatever the option order; D5 pads 42 to "00042"; a missing path segment renders empty.
  ExpectCases({
      {"${event-properties:item=userid}", user, "42"},
      {"${event-properties:item=userid:ignoreCase=false}", user, ""},
      {"${event-properties:ignoreCase=false:item=UserId}", user, "42"},
      {"${event-property:UserId}", user, "42"},
      {"${event-context:item=UserId:format=D5}", user, "00042"},
      {"${event-properties:item=userid}", Event(), ""},
      {"${event-properties:item=when:format=yyyy-MM-dd}", date, "2024-05-01"},
      {"${event-properties:item=order:objectPath=Customer.Name}", order, "Ada"},
      {"${event-properties:item=order:objectPath=Customer.Missing}", order, ""},
      {"${event-properties:item=order:objectPath=Id:format=@}", order, "7"},
  });

  // Used on its own, outside any layout, to test the setters and raw-value access directly.
  EventPropertiesLayoutRenderer renderer;
  renderer.SetItem("userid");
  EXPECT_EQ(renderer.GetFormattedString(*Event()), "");
  EXPECT_EQ(renderer.GetFormattedString(*user), "42");
  Value raw;
  ASSERT_TRUE(renderer.TryGetRawValue(*user, raw));
  EXPECT_EQ(raw, Value(42));
  // A missing property still returns true, with a null raw value.
  ASSERT_TRUE(renderer.TryGetRawValue(*Event(), raw));
  EXPECT_TRUE(raw.IsNull());
  renderer.SetFormat("@");
  // With format "@" the renderer gives no formatted string at all (nullopt).
  EXPECT_EQ(renderer.GetFormattedString(*user), std::nullopt);
  // The key follows IgnoreCase whichever option came first.
  renderer.SetFormat("");
  renderer.SetIgnoreCase(false);
  // After ignoreCase is turned off, the key set earlier as "userid" no longer matches "UserId".
  EXPECT_EQ(renderer.GetFormattedString(*user), "");
}

// Each case renders empty and logs a warning naming the blank Item, instead of throwing.
TEST(EventPropertiesRenderer, AnEmptyItemFailsInitialisation) {
  const struct {
    const char* layout;
    const char* message;
  } cases[] = {
      {"${event-properties:item=}",
       "EventProperty-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."},
      {"${event-properties:ignoreCase=false}",
       "EventProperty-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."},
      {"${gdc}", "Gdc-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so one case's warning cannot satisfy another's check.
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    EXPECT_EQ(Compile(c.layout)->Render(*Event()), "") << c.layout;
    EXPECT_TRUE(log.Contains(c.message)) << c.layout;
  }
}

TEST(AllEventPropertiesRenderer, WritesEveryPropertyAsTheFormatSays) {
  const auto ab = Event({{"a", Value(1)}, {"b", Value(2)}});
  const auto withEmpty = Event({{"a", Value(1)}, {"e", Value("")}, {"n", Value()}, {"b", Value(2)}});
  // Defaults are "[key]=[value]" joined by ", "; empty and null values are skipped unless
  // includeEmptyValues is set; exclude ignores case, so "A" drops "a"; the separator may itself be
  // a layout.
  ExpectCases({
      {"${all-event-properties}", ab, "a=1, b=2"},
      {"${all-event-properties:format=[key]\\: [value]}", ab, "a: 1, b: 2"},
      {"${all-event-properties:format=[value] for [key]}", ab, "1 for a, 2 for b"},
      {"${all-event-properties:format=<[key]|[value]|[key]>:separator=;}", ab, "<a|1|a>;<b|2|b>"},
      {"${all-event-properties}", withEmpty, "a=1, b=2"},
      {"${all-event-properties:includeEmptyValues=true}", withEmpty, "a=1, e=, n=, b=2"},
      {"${all-event-properties:exclude=A}", ab, "b=2"},
      {"${all-event-properties:separator=${literal:text=|}}", ab, "a=1|b=2"},
      {"${all-event-properties}", Event(), ""},
  });
}

TEST(AllEventPropertiesRenderer, RejectsAFormatWithoutBothPlaceholders) {
  AllEventPropertiesLayoutRenderer renderer;
  // A format missing either placeholder throws, and the empty format reports [key] as the missing
  // one.
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", "Invalid format: [value] placeholder is missing."},
                                  [&] { renderer.SetFormat("[key]"); }));
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", "Invalid format: [key] placeholder is missing."},
                                  [&] { renderer.SetFormat(""); }));
  // Both rejected sets leave the default format in place.
  EXPECT_EQ(renderer.Format(), "[key]=[value]");
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // With false passed here, the bad option does not throw: a warning is logged and the default
  // format renders "a=1".
  EXPECT_EQ(Layouts::Layout::FromString("${all-event-properties:format=[key]}", false)->Render(*Event({{"a", 1}})),
            "a=1");
  EXPECT_TRUE(log.Contains("Invalid format: [value] placeholder is missing."));
}

TEST(AllEventPropertiesRenderer, ScopePropertiesFollowTheEventsAndMakeTheLayoutThreadBound) {
  const auto ab = Event({{"a", Value(1)}});
  const auto layout = Compile("${all-event-properties:includeScopeProperties=true}");
  const auto eventsOnly = Compile("${all-event-properties}");
  EXPECT_EQ(eventsOnly->Render(*ab), "a=1");
  EXPECT_TRUE(eventsOnly->ThreadAgnostic());
  {
    // The pushed property stays in scope until the closing brace.
    auto scope = ScopeContext::PushProperty("s", Value(3));
    EXPECT_EQ(layout->Render(*ab), "a=1, s=3");
    EXPECT_EQ(layout->Render(*Event()), "s=3");
  }
  // Including scope properties makes the layout depend on the rendering thread.
  EXPECT_FALSE(layout->ThreadAgnostic());
  AllEventPropertiesLayoutRenderer first;
  AllEventPropertiesLayoutRenderer second;
  // With scope properties off there is nothing to return; with them on, two renderers return the
  // same non-null pointer.
  EXPECT_EQ(first.DisableThreadAgnostic(), nullptr);
  first.SetIncludeScopeProperties(true);
  second.SetIncludeScopeProperties(true);
  EXPECT_NE(first.DisableThreadAgnostic(), nullptr);
  EXPECT_EQ(first.DisableThreadAgnostic(), second.DisableThreadAgnostic());
}

TEST(GdcRenderer, ReadsTheGlobalContextAndFollowsItsChanges) {
  // Both items are removed from the global context when the test ends.
  const GdcItems items{{"order", Value(TestSupport::MakeOrder(7, "Ada"))}, {"build", Value("1.2")}};
  const auto event = Event();
  // The item may be positional, matches case-insensitively, and objectPath Length on a string
  // renders empty.
  ExpectCases({
      {"${gdc:build}", event, "1.2"},
      {"${gdc:item=BUILD}", event, "1.2"},
      {"${gdc:item=missing}", event, ""},
      // The renderer has no ObjectPath option: the Object-Path wrapper takes it.
      {"${gdc:item=order:objectPath=Customer.Name}", event, "Ada"},
      {"${gdc:item=order:objectPath=Customer.Nope}", event, ""},
      {"${gdc:item=build:objectPath=Length}", event, ""},
  });
  // A format writes even the missing value: the serialised null.
  EXPECT_FALSE(Compile("${gdc:item=missing:format=@}")->Render(*event).empty());
  const auto layout = Compile("${gdc:item=build}");
  EXPECT_EQ(layout->Render(*event), "1.2");
  // The layout reads the context on each render, not at compile time, so the new value shows at
  // once.
  GlobalDiagnosticsContext::Set("build", Value("1.3"));
  EXPECT_EQ(layout->Render(*event), "1.3");
  Value raw;
  EXPECT_TRUE(Compile("${gdc:item=order}")->TryGetRawValue(*event, raw));
  // The raw value is the order object itself, not its text.
  EXPECT_NE(raw.AsObjectOf<TestSupport::ReflectedOrder>(), nullptr);
}

TEST(ContextRenderers, InstallContextAndDbNull) {
  const auto event = Event({{"x", Value(1.5)}, {"t", Value("text")}});
  // install-context reads the event's properties, by position or by parameter; db-null writes
  // nothing between the brackets.
  ExpectCases({
      {"${install-context:x}", event, "1.5"},
      {"${install-context:parameter=t}", event, "text"},
      {"${install-context:parameter=missing}", event, ""},
      {"[${db-null}]", event, "[]"},
  });
  Value raw;
  ASSERT_TRUE(Compile("${db-null}")->TryGetRawValue(*event, raw));
  // Although it renders as empty text, the raw value has the DBNull kind.
  EXPECT_EQ(raw.GetKind(), Value::Kind::DBNull);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
