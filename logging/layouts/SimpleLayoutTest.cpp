/*
 * Unit tests for SimpleLayout's construction shortcuts, ToString, re-initialisation after Close,
 * object-scan traits and precalculation caching. They also cover Layout's initialisation
 * bookkeeping and its ResolveLayoutPrecalculation choices. A local CountingRenderer, which is not
 * registered and so has no traits, exposes how often the layout asks for direct text or appends.
 * PlainLayout is a non-simple layout whose initialisation can scan, skip the scan or throw.
 */
#include "logging/layouts/SimpleLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "testing/InternalLogCapture.h"
#include "testing/LayoutFixtures.h"

namespace Inkwell::Layouts {
namespace {

using LayoutRenderers::LayoutRenderer;
namespace Fixtures = TestSupport::Layouts;

// Offers direct text but may give none; counts what the layout asks of it.
class CountingRenderer final : public LayoutRenderer {
 public:
  bool givesDirectText = true;
  int appends = 0;
  // Bumped on every GetFormattedString call, including those that return nullopt.
  int directTextCalls = 0;

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo&) override {
    ++directTextCalls;
    if (!givesDirectText) return std::nullopt;
    return std::string("direct");
  }

 protected:
  void Append(std::string& builder, const LogEventInfo&) override {
    ++appends;
    // Numbering each append shows which render went through the builder, and in what order.
    builder += "appended" + std::to_string(appends);
  }
};

TEST(SimpleLayout, EmptyAndLiteralLayoutsAreFixedText) {
  const auto event = LogEventInfo::CreateNullEvent();
  const std::shared_ptr<SimpleLayout>& empty = Layout::Empty();
  ASSERT_TRUE(empty->IsFixedText());
  EXPECT_EQ(*empty->FixedText(), "");
  EXPECT_EQ(empty->Render(*event), "");
  // Compares pointers: FromLiteral("") returns the shared instance itself.
  EXPECT_EQ(Layout::FromLiteral(""), empty);

  // The shared empty layout serves every configuration: Close changes nothing.
  EXPECT_TRUE(empty->IsInitialized());
  empty->Close();
  EXPECT_TRUE(empty->IsInitialized());

  // The literal is not parsed, so the renderer-reference syntax is kept as plain text.
  const auto literal = std::dynamic_pointer_cast<SimpleLayout>(Layout::FromLiteral("${not parsed}"));
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(literal->FixedText(), "${not parsed}");
  EXPECT_EQ(literal->Render(*event), "${not parsed}");
  EXPECT_EQ(literal->GetFormattedString(*event), "${not parsed}");
}

// Trace: the first Render gets "direct" (direct-text call 1). The second call gets nullopt (call
// 2), drops the source to None and falls back to the builder, giving "appended1". The third goes
// straight to the builder, giving "appended2", even though direct text is available again. The
// counter therefore stays at 2.
TEST(SimpleLayout, RendererWithoutDirectTextRendersThroughTheBuilderForGood) {
  const auto event = LogEventInfo::CreateNullEvent();
  auto renderer = std::make_shared<CountingRenderer>();
  SimpleLayout layout({renderer}, "${counting}");

  EXPECT_EQ(layout.Render(*event), "direct");
  renderer->givesDirectText = false;
  EXPECT_EQ(layout.Render(*event), "appended1");
  renderer->givesDirectText = true;
  EXPECT_EQ(layout.Render(*event), "appended2");
  EXPECT_EQ(renderer->directTextCalls, 2);
  // With the source at None, GetFormattedString gives nullopt rather than rendering.
  EXPECT_EQ(layout.GetFormattedString(*event), std::nullopt);
}

TEST(SimpleLayout, ToStringGivesTheTextOrTheRenderers) {
  SimpleLayout fromText({std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("a")}, "a");
  // Non-empty text is returned as it is, without consulting the renderers.
  EXPECT_EQ(fromText.ToString(), "a");

  SimpleLayout fromRenderers({std::make_shared<CountingRenderer>(), std::make_shared<CountingRenderer>()}, "");
  const std::string rendererText = CountingRenderer().ToString();
  // With empty text, the result is the layout's type name, ": " and each renderer's ToString,
  // joined by "|".
  EXPECT_EQ(fromRenderers.ToString(),
            std::string(fromRenderers.GetType().Name()) + ": " + rendererText + "|" + rendererText);

  // Renderers with a registered name print it.
  Fixtures::RegisterLayoutFixtures();
  SimpleLayout named({std::make_shared<Fixtures::CountingRenderer>(), std::make_shared<Fixtures::FixedOutputRenderer>()},
                     "");
  // Registered renderers print as "Layout Renderer: ${name}" inside the same joined form.
  EXPECT_EQ(named.ToString(), "SimpleLayout: Layout Renderer: ${test-counting}|Layout Renderer: ${test-fixed}");
}

TEST(SimpleLayout, ClosedLayoutInitialisesAgainOnNextUse) {
  const auto event = LogEventInfo::CreateNullEvent();
  auto renderer = std::make_shared<CountingRenderer>();
  SimpleLayout layout({renderer, std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("|")}, "${counting}|");
  EXPECT_EQ(layout.Render(*event), "appended1|");
  EXPECT_TRUE(layout.IsInitialized());
  EXPECT_TRUE(renderer->IsInitialized());

  layout.Close();
  EXPECT_FALSE(layout.IsInitialized());
  // The same renderer instance is reused, so its append counter carries on to 2 after the layout
  // re-initialises.
  EXPECT_EQ(layout.Render(*event), "appended2|");
  EXPECT_TRUE(layout.IsInitialized());
}

std::shared_ptr<SimpleLayout> LayoutOf(SimpleLayout::RendererList renderers) {
  // Empty text, so ToString and fixed-text handling depend only on the renderers.
  return std::make_shared<SimpleLayout>(std::move(renderers), "");
}

std::shared_ptr<Fixtures::PassThroughWrapper> Wrapping(SimpleLayout::RendererList renderers) {
  // Puts a whole layout inside a renderer, so the tests can check that the scan and initialisation
  // reach through nesting.
  return std::make_shared<Fixtures::PassThroughWrapper>(LayoutOf(std::move(renderers)));
}

TEST(SimpleLayout, ThreadAgnosticWhenEveryReachableRendererTypeIsIncludingInheritedTraits) {
  Fixtures::RegisterLayoutFixtures();
  using Literal = LayoutRenderers::LiteralLayoutRenderer;
  struct Row {
    const char* name;
    SimpleLayout::RendererList renderers;
    bool threadAgnostic;
    bool immutable;
  };
  // Pinned cases: an unregistered renderer class carries no traits and makes the layout not
  // thread-agnostic. Immutability holds only where every non-literal renderer is immutable and the
  // layout is thread-agnostic. Empty and literal-only layouts are thread-agnostic but not
  // immutable.
  const std::vector<Row> rows = {
      {"no renderers", {}, true, false},
      {"literal only", {std::make_shared<Literal>("a")}, true, false},
      {"agnostic renderers", {std::make_shared<Fixtures::CountingRenderer>(), std::make_shared<Fixtures::FixedOutputRenderer>()}, true, false},
      {"trait inherited from the base", {std::make_shared<Fixtures::DerivedFixedOutputRenderer>()}, true, false},
      {"class not registered: no traits", {std::make_shared<CountingRenderer>(), std::make_shared<Literal>("a")}, false, false},
      {"thread-bound renderer", {std::make_shared<Literal>("a"), std::make_shared<Fixtures::ThreadBoundRenderer>()}, false, false},
      {"immutable renderer", {std::make_shared<Fixtures::ImmutableRenderer>(), std::make_shared<Literal>("a")}, true, true},
      {"immutable and thread-bound", {std::make_shared<Fixtures::ImmutableRenderer>(), std::make_shared<Fixtures::ThreadBoundRenderer>()}, false, false},
      {"thread-bound inside a wrapper", {Wrapping({std::make_shared<Fixtures::ThreadBoundRenderer>()})}, false, false},
      {"immutable inside a wrapper", {Wrapping({std::make_shared<Fixtures::ImmutableRenderer>()})}, true, true},
  };
  for (const Row& row : rows) {
    SimpleLayout layout(row.renderers, "");
    layout.Initialize(nullptr);
    EXPECT_EQ(layout.ThreadAgnostic(), row.threadAgnostic) << row.name;
    EXPECT_EQ(layout.ThreadAgnosticImmutable(), row.immutable) << row.name;
  }

  // The derived renderer declares no trait itself: only the scan counts the inherited ones.
  const Platform::TypeInfo& derived = Platform::TypeOf<Fixtures::DerivedFixedOutputRenderer>();
  // With the last argument false only declared traits are found; with true, inherited ones are
  // found as well.
  EXPECT_EQ(derived.FindAttribute(LayoutTraits::AppDomainFixedOutput, false), nullptr);
  EXPECT_NE(derived.FindAttribute(LayoutTraits::AppDomainFixedOutput, true), nullptr);
}

TEST(SimpleLayout, NestedLayoutsAreInitialisedWithTheirOuterLayout) {
  Fixtures::RegisterLayoutFixtures();
  auto counting = std::make_shared<Fixtures::CountingRenderer>("x");
  auto inner = LayoutOf({counting, std::make_shared<Fixtures::ThreadBoundRenderer>()});
  SimpleLayout outer({std::make_shared<Fixtures::PassThroughWrapper>(inner)}, "");

  // Initialising the outer layout reaches the inner one through the wrapper: one initialisation of
  // the inner counting renderer and no render.
  outer.Initialize(nullptr);
  EXPECT_TRUE(inner->IsInitialized());
  EXPECT_FALSE(inner->ThreadAgnostic());
  EXPECT_EQ(counting->Initializations(), 1);
  EXPECT_EQ(counting->Renders(), 0);
}

TEST(SimpleLayout, OnlyLayoutsThatAreNotThreadAgnosticOrAreImmutableCacheTheirTextAtPrecalculation) {
  Fixtures::RegisterLayoutFixtures();
  const auto event = LogEventInfo::CreateNullEvent();
  // This thread's text for thread-bound renderers. Only layouts that cached at precalculation keep
  // it when rendered on another thread.
  Fixtures::ThreadBoundRenderer::SetThreadText("@logging");
  auto threadBound = LayoutOf({std::make_shared<Fixtures::ThreadBoundRenderer>("t"), std::make_shared<Fixtures::FixedOutputRenderer>()});
  auto counting = std::make_shared<Fixtures::CountingRenderer>("c");
  auto agnostic = LayoutOf({counting, std::make_shared<Fixtures::FixedOutputRenderer>()});
  auto immutable = LayoutOf({std::make_shared<Fixtures::ImmutableRenderer>("i"), std::make_shared<Fixtures::FixedOutputRenderer>()});
  // The thread-agnostic layout is neither cached nor rendered, while the thread-bound and
  // immutable layouts store their text under their Identity.
  for (const auto& layout : {threadBound, agnostic, immutable}) layout->Precalculate(*event);

  Platform::Value value;
  ASSERT_TRUE(event->TryGetCachedLayoutValue(threadBound->Identity(), value));
  EXPECT_EQ(value.ToString(), "t@logging4242");
  EXPECT_FALSE(event->TryGetCachedLayoutValue(agnostic->Identity(), value));
  EXPECT_EQ(counting->Renders(), 0);
  ASSERT_TRUE(event->TryGetCachedLayoutValue(immutable->Identity(), value));
  EXPECT_EQ(value.ToString(), "i4242");

  // Another thread gets the logging thread's text of the layout that is not thread-agnostic, and
  // renders the thread-agnostic one itself.
  std::string threadBoundText;
  std::string agnosticText;
  // The writer sets its own thread text, yet the thread-bound layout returns the cached "@logging"
  // text. The agnostic layout renders on the writer, bringing the counter to 1.
  std::thread writer([&] {
    Fixtures::ThreadBoundRenderer::SetThreadText("@writer");
    threadBoundText = threadBound->Render(*event);
    agnosticText = agnostic->Render(*event);
  });
  writer.join();
  EXPECT_EQ(threadBoundText, "t@logging4242");
  EXPECT_EQ(agnosticText, "c4242");
  EXPECT_EQ(counting->Renders(), 1);

  // A fresh event is rendered, not served from another event's cache.
  Fixtures::ThreadBoundRenderer::SetThreadText("@later");
  // A new event has no cache entry, so the current thread text "@later" is rendered.
  EXPECT_EQ(threadBound->Render(*LogEventInfo::CreateNullEvent()), "t@later4242");
  // Clears this thread's text so later tests on the same thread start without it.
  Fixtures::ThreadBoundRenderer::SetThreadText("");
}

TEST(SimpleLayout, ScanResultsAreKeptUntilTheLayoutIsInitialisedAgain) {
  Fixtures::RegisterLayoutFixtures();
  const auto event = LogEventInfo::CreateNullEvent();
  auto wrapper = Wrapping({std::make_shared<Fixtures::CountingRenderer>("a")});
  SimpleLayout layout({wrapper}, "");
  EXPECT_EQ(layout.Render(*event), "a");
  EXPECT_TRUE(layout.ThreadAgnostic());

  wrapper->SetInner(LayoutOf({std::make_shared<Fixtures::ThreadBoundRenderer>("b")}));
  // Output follows the new inner layout at once, but the trait stays true because the scan does
  // not run again.
  EXPECT_EQ(layout.Render(*event), "b");
  EXPECT_TRUE(layout.ThreadAgnostic());

  layout.Close();
  // Render after Close re-initialises the layout, and that rescan finally reports the thread-bound
  // inner layout.
  EXPECT_EQ(layout.Render(*event), "b");
  EXPECT_TRUE(layout.IsInitialized());
  EXPECT_FALSE(layout.ThreadAgnostic());
}

// A layout of its own kind (not a SimpleLayout, and not registered, so the scan counts it as not
// thread-agnostic). Its initialisation may skip the object scan or fail.
class PlainLayout final : public Layout {
 public:
  // Scan calls PerformObjectScanning itself, SkipScan leaves it to Layout, and Fail throws out of
  // InitializeLayout.
  enum class Init { Scan, SkipScan, Fail };
  Init init = Init::Scan;

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo&) override { return std::string("plain"); }
  void InitializeLayout() override {
    if (init == Init::Fail) throw std::runtime_error("layout init failed");
    if (init == Init::Scan) PerformObjectScanning();
  }
};

TEST(Layout, InitialisationScansWhenTheLayoutDidNotAndCountsAsDoneAfterAFailure) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  PlainLayout skipping;
  skipping.init = PlainLayout::Init::SkipScan;
  skipping.Initialize(nullptr);
  // Layout logs this at Debug when InitializeLayout skipped the scan, then scans the layout
  // itself.
  EXPECT_TRUE(log.Contains("Initialized Layout done but not scanned for objects"));
  // The layout is not thread-agnostic because PlainLayout is not registered and so has no traits.
  EXPECT_FALSE(skipping.ThreadAgnostic());  // the scan ran anyway

  PlainLayout failing;
  failing.init = PlainLayout::Init::Fail;
  EXPECT_THROW(failing.Initialize(nullptr), std::runtime_error);
  // A failed initialisation still counts as done, so the second call returns without retrying and
  // without throwing.
  EXPECT_TRUE(failing.IsInitialized());
  EXPECT_NO_THROW(failing.Initialize(nullptr));
}

TEST(Layout, ResolveLayoutPrecalculationPicksSubLayoutsOnlyWhenThatPays) {
  Fixtures::RegisterLayoutFixtures();
  // S: a SimpleLayout that needs precalculation; P: another kind that needs it; A: thread-agnostic.
  const auto S = [] { return LayoutOf({std::make_shared<Fixtures::ThreadBoundRenderer>()}); };
  const auto P = [] { return std::shared_ptr<Layout>(std::make_shared<PlainLayout>()); };
  const auto A = [] { return std::shared_ptr<Layout>(LayoutOf({std::make_shared<Fixtures::CountingRenderer>()})); };
  using List = std::vector<std::shared_ptr<Layout>>;
  struct Row {
    const char* name;
    List subLayouts;
    std::optional<std::vector<std::size_t>> picked;  // indexes into subLayouts
  };
  // Pinned cases: a single sub-layout or only SimpleLayouts is never split. Null entries count
  // toward the list size but never need precalculation. Three of another kind out of four, or five
  // needing it out of six, also give nullopt.
  const std::vector<Row> rows = {
      {"one sub-layout", {S()}, std::nullopt},
      {"none needs it", {A(), A()}, std::nullopt},
      {"only simple layouts", {S(), S()}, std::nullopt},
      {"one simple among others", {S(), A(), A()}, std::vector<std::size_t>{0}},
      {"null entries count but never need it", {nullptr, A(), S()}, std::vector<std::size_t>{2}},
      {"two of another kind", {P(), A(), P()}, std::vector<std::size_t>{0, 2}},
      {"three of another kind", {P(), P(), P(), A()}, std::nullopt},
      {"four needing it", {S(), S(), P(), P(), A()}, std::vector<std::size_t>{0, 1, 2, 3}},
      {"five needing it", {S(), S(), S(), S(), S(), A()}, std::nullopt},
  };

  PlainLayout outer;
  // The outer layout has not been initialised yet, so no scan has run and nothing is picked.
  EXPECT_EQ(outer.ResolveLayoutPrecalculation(rows[3].subLayouts), std::nullopt) << "before the scan";
  outer.Initialize(nullptr);
  for (const Row& row : rows) {
    for (const auto& subLayout : row.subLayouts) {
      // Each sub-layout is initialised so its scan result exists before the outer layout inspects
      // it.
      if (subLayout) subLayout->Initialize(nullptr);
    }
    const auto picked = outer.ResolveLayoutPrecalculation(row.subLayouts);
    ASSERT_EQ(picked.has_value(), row.picked.has_value()) << row.name;
    if (!picked) continue;
    List expected;
    for (std::size_t index : *row.picked) expected.push_back(row.subLayouts[index]);
    EXPECT_EQ(*picked, expected) << row.name;
  }

  // A thread-agnostic outer layout is precalculated whole, if at all.
  auto agnosticOuter = LayoutOf({std::make_shared<Fixtures::CountingRenderer>()});
  agnosticOuter->Initialize(nullptr);
  // A thread-agnostic outer layout never picks sub-layouts, even for the row that picks one for
  // PlainLayout.
  EXPECT_EQ(agnosticOuter->ResolveLayoutPrecalculation(rows[3].subLayouts), std::nullopt);
}

}  // namespace
}  // namespace Inkwell::Layouts
