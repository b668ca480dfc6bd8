/*
 * Checks that the default layout renders what its parsed text renders, and how
 * TargetWithLayoutHeaderAndFooter keeps the body apart from header and footer. It also checks the
 * settings of TargetPropertyWithContext and the wrapping, flags and precalculation of
 * TargetWithContextLayout. Local helpers supply a registered concrete header/footer target and a
 * layout with no thread-agnostic trait.
 */
#include "logging/targets/TargetWithLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/ScopeContext.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutWithHeaderAndFooter.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/TargetPropertyWithContext.h"
#include "logging/targets/TargetWithContext.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "platform/TypeOf.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"
#include "testing/ScopedTimeZone.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::LayoutWithHeaderAndFooter;
using Inkwell::Layouts::SimpleLayout;
using Inkwell::Targets::TargetPropertyWithContext;
using Inkwell::Targets::TargetWithContext;

// The text the default layout must report as its original text.
constexpr const char* kDefaultLine = "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}";

// Registered as a concrete class: the scan reads the properties of registered concrete classes
// (an unregistered class reads as its abstract base, which has none).
class HeaderFooterTarget final : public Inkwell::Targets::TargetWithLayoutHeaderAndFooter {
 public:
  HeaderFooterTarget() {
    // Registration runs once per process however many targets are built. The library is registered
    // first, then a module naming TargetWithLayoutHeaderAndFooter as this class's base.
    static std::once_flag once;
    std::call_once(once, [] {
      Inkwell::Internal::RegisterLibrary();
      Platform::ModuleBuilder module("TestSupport.HeaderFooterTargets", "1.0.0.0");
      module.Class<HeaderFooterTarget>("TestSupport.HeaderFooterTarget")
          .Base<Inkwell::Targets::TargetWithLayoutHeaderAndFooter>();
      Platform::TypeRegistry::Instance().Register(std::move(module));
    });
  }
};

// A layout that depends on the rendering thread (its class carries no thread-agnostic trait).
class VolatileLayout final : public Layout {
 protected:
  // Without a thread-agnostic trait this layout counts as thread-dependent, so a context layout
  // wrapping it must precalculate it.
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override {
    return "volatile " + logEvent.FormattedMessage();
  }
};

TEST(TargetWithLayout, DefaultLayoutRendersWhatItsTextCompilesTo) {
  // A fixed zone and timestamp make the long date deterministic.
  ScopedTimeZone zone(LogEvents::FixedZone);
  const std::exception_ptr error = std::make_exception_ptr(Platform::IOException("Disk full"));
  // A null message with only an exception, to see what the message renderer writes when there is
  // no text.
  const auto exceptionAlone = LogEventInfo::Create(LogLevel::Error, "Quillon.MyLog", nullptr, Platform::Value(error));
  exceptionAlone->SetTimeStamp(LogEvents::FixedStamp());
  struct Row {
    const char* what;
    std::shared_ptr<LogEventInfo> event;
  };
  const Row rows[] = {
      {"message", LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "Converted {0} files", {3})},
      {"message and exception", LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Conversion failed", {}, error)},
      {"exception alone", exceptionAlone},
      {"empty message", LogEvents::MakeEvent(LogLevel::Warn, "", "")},
  };

  auto target = std::make_shared<ProbeTarget>("logfile");
  const auto layout = std::dynamic_pointer_cast<SimpleLayout>(target->Layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->OriginalText(), kDefaultLine);
  EXPECT_EQ(layout->LayoutRenderers().size(), 7u);
  // A second target gets a different layout instance, since CreateDefaultLayout builds a new one
  // per call.
  EXPECT_NE(ProbeTarget().Layout(), target->Layout());  // a new layout per target

  const std::shared_ptr<Layout> parsed = Layout::FromString(kDefaultLine);
  target->Initialize(nullptr);
  for (const Row& row : rows) target->WriteAsyncLogEvent(AsyncLogEventInfo(row.event, nullptr));
  const std::vector<std::string> lines = target->Lines();
  ASSERT_EQ(lines.size(), std::size(rows));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    // Each written line must equal what the parsed text renders for the same event, across all
    // four rows.
    EXPECT_EQ(lines[i], parsed->Render(*rows[i].event));
  }
  // Argument {0} is filled with 3, and the level is written in upper case.
  EXPECT_EQ(lines[0], "2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|Converted 3 files");
  // With an empty message, the logger's "|" is followed directly by the exception text, with no
  // second separator.
  EXPECT_EQ(lines[2], "2024-03-05 14:07:09.1234|ERROR|Quillon.MyLog|" + Platform::ExceptionToString(error));
}

TEST(TargetWithLayoutHeaderAndFooter, KeepsTheBodyApartFromHeaderAndFooter) {
  HeaderFooterTarget target;
  // A new target: the default body inside a header/footer layout with neither.
  EXPECT_NE(std::dynamic_pointer_cast<SimpleLayout>(target.Layout()), nullptr);
  EXPECT_EQ(target.Header(), nullptr);
  EXPECT_EQ(target.Footer(), nullptr);

  // A footer set after a plain layout keeps that layout as the body.
  const std::shared_ptr<Layout> body = Layout::FromString("${message}");
  const std::shared_ptr<Layout> footer = Layout::FromString("-- end --");
  // The constructor already made a wrapper, so this replaces only its body, and the footer then
  // lands in that same wrapper.
  target.SetLayout(body);
  target.SetFooter(footer);
  EXPECT_EQ(target.Layout(), body);
  EXPECT_EQ(target.Footer(), footer);
  EXPECT_EQ(target.Header(), nullptr);

  // A header/footer layout brings its own header, footer and body.
  auto carried = std::make_shared<LayoutWithHeaderAndFooter>();
  const std::shared_ptr<Layout> header = Layout::FromString("-- start --");
  const std::shared_ptr<Layout> carriedBody = Layout::FromString("${level}");
  carried->SetLayout(carriedBody);
  carried->SetHeader(header);
  // The carried wrapper replaces the old one, so the footer set above is gone while its header and
  // body come in.
  target.SetLayout(carried);
  EXPECT_EQ(target.Layout(), carriedBody);
  EXPECT_EQ(target.Header(), header);
  EXPECT_EQ(target.Footer(), nullptr);

  // A plain layout replaces the body only; the scan reaches body, header and footer.
  target.SetLayout(body);
  target.SetFooter(footer);
  EXPECT_EQ(target.Layout(), body);
  EXPECT_EQ(target.Header(), header);
  target.Initialize(nullptr);
  const auto found = target.AllLayouts();
  // Initialize scans the layouts, and exactly the body, header and footer are expected to be
  // found.
  EXPECT_EQ(found.size(), 3u);
  for (const auto& layout : {body, header, footer}) {
    EXPECT_NE(std::find(found.begin(), found.end(), layout), found.end()) << layout->ToString();
  }
}

TEST(TargetPropertyWithContext, KeepsItsSettingsInOneValueTypeLayoutInfo) {
  TargetPropertyWithContext property;
  EXPECT_EQ(property.Name(), "");
  EXPECT_EQ(property.Layout(), Layout::Empty());
  EXPECT_EQ(property.PropertyType(), &Platform::TypeOf<std::string>());
  EXPECT_FALSE(property.IncludeEmptyValue());
  EXPECT_FALSE(property.ValueTypeLayoutInfo().ForceDefaultValueNull());

  // An explicit false turns ForceDefaultValueNull on, although false is also what the getter read
  // before; setting true turns it off again.
  property.SetIncludeEmptyValue(false);
  EXPECT_TRUE(property.ValueTypeLayoutInfo().ForceDefaultValueNull());
  property.SetIncludeEmptyValue(true);
  EXPECT_FALSE(property.ValueTypeLayoutInfo().ForceDefaultValueNull());

  TargetPropertyWithContext count("count", Layout::FromString("${message}"));
  count.SetPropertyType(&Platform::TypeOf<int32_t>());
  count.SetDefaultValue(Layout::FromString("-1"));
  // The rendered message "42" is converted to the int32 property type.
  EXPECT_EQ(count.RenderValue(*LogEvents::MakeEvent(LogLevel::Info, "x", "42")), Platform::Value(int32_t{42}));
  // An empty rendered message falls back to the default-value layout, whose text "-1" converts to
  // -1.
  EXPECT_EQ(count.RenderValue(*LogEvents::MakeEvent(LogLevel::Info, "x", "")), Platform::Value(int32_t{-1}));
}

TEST(TargetWithContextLayout, WrapsItsLayoutAndCapturesTheScopeOnPrecalculation) {
  const auto event = LogEvents::MakeEvent(LogLevel::Info, "x", "hello");
  // A temporary with no wrapped layout renders an empty string.
  EXPECT_EQ(TargetWithContext::TargetWithContextLayout().Render(*event), "");
  TargetWithContext::TargetWithContextLayout layout;
  EXPECT_EQ(layout.ToString(), layout.GetType().Name());

  const std::shared_ptr<Layout> wrapped = Layout::FromString("${message}!");
  layout.SetTargetLayout(wrapped);
  // The aliasing constructor with an empty owner gives a non-owning pointer to the stack object
  // itself, so nothing deletes it; SetTargetLayout ignores it.
  layout.SetTargetLayout(std::shared_ptr<Layout>(std::shared_ptr<void>(), &layout));  // itself: ignored
  EXPECT_EQ(layout.TargetLayout(), wrapped);
  EXPECT_EQ(layout.ToString(), wrapped->ToString());
  EXPECT_TRUE(layout.OffersStringValue());

  // Stack-trace needs.
  EXPECT_EQ(layout.StackTraceUsage(), Inkwell::Config::StackTraceUsage::None);
  layout.SetIncludeCallSite(true);
  // IncludeCallSite alone gives 12; the stack-trace flag, once added, takes precedence and gives
  // 3.
  EXPECT_EQ(static_cast<int>(layout.StackTraceUsage()), 12);
  layout.SetIncludeCallSiteStackTrace(true);
  EXPECT_EQ(static_cast<int>(layout.StackTraceUsage()), 3);

  // The older names switch the capture on; an explicit false setting leaves it to them.
  EXPECT_FALSE(layout.IncludeScopeProperties());
  // The explicit setting is unset, so the getter reads the capture activity that Mdlc switched on.
  layout.SetIncludeMdlc(true);
  EXPECT_TRUE(layout.IncludeScopeProperties());
  // The explicit false wins in the getter and switches the capture off.
  layout.SetIncludeScopeProperties(false);
  EXPECT_FALSE(layout.IncludeScopeProperties());
  // Activity is recomputed as false || false || true because Mdlc is still true, so capture is on
  // again while the getter still reads the explicit false.
  layout.SetIncludeMdc(false);
  EXPECT_TRUE(layout.ScopePropertiesLayout()->IsActive());  // its sibling is still true
  layout.SetIncludeNdc(true);
  EXPECT_TRUE(layout.IncludeScopeNested());

  // Capturing the scope ties the layout to the logging thread; precalculation keeps the scope.
  layout.Initialize(nullptr);
  // Active capture makes the layout thread-dependent.
  EXPECT_FALSE(layout.ThreadAgnostic());
  {
    // The property and nested state are popped when the block ends, so the checks below see only
    // what precalculation stored in the cache.
    auto property = Inkwell::ScopeContext::PushProperty("user", Platform::Value("ann"));
    auto state = Inkwell::ScopeContext::PushNestedState(Platform::Value("step"));
    layout.Precalculate(*event);
  }
  Platform::Value captured;
  ASSERT_TRUE(event->TryGetCachedLayoutValue(layout.ScopePropertiesLayout()->Identity(), captured));
  EXPECT_EQ(captured.ToString(), "user=ann");
  ASSERT_TRUE(event->TryGetCachedLayoutValue(layout.ScopeNestedLayout()->Identity(), captured));
  EXPECT_EQ(captured.ToString(), "step");
  // Rendering still goes only through the wrapped layout; the captured scope does not appear in
  // the text.
  EXPECT_EQ(layout.Render(*event), "hello!");
}

TEST(TargetWithContextLayout, EventPropertiesMakeItImmutableAndCopyTheWrappedValue) {
  TargetWithContext::TargetWithContextLayout layout;
  const std::shared_ptr<Layout> wrapped = Layout::FromString("${message}");
  layout.SetTargetLayout(wrapped);
  // Event properties force ThreadAgnosticImmutable, and with no capture active the layout stays
  // thread-agnostic.
  layout.SetIncludeEventProperties(true);
  layout.Initialize(nullptr);
  EXPECT_TRUE(layout.ThreadAgnostic());
  EXPECT_TRUE(layout.ThreadAgnosticImmutable());

  // A wrapped layout that needs precalculation has its value copied to the context layout's entry.
  TargetWithContext::TargetWithContextLayout outer;
  const auto inner = std::make_shared<VolatileLayout>();
  outer.SetTargetLayout(inner);
  outer.Initialize(nullptr);
  // The wrapped VolatileLayout is thread-dependent, so the context layout is too.
  EXPECT_FALSE(outer.ThreadAgnostic());
  const auto event = LogEvents::MakeEvent(LogLevel::Info, "x", "kept");
  // NeedsPrecalculation is true for the volatile layout, so it is precalculated and its cached
  // value is copied.
  outer.Precalculate(*event);
  Platform::Value value;
  // The value is looked up under the outer layout's identity, not the inner one's.
  ASSERT_TRUE(event->TryGetCachedLayoutValue(outer.Identity(), value));
  EXPECT_EQ(value.ToString(), "volatile kept");
}

}  // namespace
}  // namespace TestSupport
