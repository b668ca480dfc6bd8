/*
 * Tests the conditional and caching wrappers by compiling layout texts and rendering hand-made
 * events. The tests cover how `cached` keeps, keys, expires and clears its text, and its defaults.
 * A table checks which layout each wrapper picks per event. Further tests check that raw values
 * follow the picked layout, when `whenEmpty` can offer direct text, and that a missing condition
 * or fallback is reported in the internal log.
 */
#include "logging/layouts/ConditionalWrappers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

using TestSupport::LogEvents::MakeEvent;

// Registers the library before every parse. Every layout in these tests is built through this
// helper.
std::shared_ptr<Layouts::Layout> Compile(const std::string& text) {
  Internal::RegisterLibrary();
  return Layouts::Layout::FromString(text, true);
}

std::shared_ptr<LogEventInfo> Event(const LogLevel& level, std::string message = "m") {
  return MakeEvent(level, "L", std::move(message));
}

// The dynamic_cast on a reference throws std::bad_cast unless the layout is a SimpleLayout.
// Closing each renderer acts like the configuration closing, which is when ClearCache OnClose
// drops the kept text.
void CloseRenderers(Layouts::Layout& layout) {
  for (const auto& renderer : dynamic_cast<Layouts::SimpleLayout&>(layout).Renderers()) renderer->Close();
}

TEST(CachedWrapper, KeepsTheTextUntilTheKeyChangesItExpiresOrTheLayoutCloses) {
  const auto info = Event(LogLevel::Info);
  const auto warn = Event(LogLevel::Warn);

  const auto plain = Compile("${cached:inner=${guid}}");
  const std::string first = plain->Render(*info);
  EXPECT_EQ(first.size(), 32u);
  // Without a CacheKey every event has the same key, so a Warn event gets the GUID kept from the
  // Info event.
  EXPECT_EQ(plain->Render(*warn), first);
  // Closing with the configuration drops the text (ClearCache OnClose and OnInit).
  CloseRenderers(*plain);
  // The next render after Close fills the cache again, so a new GUID appears.
  EXPECT_NE(plain->Render(*info), first);

  const auto keyed = Compile("${cached:inner=${guid}:cacheKey=${level}}");
  const std::string infoText = keyed->Render(*info);
  EXPECT_EQ(keyed->Render(*info), infoText);
  const std::string warnText = keyed->Render(*warn);
  EXPECT_NE(warnText, infoText);
  // After Warn replaced the record, Info's key no longer matches, so Info renders a new GUID
  // instead of its first one.
  EXPECT_NE(keyed->Render(*info), infoText);  // only the last key is kept

  const auto timed = Compile("${cached:inner=${guid}:cachedSeconds=10}");
  const auto later = [&](int64_t seconds) {
    auto event = Event(LogLevel::Info);
    event->SetTimeStamp(info->TimeStamp() + Platform::TimeSpan(seconds * Platform::TimeSpan::TicksPerSecond));
    return event;
  };
  const std::string filled = timed->Render(*info);
  // Filled at time t with expiry t+10; an event exactly 10 seconds later still gets the kept text.
  EXPECT_EQ(timed->Render(*later(10)), filled);
  const std::string refilled = timed->Render(*later(11));
  EXPECT_NE(refilled, filled);
  EXPECT_EQ(timed->Render(*later(21)), refilled);

  const auto off = Compile("${cached:cached=false:inner=${guid}}");
  // With cached=false, Inner renders on every call, so two renders give two GUIDs.
  EXPECT_NE(off->Render(*info), off->Render(*info));
  // As an ambient option on any renderer.
  const auto ambient = Compile("${guid:cached=true}");
  EXPECT_EQ(ambient->Render(*info), ambient->Render(*warn));
}

TEST(CachedWrapper, OptionsAndDirectText) {
  CachedLayoutRendererWrapper wrapper;
  EXPECT_TRUE(wrapper.Cached());
  // The default ClearCache of 3 is OnInit and OnClose together.
  EXPECT_EQ(wrapper.ClearCache(), static_cast<ClearCacheOption>(3));
  EXPECT_EQ(wrapper.CachedSeconds(), 0);
  wrapper.SetCached(false);
  wrapper.SetCachedSeconds(5);
  // SetCachedSeconds with a positive value turns Cached back on, even though it was just switched
  // off.
  EXPECT_TRUE(wrapper.Cached());
  EXPECT_EQ(wrapper.CachedSeconds(), 5);

  const auto event = Event(LogLevel::Info, "text");
  wrapper.SetInner(Compile("${message}"));
  EXPECT_EQ(wrapper.GetFormattedString(*event), "text");
  wrapper.SetCached(false);
  // With Cached off, GetFormattedString offers no text, so callers render Inner themselves.
  EXPECT_EQ(wrapper.GetFormattedString(*event), std::nullopt);

  // Kept across Close when ClearCache says None.
  const auto kept = Compile("${cached:inner=${guid}:clearCache=None}");
  const std::string text = kept->Render(*event);
  CloseRenderers(*kept);
  EXPECT_EQ(kept->Render(*event), text);
}

TEST(ConditionalWrappers, ChooseTheirLayoutPerEvent) {
  // The Error level makes level>=Warn true for this event as well, so it also selects W below.
  const auto withError = MakeEvent(LogLevel::Error, "L", "m", {}, std::make_exception_ptr(Platform::FormatException("x")));
  auto withProperties = Event(LogLevel::Debug);
  withProperties->Properties()->Set("a", 1);
  const auto emptyMessage = Event(LogLevel::Info, "");
  const auto info = Event(LogLevel::Info);
  const auto warn = Event(LogLevel::Warn);
  const auto fatal = Event(LogLevel::Fatal);

  const struct {
    const char* layout;
    const LogEventInfo* event;
    const char* expected;
  } cases[] = {
      {"${when:when=level>=LogLevel.Warn:inner=W:else=I}", warn.get(), "W"},
      {"${when:when=level>=LogLevel.Warn:inner=W:else=I}", withError.get(), "W"},
      {"${when:when=level>=LogLevel.Warn:inner=W:else=I}", info.get(), "I"},
      // A condition that gives no boolean selects Else.
      {"${when:when='yes':inner=W:else=I}", fatal.get(), "I"},
      {"${when:when=level>=LogLevel.Warn:inner=W}", info.get(), ""},
      {"${message:when=level==LogLevel.Info}", info.get(), "m"},
      {"${message:when=level==LogLevel.Info}", warn.get(), ""},
      {"${message:whenEmpty=none}", emptyMessage.get(), "none"},
      {"${message:whenEmpty=none}", info.get(), "m"},
      {"${whenEmpty:inner=${message}:whenEmpty=${level}}", emptyMessage.get(), "Info"},
      {"${onexception:inner=EXC}", withError.get(), "EXC"},
      {"${onexception:inner=EXC}", info.get(), ""},
      {"${onexception:inner=EXC:else=none}", info.get(), "none"},
      {"${onhasproperties:inner=P:else=none}", withProperties.get(), "P"},
      {"${onhasproperties:inner=P:else=none}", info.get(), "none"},
      {"${norawvalue:inner=${level}}", warn.get(), "Warn"},
      {"${level:norawvalue=true}", warn.get(), "Warn"},
  };
  // Each case compiles its own layout, so cached state cannot pass between cases. On failure the
  // layout text is printed.
  for (const auto& c : cases) {
    EXPECT_EQ(Compile(c.layout)->Render(*c.event), c.expected) << c.layout;
  }
}

TEST(ConditionalWrappers, RawValuesFollowTheSelectedLayout) {
  const auto info = Event(LogLevel::Info);
  const auto empty = Event(LogLevel::Info, "");
  Platform::Value value;

  // The level renderer offers the level as raw value; norawvalue hides it.
  EXPECT_TRUE(Compile("${level}")->TryGetRawValue(*info, value));
  // The fixed renders below still give "Info": norawvalue removes only the raw value, not the
  // text.
  EXPECT_FALSE(Compile("${norawvalue:inner=${level}}")->TryGetRawValue(*info, value));
  EXPECT_EQ(Compile("${norawvalue:inner=${level}}")->Render(*info), "Info");

  value = Platform::Value();
  EXPECT_TRUE(Compile("${when:when=true:inner=${level}}")->TryGetRawValue(*info, value));
  EXPECT_EQ(value.ToString(), "Info");
  // false selects Else, the fixed text "x", which offers no raw value, so the wrapper offers none
  // either.
  EXPECT_FALSE(Compile("${when:when=false:inner=${level}:else=x}")->TryGetRawValue(*info, value));

  // whenEmpty: a raw value of Inner wins unless null or empty text; Inner's own text without a
  // raw value means no raw value; otherwise WhenEmpty's.
  value = Platform::Value();
  EXPECT_TRUE(Compile("${whenEmpty:inner=${level}:whenEmpty=${guid}}")->TryGetRawValue(*info, value));
  EXPECT_EQ(value.ToString(), "Info");
  // `${message}` renders "m" but has no raw value, so the wrapper reports none instead of falling
  // back to `${level}`.
  EXPECT_FALSE(Compile("${whenEmpty:inner=${message}:whenEmpty=${level}}")->TryGetRawValue(*info, value));
  value = Platform::Value();
  // The message is empty, so the raw value comes from WhenEmpty's `${level}`.
  EXPECT_TRUE(Compile("${whenEmpty:inner=${message}:whenEmpty=${level}}")->TryGetRawValue(*empty, value));
  EXPECT_EQ(value.ToString(), "Info");
}

TEST(ConditionalWrappers, WhenEmptyGivesDirectTextOnlyOverDirectTextLayouts) {
  const auto empty = Event(LogLevel::Info, "");
  WhenEmptyLayoutRendererWrapper direct;
  direct.SetInner(Compile("${message}"));
  direct.SetWhenEmpty(Compile("none"));
  EXPECT_EQ(direct.GetFormattedString(*empty), "none");

  WhenEmptyLayoutRendererWrapper compound;
  compound.SetInner(Compile("${message}${message}"));
  compound.SetWhenEmpty(Compile("none"));
  // Two renderers in Inner rule out direct text, so GetFormattedString gives nullopt. Render still
  // appends "none".
  EXPECT_EQ(compound.GetFormattedString(*empty), std::nullopt);
  EXPECT_EQ(compound.Render(*empty), "none");
}

TEST(ConditionalWrappers, RequiredConditionAndFallbackFailInitialisation) {
  // Captures internal log messages at Warn and above, where the failed initialisations are
  // reported.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const auto info = Event(LogLevel::Info);
  WhenLayoutRendererWrapper when;
  when.SetInner(Compile("x"));
  // With When unset, initialisation fails and the wrapper renders nothing instead of Inner's "x".
  EXPECT_EQ(when.Render(*info), "");
  EXPECT_TRUE(log.Contains("When-LayoutRenderer When-property must be assigned."));

  WhenEmptyLayoutRendererWrapper whenEmpty;
  whenEmpty.SetInner(Compile("x"));
  // Setting WhenEmpty to the shared empty layout counts as leaving it unassigned.
  whenEmpty.SetWhenEmpty(Layouts::Layout::Empty());
  whenEmpty.Render(*info);
  EXPECT_TRUE(log.Contains("WhenEmpty-LayoutRenderer WhenEmpty-property must be assigned."));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers::Wrappers
