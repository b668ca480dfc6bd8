/*
 * Exercises the renderer base through small subclasses: ProbeRenderer counts initialisations and
 * closes and fails on demand, InPlaceWrapper checks that a wrapper changes only the text it
 * appended, and FormattingRenderer opens the protected culture and formatting helpers, with
 * CustomFormatter answering every hole with fixed text. The FuncLayoutRenderer tests then cover
 * the function-backed renderers: the required function, formatting under format and culture, the
 * null value, and which kind offers a raw value. Each test builds its own renderer and a null
 * event, and log captures check internal messages at the level the test listens to.
 */
#include "logging/layouts/LayoutRenderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/FuncLayoutRenderer.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"

namespace Inkwell::LayoutRenderers {
namespace {

// Appends "partial", then fails when asked to; counts initialisations and closes.
class ProbeRenderer final : public LayoutRenderer {
 public:
  // When set, Append throws after writing "partial", so the tests can see what survives a failing
  // render.
  bool failAppend = false;
  // When set, InitializeLayoutRenderer throws after counting, to check that a failed
  // initialisation still marks the renderer initialised.
  bool failInitialize = false;
  // Incremented on each call the base makes to InitializeLayoutRenderer; a second one only happens
  // after Close.
  int initializations = 0;
  // Counts CloseLayoutRenderer calls, which the base makes only for an initialised renderer.
  int closes = 0;

 protected:
  void Append(std::string& builder, const LogEventInfo&) override {
    builder += "partial";
    // The throw comes after the append, so the builder already holds "partial" when
    // RenderAppendBuilder catches the failure.
    if (failAppend) throw std::runtime_error("append failed");
  }
  void InitializeLayoutRenderer() override {
    ++initializations;
    if (failInitialize) throw std::runtime_error("init failed");
  }
  void CloseLayoutRenderer() override { ++closes; }
};

TEST(LayoutRenderer, FailingAppendKeepsWhatItWroteAndIsLogged) {
  // Listens from Warn, the level at which RenderAppendBuilder logs a failing Append.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  ProbeRenderer renderer;
  renderer.failAppend = true;
  const auto event = LogEventInfo::CreateNullEvent();

  std::string builder = "before|";
  // The failure is swallowed: the existing "before|" prefix and the partial text both remain.
  renderer.RenderAppendBuilder(*event, builder);
  EXPECT_EQ(builder, "before|partial");
  // Render swallows the failure too and returns the partial text from its pooled builder.
  EXPECT_EQ(renderer.Render(*event), "partial");
  // The logged message has the renderer's type name before ".Append()'", so only the fixed tail is
  // matched.
  EXPECT_TRUE(log.Contains(".Append()'"));
}

TEST(LayoutRenderer, InitialisesOnFirstUseAndAgainAfterClose) {
  ProbeRenderer renderer;
  const auto event = LogEventInfo::CreateNullEvent();
  // A fresh renderer starts uninitialised; rendering initialises it on first use.
  EXPECT_FALSE(renderer.IsInitialized());

  EXPECT_EQ(renderer.Render(*event), "partial");
  (void)renderer.Render(*event);
  EXPECT_TRUE(renderer.IsInitialized());
  // Two renders, one initialisation: the second render sees the atomic flag set and skips
  // first-use initialisation.
  EXPECT_EQ(renderer.initializations, 1);

  renderer.Close();
  // The second Close finds the renderer no longer initialised and does nothing, so closes stays at
  // 1.
  renderer.Close();
  EXPECT_FALSE(renderer.IsInitialized());
  EXPECT_EQ(renderer.closes, 1);

  (void)renderer.Render(*event);
  // After Close the next render initialises again, so the count rises to 2.
  EXPECT_EQ(renderer.initializations, 2);
}

TEST(LayoutRenderer, FailedInitialisationIsLoggedAndCountsAsInitialised) {
  // Error is the level at which initialisation failures are logged.
  TestSupport::InternalLogCapture log(LogLevel::Error);
  ProbeRenderer renderer;
  renderer.failInitialize = true;
  // A null configuration is accepted; the renderer then holds none.
  renderer.Initialize(nullptr);
  // The exception is swallowed and the flag is set anyway.
  EXPECT_TRUE(renderer.IsInitialized());
  EXPECT_TRUE(log.Contains("Exception in layout renderer initialization."));

  renderer.Initialize(nullptr);
  // Because the renderer counts as initialised, the second Initialize does not call
  // InitializeLayoutRenderer again.
  EXPECT_EQ(renderer.initializations, 1);
}

// Upper-cases ASCII in place after the inner text; fails after appending when asked to.
class InPlaceWrapper final : public WrapperLayoutRendererBase {
 public:
  bool failAfterAppending = false;

 protected:
  // startLength is the builder's size before this wrapper wrote, so the loop upper-cases only the
  // wrapper's own text and leaves the caller's prefix alone.
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override {
    builder += RenderInner(logEvent);
    // Throws with the inner text already appended, to check that the base cuts the builder back to
    // startLength.
    if (failAfterAppending) throw std::runtime_error("transform failed");
    for (std::size_t i = startLength; i < builder.size(); ++i) {
      if (builder[i] >= 'a' && builder[i] <= 'z') builder[i] = static_cast<char>(builder[i] - 'a' + 'A');
    }
  }
  std::string Transform(std::string text) override { return text; }
};

TEST(WrapperLayoutRendererBase, TransformsOnlyItsOwnPartAndCutsBackOnFailure) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const auto event = LogEventInfo::CreateNullEvent();
  InPlaceWrapper wrapper;
  // Before SetInner the wrapper renders the shared empty layout, giving empty text.
  EXPECT_EQ(wrapper.Render(*event), "");  // starts with the shared empty layout

  // A SimpleLayout of one literal renderer, with "abc" as its text.
  wrapper.SetInner(std::make_shared<Layouts::SimpleLayout>(
      Layouts::SimpleLayout::RendererList{std::make_shared<LiteralLayoutRenderer>("abc")}, "abc"));
  std::string builder = "keep|";
  wrapper.RenderAppendBuilder(*event, builder);
  // "keep|" stays as it was; only "abc" becomes "ABC".
  EXPECT_EQ(builder, "keep|ABC");

  wrapper.failAfterAppending = true;
  builder = "keep|";
  wrapper.RenderAppendBuilder(*event, builder);
  // Unlike ProbeRenderer, whose partial text stays, the failing wrapper leaves nothing of what it
  // appended, "abc" included.
  EXPECT_EQ(builder, "keep|");
  EXPECT_TRUE(log.Contains(".Append()'"));
}

// Opens the formatting helpers renderers use.
class FormattingRenderer final : public LayoutRenderer {
 public:
  using LayoutRenderer::AppendFormattedValue;
  using LayoutRenderer::GetCulture;
  using LayoutRenderer::GetFormatProvider;

 protected:
  // Renders nothing; the test only calls the helpers.
  void Append(std::string&, const LogEventInfo&) override {}
};

// Writes every hole as "custom".
class CustomFormatter final : public Platform::ICustomFormatter {
 public:
  std::optional<std::string> Format(std::string_view, const Platform::FormatArg&,
                                    const Platform::FormatProvider&) const override {
    // Always the same text, so a test can tell that this formatter did the formatting.
    return std::string("custom");
  }
};

TEST(LayoutRenderer, CultureAndProviderComeFromTheRendererThenTheEvent) {
  FormattingRenderer renderer;
  const Platform::CultureInfo& german = Platform::CultureInfo::GetCultureInfo("de-DE");
  const Platform::CultureInfo& french = Platform::CultureInfo::GetCultureInfo("fr-FR");
  const auto event = LogEventInfo::CreateNullEvent();

  // Nothing set anywhere: the current culture, and no provider.
  EXPECT_EQ(&renderer.GetCulture(*event, nullptr), &Platform::CultureInfo::CurrentCulture());
  // No renderer culture, no event provider and no configuration: every fallback comes up empty, so
  // nullopt results.
  EXPECT_EQ(renderer.GetFormatProvider(*event, nullptr), std::nullopt);

  // The renderer's culture wins over the event's provider.
  const Platform::FormatProvider frenchProvider(french);
  event->SetFormatProvider(&frenchProvider);
  // The culture passed to the helpers comes before the event's provider in both lookups.
  EXPECT_EQ(&renderer.GetCulture(*event, &german), &german);
  const std::optional<Platform::FormatProvider> given = renderer.GetFormatProvider(*event, &german);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(&given->Culture(), &german);

  // Else the event's provider.
  EXPECT_EQ(&renderer.GetCulture(*event, nullptr), &french);
  // With no renderer culture the event's provider is returned, carrying french.
  const std::optional<Platform::FormatProvider> fromEvent = renderer.GetFormatProvider(*event, nullptr);
  ASSERT_TRUE(fromEvent.has_value());
  EXPECT_EQ(&fromEvent->Culture(), &french);

  // A provider with a custom formatter is used for formatting but does not name the culture.
  const CustomFormatter custom;
  const Platform::FormatProvider customProvider(french, &custom);
  event->SetFormatProvider(&customProvider);
  // The culture lookup takes only a provider without custom formatter, so it falls through to the
  // current culture although the provider was built on french.
  EXPECT_EQ(&renderer.GetCulture(*event, nullptr), &Platform::CultureInfo::CurrentCulture());
  const std::optional<Platform::FormatProvider> withCustom = renderer.GetFormatProvider(*event, nullptr);
  ASSERT_TRUE(withCustom.has_value());
  // GetFormatProvider still returns the event's provider, custom formatter included.
  EXPECT_EQ(withCustom->CustomFormatter(), &custom);
}

TEST(LayoutRenderer, AppendFormattedValueByFormatAndValue) {
  struct Row {
    Platform::Value value;
    std::string format;
    std::string expected;
  };
  // Traced under german: 1.5 gives "1,5" and under "F2" "1,50"; a null value appends nothing
  // unless the format is "@", which gives "null"; 3 under "@" gives "3".
  const std::vector<Row> rows = {
      {Platform::Value(std::string("text")), "", "text"},
      {Platform::Value(1.5), "", "1,5"},      // the renderer's culture
      {Platform::Value(1.5), "F2", "1,50"},   // a format string under it
      {Platform::Value(), "", ""},            // null without "@": nothing
      {Platform::Value(), "F2", ""},
      {Platform::Value(), "@", "null"},       // "@" asks for the JSON form, also of null
      {Platform::Value(3), "@", "3"},
  };
  FormattingRenderer renderer;
  const Platform::CultureInfo& german = Platform::CultureInfo::GetCultureInfo("de-DE");
  const auto event = LogEventInfo::CreateNullEvent();
  for (const Row& row : rows) {
    std::string builder = "|";
    // Each row starts from "|", so the expectation also checks that the prefix is kept.
    renderer.AppendFormattedValue(builder, *event, row.value, row.format, &german);
    EXPECT_EQ(builder, "|" + row.expected) << row.value.ToString() << " format '" << row.format << "'";
  }

  // Without a culture on the renderer the event's provider formats, custom formatter included.
  const CustomFormatter custom;
  const Platform::FormatProvider customProvider(german, &custom);
  event->SetFormatProvider(&customProvider);
  std::string builder;
  // With no renderer culture the event's provider formats, and its custom formatter turns 1.5 into
  // "custom" instead of the German "1,5".
  renderer.AppendFormattedValue(builder, *event, Platform::Value(1.5), "", nullptr);
  EXPECT_EQ(builder, "custom");
}

TEST(FuncLayoutRenderer, NeedsARenderMethod) {
  // Constructing with a null function raises ArgumentNullException whose message names the
  // parameter renderMethod.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter(Platform::Wordings::ArgumentNull, "renderMethod")},
      [] { FuncLayoutRenderer("x", nullptr); }));
}

TEST(FuncLayoutRenderer, WritesTheFunctionsValueUnderFormatAndCulture) {
  const auto event = LogEventInfo::CreateNullEvent();
  int calls = 0;
  // The function sees a null configuration because the renderer was never given one.
  FuncLayoutRenderer renderer("half", [&calls](const LogEventInfo&, Config::LoggingConfiguration* configuration) {
    ++calls;
    EXPECT_EQ(configuration, nullptr);
    return Platform::Value(1.5);
  });
  // The name given at construction.
  EXPECT_EQ(renderer.LayoutRendererName(), "half");

  // The invariant culture by default.
  EXPECT_EQ(renderer.GetFormattedString(*event), "1.5");
  EXPECT_EQ(renderer.Render(*event), "1.5");
  renderer.SetCulture(&Platform::CultureInfo::GetCultureInfo("de-DE"));
  renderer.SetFormat("F2");
  // german with "F2" gives "1,50".
  EXPECT_EQ(renderer.GetFormattedString(*event), "1,50");
  EXPECT_EQ(renderer.Render(*event), "1,50");

  // "@" gives no direct text: a layout renders it through Append, as the serialised form.
  renderer.SetCulture(&Platform::CultureInfo::InvariantCulture());
  renderer.SetFormat("@");
  // Under "@" GetFormattedString gives nullopt, so a caller has to render through Append.
  EXPECT_EQ(renderer.GetFormattedString(*event), std::nullopt);
  // The serialised form of 1.5 is "1.5".
  EXPECT_EQ(renderer.Render(*event), "1.5");
  // Six rendering calls leave calls at 5, so one of them produced its answer without invoking the
  // function.
  EXPECT_EQ(calls, 5);

  // A null value is empty text, except in its serialised form.
  FuncLayoutRenderer nothing("nothing", [](const LogEventInfo&, Config::LoggingConfiguration*) { return Platform::Value(); });
  // A null value gives empty direct text, not nullopt.
  EXPECT_EQ(nothing.GetFormattedString(*event), "");
  EXPECT_EQ(nothing.Render(*event), "");
  nothing.SetFormat("@");
  // Under "@" the null value is serialised as "null".
  EXPECT_EQ(nothing.Render(*event), "null");
}

TEST(FuncLayoutRenderer, OnlyTheThreadAgnosticKindOffersARawValueAndBothPrintTheirTypeName) {
  Internal::RegisterLibrary();
  const auto event = LogEventInfo::CreateNullEvent();
  const auto seven = [](const LogEventInfo&, Config::LoggingConfiguration*) { return Platform::Value(7); };
  FuncLayoutRenderer plain("seven", seven);
  FuncThreadAgnosticLayoutRenderer agnostic("seven", seven);

  Platform::Value value;
  EXPECT_FALSE(plain.OffersRawValue());
  // The plain kind declines, leaving value untouched.
  EXPECT_FALSE(plain.TryGetRawValue(*event, value));
  EXPECT_TRUE(agnostic.OffersRawValue());
  ASSERT_TRUE(agnostic.TryGetRawValue(*event, value));
  EXPECT_EQ(value.ToString(), "7");

  // Neither type has a registered renderer name here, so ToString falls back to the type name.
  EXPECT_EQ(plain.ToString(), "FuncLayoutRenderer");
  EXPECT_EQ(agnostic.ToString(), "FuncThreadAgnosticLayoutRenderer");
  // Only the thread-agnostic type carries the ThreadAgnostic trait.
  EXPECT_TRUE(agnostic.GetType().FindAttribute(Layouts::LayoutTraits::ThreadAgnostic, false) != nullptr);
  EXPECT_TRUE(plain.GetType().FindAttribute(Layouts::LayoutTraits::ThreadAgnostic, true) == nullptr);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
