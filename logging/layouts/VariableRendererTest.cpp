#include "logging/layouts/VariableRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/FuncLayoutRenderer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/RendererTestSupport.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/MemoryTarget.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

namespace LogEvents = TestSupport::LogEvents;

// A layout of `text` initialised with `configuration`, rendered for an Info event.
std::string RenderWith(Config::LoggingConfiguration& configuration, const std::string& text) {
  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString(text);
  layout->Initialize(&configuration);
  return layout->Render(*LogEvents::MakeEvent(LogLevel::Info, "L", "hello"));
}

TEST(VariableLayoutRenderer, RendersTheConfigurationsVariableForTheEvent) {
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("dir", Layouts::Layout::FromString("/var/log"));
  configuration.Variables().Set("line", Layouts::Layout::FromString("${level}: ${message} in ${var:dir}"));
  configuration.Variables().Set("nothing", nullptr);
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"${var:dir}/app.log", "/var/log/app.log"},
      {"${var:name=DIR}", "/var/log"},  // names ignore case
      {"${var:line}", "Info: hello in /var/log"},
      {"[${var:missing}]", "[]"},
      {"${var:missing:default=none}", "none"},
      {"[${var:nothing:default=none}]", "[]"},  // a variable without a layout writes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(RenderWith(configuration, row.text), row.expected);
  }
  const auto renderer = RendererTestSupport::MakeAs<VariableLayoutRenderer>("var", {{"name", "dir"}});
  EXPECT_EQ(renderer->ActiveLayout(), nullptr);  // no configuration yet
  renderer->Initialize(&configuration);
  ASSERT_NE(renderer->ActiveLayout(), nullptr);
  EXPECT_TRUE(renderer->ActiveLayout()->IsInitialized());
}

TEST(VariableLayoutRenderer, AValueReferringToItselfRendersNothingForTheRepeatAndWarnsOnce) {
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("a", Layouts::Layout::FromString("x${var:a}"));
  configuration.Variables().Set("b", Layouts::Layout::FromString("b(${var:c})"));
  configuration.Variables().Set("c", Layouts::Layout::FromString("c(${var:B})"));
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString("${var:a}|${var:b}");
  layout->Initialize(&configuration);
  const auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  EXPECT_EQ(layout->Render(*event), "x|b(c())");
  EXPECT_EQ(layout->Render(*event), "x|b(c())");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Warn Var-LayoutRenderer Name=a refers to itself; nothing rendered.",
                                                   "Warn Var-LayoutRenderer Name=B refers to itself; nothing rendered."}));
}

TEST(VariableLayoutRenderer, EnvironmentVariablesReferringToThemselvesAlsoThroughVariables) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("E", "${environment:E}").SetVariable("LOOP", "[${var:v}]");
  TestSupport::ScopedEnvironmentSource installed(fake);
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("v", Layouts::Layout::FromString("v${environment:LOOP}"));
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  EXPECT_EQ(RenderWith(configuration, "<${environment:E}>"), "<>");
  EXPECT_EQ(RenderWith(configuration, "${var:v}"), "v[]");
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Warn Environment-LayoutRenderer Variable=E refers to itself; nothing rendered.",
                                      "Warn Var-LayoutRenderer Name=v refers to itself; nothing rendered."}));
}

// The variables of one rendering of a layout, side by side or one in another, write at most 1 MiB
// in all and render at most 4096 variables; past either the rest is left out (a cut never splits
// a character) and the renderer that passed the bound warns once. The rest of the layout renders
// without its variables, and the next rendering starts afresh; values that only pass through
// nested variables count once.
TEST(VariableLayoutRenderer, ARenderingStopsAtItsLimits) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  Config::LoggingConfiguration configuration;
  auto& variables = configuration.Variables();
  variables.Set("big", Layouts::Layout::FromString(std::string(300 * 1024, 'y')));
  std::string wide;
  for (int i = 0; i < 8; ++i) wide += "${var:big}";
  variables.Set("wide", Layouts::Layout::FromString(wide));
  std::string accents = "a";
  for (std::size_t i = 0; i < kLimit / 2; ++i) accents += "\xC3\xA9";
  variables.Set("accents", Layouts::Layout::FromString(accents));
  variables.Set("d0", Layouts::Layout::FromString("x"));
  for (int i = 1; i <= 13; ++i) {
    const std::string previous = "${var:d" + std::to_string(i - 1) + "}";
    variables.Set("d" + std::to_string(i), Layouts::Layout::FromString(previous + previous));
  }
  variables.Set("c0", Layouts::Layout::FromString(std::string(600 * 1024, 'c')));
  variables.Set("c1", Layouts::Layout::FromString("[${var:c0}]"));
  variables.Set("c2", Layouts::Layout::FromString("(${var:c1})"));

  // The texts are large: compared whole, their sizes shown.
  const auto expectText = [&](const std::string& text, const std::string& expected) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string rendered = RenderWith(configuration, text);
    EXPECT_EQ(rendered.size(), expected.size());
    EXPECT_TRUE(rendered == expected);
  };
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  expectText("${var:wide}", std::string(kLimit, 'y'));
  expectText("${uppercase:${var:wide}}", std::string(kLimit, 'Y'));
  expectText("${var:accents}", accents.substr(0, kLimit - 1));  // not inside the last 'é'
  const std::string doubled = RenderWith(configuration, "${var:d13}");  // 8192 'x' in 16383 renderings
  EXPECT_GT(doubled.size(), 0u);
  EXPECT_LE(doubled.size(), 4096u);
  EXPECT_EQ(doubled, std::string(doubled.size(), 'x'));
  const std::string whole = "([" + std::string(600 * 1024, 'c') + "])";
  expectText("${var:c2}", whole);
  // Variables side by side share the bounds, also through a wrapper.
  expectText("${var:wide}|${level}|${var:c2}", std::string(kLimit, 'y') + "|Info|");
  expectText("${var:wide}${uppercase:${var:c2}}<${var:c0}>", std::string(kLimit, 'y') + "<>");
  const std::string pair = whole.substr(1, whole.size() - 2) + "[" + std::string(kLimit - whole.size() + 1, 'c');
  expectText("${var:c1}${var:c1}", pair);
  expectText("${var:c1}${var:c1}", pair);  // the next rendering starts afresh
  expectText("${var:d11}-${var:d11}", std::string(2048, 'x') + "-");  // 4095 renderings, then one
  const std::string warning = " renders more than 1048576 characters or 4096 variables; the rest is left out.";
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Warn Var-LayoutRenderer Name=wide" + warning,
                                                   "Warn Var-LayoutRenderer Name=wide" + warning,
                                                   "Warn Var-LayoutRenderer Name=accents" + warning,
                                                   "Warn Var-LayoutRenderer Name=d13" + warning,
                                                   "Warn Var-LayoutRenderer Name=wide" + warning,
                                                   "Warn Var-LayoutRenderer Name=wide" + warning,
                                                   "Warn Var-LayoutRenderer Name=c1" + warning,
                                                   "Warn Var-LayoutRenderer Name=c1" + warning,
                                                   "Warn Var-LayoutRenderer Name=d11" + warning}));
}

// A variable of 1 MiB and one of 600 KiB, for renderings that reach the bounds.
void SetLargeVariables(Config::LoggingConfiguration& configuration) {
  std::string wide;
  for (int i = 0; i < 8; ++i) wide += "${var:big}";
  configuration.Variables().Set("big", Layouts::Layout::FromString(std::string(300 * 1024, 'y')));
  configuration.Variables().Set("wide", Layouts::Layout::FromString(wide));  // 2.4 MiB, cut at 1 MiB
  configuration.Variables().Set("c0", Layouts::Layout::FromString(std::string(600 * 1024, 'c')));
  configuration.Variables().Set("dir", Layouts::Layout::FromString("/var/log"));
}

// A rendering made from inside another one: the renderer that LayoutAround puts in a layout
// renders `layout` (or its one renderer on its own) the first time it is rendered, for the event
// being rendered or for `newEvent`, and keeps what that wrote.
struct InnerRendering {
  std::shared_ptr<Layouts::Layout> layout;
  std::shared_ptr<LogEventInfo> newEvent;  // null: the event being rendered
  bool rendererAlone = false;
  bool rendered = false;
  std::string text;
};

// A layout of `before`, the renderer that makes `inner`, and `after` (layout texts; "" for none),
// with `text` as its text form.
std::shared_ptr<Layouts::SimpleLayout> LayoutAround(const std::string& before, InnerRendering& inner,
                                                    const std::string& after, const std::string& text) {
  const auto renderInner = [&inner](const LogEventInfo& event, Config::LoggingConfiguration*) {
    if (inner.rendered) return Platform::Value();
    inner.rendered = true;
    const LogEventInfo& innerEvent = inner.newEvent ? *inner.newEvent : event;
    if (inner.rendererAlone) {
      inner.text = std::dynamic_pointer_cast<Layouts::SimpleLayout>(inner.layout)->Renderers()[0]->Render(innerEvent);
    } else {
      inner.text = inner.layout->Render(innerEvent);
    }
    return Platform::Value();
  };
  Layouts::SimpleLayout::RendererList renderers;
  const auto append = [&renderers](const std::string& part) {
    if (part.empty()) return;
    const auto parsed = std::dynamic_pointer_cast<Layouts::SimpleLayout>(Layouts::Layout::FromString(part));
    for (const auto& renderer : parsed->Renderers()) renderers.push_back(renderer);
  };
  append(before);
  renderers.push_back(std::make_shared<FuncLayoutRenderer>("nested", renderInner));
  append(after);
  return std::make_shared<Layouts::SimpleLayout>(renderers, text);
}

// An event rendered while another event's rendering is under way on the thread (a renderer or an
// internal-log subscriber that logs) draws on a budget of its own, and the one under way gets its
// own back as it was; renderings of the same event, one in another, share one budget.
TEST(VariableLayoutRenderer, AnEventRenderedInsideAnotherEventsRenderingHasABudgetOfItsOwn) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  constexpr std::size_t kC0 = 600 * 1024;
  Config::LoggingConfiguration configuration;
  SetLargeVariables(configuration);
  struct Row {
    const char* name;
    const char* before;  // the outer layout: `before`, the renderer that renders the nested one, `after`
    const char* after;
    const char* nested;  // the nested layout; null: the outer layout itself (rendered again once)
    bool sameEvent;      // the nested rendering is of the outer event, not of a new one
    bool rendererAlone;  // the nested layout's one renderer is rendered on its own
    std::string outer;
    std::string inner;
  };
  const Row rows[] = {
      {"a new event inside an exhausted rendering", "${var:wide}", "${var:c0}", "${var:dir}", false, false,
       std::string(kLimit, 'y'), "/var/log"},
      {"a new event's variable rendered alone", "${var:wide}", "", "${var:dir}", false, true, std::string(kLimit, 'y'),
       "/var/log"},
      {"a new event that exhausts its own budget", "${var:c0}", "${var:c0}", "${var:wide}", false, false,
       std::string(kLimit, 'c'), std::string(kLimit, 'y')},
      {"the same event shares the budget", "${var:c0}", "${var:c0}", "${var:c0}", true, false, std::string(kC0, 'c'),
       std::string(kLimit - kC0, 'c')},
      {"the same layout again for a new event", "${var:c0}", "", nullptr, false, false, std::string(kC0, 'c'),
       std::string(kC0, 'c')},
      {"the same layout again for the same event", "${var:c0}", "", nullptr, true, false, std::string(kC0, 'c'),
       std::string(kLimit - kC0, 'c')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto outerEvent = LogEvents::MakeEvent(LogLevel::Info, "L", "outer");
    InnerRendering inner;
    inner.rendererAlone = row.rendererAlone;
    if (!row.sameEvent) inner.newEvent = LogEvents::MakeEvent(LogLevel::Info, "L", "nested");
    if (row.nested != nullptr) {
      inner.layout = Layouts::Layout::FromString(row.nested);
      inner.layout->Initialize(&configuration);
    }
    const auto outer = LayoutAround(row.before, inner, row.after, "outer");
    outer->Initialize(&configuration);
    if (!inner.layout) inner.layout = outer;
    const std::string text = outer->Render(*outerEvent);
    EXPECT_TRUE(inner.rendered);
    EXPECT_EQ(text.size(), row.outer.size());
    EXPECT_TRUE(text == row.outer);
    EXPECT_EQ(inner.text.size(), row.inner.size());
    EXPECT_TRUE(inner.text == row.inner);
  }
}

// An internal-log subscriber that logs the warning of a rendering past its bounds: that event is
// rendered while the rendering that warned is under way, and keeps its variables.
// A factory whose memory target (with the given layout) takes what an internal-log subscriber
// relays at Error: the internal log's messages become events logged while the layout that wrote
// them still renders "${var:wide}|${var:dir}" (past its bounds) for an Info event. `log` holds
// the internal log's Warn lines (made before the relay subscribes: it resets the internal log).
struct RelayedWarnings {
  explicit RelayedWarnings(const std::string& memoryLayout) {
    SetLargeVariables(*configuration);
    memory->SetLayout(Layouts::Layout::FromString(memoryLayout));
    configuration->AddRule(LogLevel::Trace, LogLevel::Fatal, memory, "*");
    factory->SetConfiguration(configuration);
    relay = InternalLogger::InternalEventOccurred().Add(
        [logger = factory->GetLogger("Relay")](const Platform::Object*, const InternalLogEventArgs& args) {
          logger->Error(args.Message());
        });
  }
  ~RelayedWarnings() { factory->Dispose(); }
  RelayedWarnings(const RelayedWarnings&) = delete;
  RelayedWarnings& operator=(const RelayedWarnings&) = delete;

  // Renders the layout that warns; what it wrote.
  std::string Render() const {
    const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString("${var:wide}|${var:dir}");
    layout->Initialize(configuration.get());
    return layout->Render(*LogEvents::MakeEvent(LogLevel::Info, "L", "hello"));
  }

  std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
  std::shared_ptr<Config::LoggingConfiguration> configuration =
      std::make_shared<Config::LoggingConfiguration>(factory.get());
  std::shared_ptr<Targets::MemoryTarget> memory = std::make_shared<Targets::MemoryTarget>("memory");
  TestSupport::InternalLogCapture log{LogLevel::Warn};
  Platform::ScopedEventConnection relay;
};

TEST(VariableLayoutRenderer, AnEventLoggedByAnInternalLogSubscriberKeepsItsVariables) {
  const RelayedWarnings relayed("${var:dir} ${message}");
  const std::string text = relayed.Render();
  EXPECT_TRUE(text == std::string(VariableLayoutRenderer::kMaxRenderLength, 'y') + "|") << text.size();
  EXPECT_EQ(relayed.memory->Logs().Snapshot(),
            std::vector<std::string>{"/var/log Var-LayoutRenderer Name=wide renders more than 1048576 characters or "
                                     "4096 variables; the rest is left out."});
}

// An event logged while a variable renders (here by an internal-log subscriber relaying the warning
// that variable's rendering writes) renders that variable as its own, rather than taking it for a
// reference to itself.
TEST(VariableLayoutRenderer, AnEventLoggedWhileAVariableRendersRendersThatVariableToo) {
  constexpr std::size_t kLimit = VariableLayoutRenderer::kMaxRenderLength;
  const RelayedWarnings relayed("${var:wide}|${message}");
  const std::string text = relayed.Render();
  EXPECT_TRUE(text == std::string(kLimit, 'y') + "|") << text.size();
  // The relayed event passes the bounds of its own rendering too: the memory target's renderer
  // warns in turn, and that warning is relayed from inside it.
  const std::string warning =
      "Var-LayoutRenderer Name=wide renders more than 1048576 characters or 4096 variables; the rest is left out.";
  const std::vector<std::string> written = relayed.memory->Logs().Snapshot();
  ASSERT_EQ(written.size(), 2u);
  for (const std::string& line : written) {
    EXPECT_EQ(line.size(), kLimit + 1 + warning.size());
    EXPECT_TRUE(line == std::string(kLimit, 'y') + "|" + warning) << line.substr(0, 80);
  }
  EXPECT_EQ(relayed.log.Lines(), (std::vector<std::string>{"Warn " + warning, "Warn " + warning}));
}

// While variable v renders, a renderer in its value renders an event through a layout once: another
// event has references of its own, a rendering of the same event shares them (a repeat is a real
// reference to itself), and what v renders after the nested rendering still meets its own repeats.
TEST(VariableLayoutRenderer, AnEventRenderedWhileAVariableRendersHasReferencesOfItsOwn) {
  const std::string refersToItself = " refers to itself; nothing rendered.";
  const std::string warnV = "Warn Var-LayoutRenderer Name=v" + refersToItself;
  const std::string warnInnerV = "Warn Var-LayoutRenderer Name=V" + refersToItself;
  const std::string warnLoop = "Warn Var-LayoutRenderer Name=loop" + refersToItself;
  struct Row {
    const char* name;
    const char* nested;  // the layout the renderer in v renders; null: the outer layout itself
    bool sameEvent;      // it renders the outer event, not a new one
    bool rendererAlone;  // the nested layout's one renderer is rendered on its own
    const char* inner;   // what the nested rendering writes
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"a new event through the same layout", nullptr, false, false, "v()|nested", {warnInnerV}},
      {"a new event through another layout", "<${var:v}>", false, false, "<v()>", {warnInnerV}},
      {"a new event's variable rendered on its own", "${var:v}", false, true, "v()", {warnInnerV}},
      {"a new event through an environment variable", "${environment:VIA}", false, false, "[v()]", {warnInnerV}},
      {"a new event with a variable referring to itself", "${var:loop}-${message}", false, false, "l-nested",
       {warnLoop, warnInnerV}},
      {"the same event through the same layout", nullptr, true, false, "|outer", {warnV, warnInnerV}},
      {"the same event through another layout", "<${var:v}>", true, false, "<>", {warnV, warnInnerV}},
      {"the same event's variable rendered on its own", "${var:v}", true, true, "", {warnV, warnInnerV}},
      {"the same event through an environment variable", "${environment:VIA}", true, false, "[]", {warnV, warnInnerV}},
  };
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  environment->SetVariable("VIA", "[${var:v}]");
  TestSupport::ScopedEnvironmentSource installed(environment);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto outerEvent = LogEvents::MakeEvent(LogLevel::Info, "L", "outer");
    Config::LoggingConfiguration configuration;
    const std::shared_ptr<Layouts::Layout> outer = Layouts::Layout::FromString("${var:v}|${message}");
    InnerRendering inner;
    inner.layout = row.nested ? Layouts::Layout::FromString(row.nested) : outer;
    inner.rendererAlone = row.rendererAlone;
    if (!row.sameEvent) inner.newEvent = LogEvents::MakeEvent(LogLevel::Info, "L", "nested");
    // v = "v(" <the renderer that makes the inner rendering> "${var:V})": V is v again (names ignore case).
    configuration.Variables().Set("v", LayoutAround("v(", inner, "${var:V})", "v"));
    configuration.Variables().Set("loop", Layouts::Layout::FromString("l${var:loop}"));
    outer->Initialize(&configuration);
    inner.layout->Initialize(&configuration);
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    EXPECT_EQ(outer->Render(*outerEvent), "v()|outer");
    EXPECT_TRUE(inner.rendered);
    EXPECT_EQ(inner.text, row.inner);
    EXPECT_EQ(log.Lines(), row.warnings);
  }
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
