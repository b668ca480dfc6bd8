/*
 * Stresses context renderers from several threads at once and counts every text that differs from
 * what is expected. In the first two tests, an extra thread changes the environment source or
 * closes and reinitialises renderers while the others render. The scope test checks that each
 * thread sees only its own scope stack. The variable test checks that one thread passing the
 * variable limit does not cut another thread's output. A Watchdog bounds each test to 120 seconds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/ScopeContext.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/EnvironmentRenderers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ProcessRenderers.h"
#include "logging/layouts/ScopeRenderers.h"
#include "platform/Environment.h"
#include "testing/FakeEnvironment.h"
#include "testing/LogEventFixtures.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace Inkwell::LayoutRenderers {
namespace {

constexpr int kThreads = 4;
constexpr int kRenders = 400;

std::shared_ptr<LogEventInfo> AnEvent() { return TestSupport::LogEvents::MakeEvent(LogLevel::Info, "L", "m"); }

TEST(ContextRenderersConcurrency, EnvironmentFollowsTheVariableWhileItChanges) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  auto plain = std::make_shared<TestSupport::FakeEnvironment>();
  plain->SetVariable("SETTING", "plain");
  auto layoutText = std::make_shared<TestSupport::FakeEnvironment>();
  // The environment renderer is expected to render this value as layout text, giving "level-Info"
  // for an Info event.
  layoutText->SetVariable("SETTING", "level-${level}");
  TestSupport::ScopedEnvironmentSource restore(plain);

  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString("[${environment:SETTING}]");
  const auto event = AnEvent();
  std::atomic<bool> changing{true};
  std::atomic<int> unexpected{0};
  // Threads 0 to kThreads-1 render. The extra thread, index kThreads, switches the environment
  // source 400 times and then clears `changing`.
  TestSupport::RunThreads(kThreads + 1, [&](int thread) {
    if (thread == kThreads) {
      for (int change = 0; change < kRenders; ++change) {
        Platform::Environment::SetSource(change % 2 == 0 ? layoutText : plain);
      }
      changing = false;
      return;
    }
    // Rendering goes on for at least kRenders rounds and for as long as the source keeps changing,
    // so renders overlap every switch.
    for (int render = 0; render < kRenders || changing; ++render) {
      const std::string text = layout->Render(*event);
      if (text != "[plain]" && text != "[level-Info]") ++unexpected;
    }
  });
  EXPECT_EQ(unexpected.load(), 0);
}

TEST(ContextRenderersConcurrency, KeptTextsSurviveReinitialisation) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  Internal::RegisterLibrary();  // the "Inkwell" module whose version is read
  auto version = std::make_shared<AssemblyVersionLayoutRenderer>();
  version->SetName("Inkwell");
  version->SetFormat("major.minor");
  auto domain = std::make_shared<AppDomainLayoutRenderer>();
  domain->SetFormat("{0}");
  auto temp = std::make_shared<TempDirLayoutRenderer>();
  const std::string tempDir = Platform::Environment::TempPath();
  const auto event = AnEvent();
  std::atomic<bool> cycling{true};
  std::atomic<int> unexpected{0};
  // One thread closes and reinitialises the three renderers in a loop. The others must never see
  // an empty or changed text in between.
  TestSupport::RunThreads(kThreads + 1, [&](int thread) {
    if (thread == kThreads) {
      for (int cycle = 0; cycle < kRenders; ++cycle) {
        version->Close();
        domain->Close();
        temp->Close();
        version->Initialize(nullptr);
        domain->Initialize(nullptr);
        temp->Initialize(nullptr);
      }
      cycling = false;
      return;
    }
    for (int render = 0; render < kRenders || cycling; ++render) {
      if (version->Render(*event) != "1.0") ++unexpected;
      if (domain->Render(*event) != "1") ++unexpected;
      if (temp->Render(*event) != tempDir) ++unexpected;
    }
  });
  EXPECT_EQ(unexpected.load(), 0);
}

TEST(ContextRenderersConcurrency, ScopeRenderersReadTheRenderingThreadsScope) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString(
      "${scopeindent:indent=>}${scopenested:separator=/}|${scopeproperty:item=worker}|${scopetiming:format=c}");
  const auto event = AnEvent();
  std::atomic<int> unexpected{0};
  TestSupport::RunThreads(kThreads, [&](int thread) {
    const std::string name = "w" + std::to_string(thread);
    const auto property = ScopeContext::PushProperty("worker", name);
    for (int render = 0; render < kRenders; ++render) {
      const auto outer = ScopeContext::PushNestedState(name);
      const auto inner = ScopeContext::PushNestedState(render);
      // Two nested states give the indent ">>", then the states joined by "/", then the worker
      // property.
      const std::string expected = ">>" + name + "/" + std::to_string(render) + "|" + name + "|";
      const std::string text = layout->Render(*event);
      // The scopetiming text must add something after the expected prefix, so an empty timing also
      // counts as unexpected.
      if (!text.starts_with(expected) || text.size() == expected.size()) ++unexpected;
    }
  });
  EXPECT_EQ(unexpected.load(), 0);
}

// What one rendering of a layout's variables has used is the rendering thread's own: a thread whose
// renderings keep passing the limit of 4096 variables does not cut what another renders meanwhile
// (two variables side by side, 4094 renderings in all).
TEST(ContextRenderersConcurrency, VariableRenderingLimitsAreEachThreadsOwn) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("d0", Layouts::Layout::FromString("x"));
  // Each d_i renders d_(i-1) twice, so d_i expands to 2^i x's and uses 2^(i+1)-1 variables.
  for (int i = 1; i <= 13; ++i) {
    const std::string previous = "${var:d" + std::to_string(i - 1) + "}";
    configuration.Variables().Set("d" + std::to_string(i), Layouts::Layout::FromString(previous + previous));
  }
  const std::shared_ptr<Layouts::Layout> over = Layouts::Layout::FromString("${var:d13}");  // 16383 variables
  // Each d10 gives 1024 x's using 2047 variables, so this layout renders 2048 x's using 4094, just
  // under the limit of 4096.
  const std::shared_ptr<Layouts::Layout> within = Layouts::Layout::FromString("${var:d10}${var:d10}");
  over->Initialize(&configuration);
  within->Initialize(&configuration);
  const auto event = AnEvent();
  const std::string whole(2048, 'x');
  std::atomic<int> cut{0};
  TestSupport::RunThreads(kThreads, [&](int thread) {
    for (int render = 0; render < 40; ++render) {
      // Even threads render `over`, which passes the limit on every render. Odd threads count any
      // `within` text cut short of 2048 x's.
      if (thread % 2 == 0) {
        over->Render(*event);
      } else if (within->Render(*event) != whole) {
        ++cut;
      }
    }
  });
  EXPECT_EQ(cut.load(), 0);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
