// Lines written through a logger with the call-site, process, thread and scope renderers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/Logger.h"
#include "logging/PropertiesDictionary.h"
#include "logging/ScopeContext.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/layouts/Layout.h"
#include "platform/Environment.h"
#include "platform/Thread.h"
#include "testing/LogEventFixtures.h"
#include "testing/OwnFrame.h"
#include "testing/ProbeTarget.h"

// The code that logs: never inlined, never left by a tail call, so its frame is the call site.
namespace TestSupport::ContextLine {

struct Checkout {
  QUILLON_OWN_FRAME static void Pay(Inkwell::Logger& logger, const std::string& order) {
    auto event = std::make_shared<Inkwell::LogEventInfo>(Inkwell::LogLevel::Info, logger.Name(), "paid");
    // The property "a" carries the order, which `${event-properties:item=a}` prints.
    event->Properties()->Add("a", Platform::Value(order));
    logger.WriteToTargets(event);
    // An empty asm with a memory clobber after the call keeps WriteToTargets out of tail position,
    // so Pay's frame stays on the stack during the write.
    asm volatile("" ::: "memory");
  }
};

}  // namespace TestSupport::ContextLine

namespace Inkwell {
namespace {

// A factory whose configuration sends every event to one probe target with the given layout.
struct LoggedLines {
  // Each LoggedLines owns its own factory and probe target. The destructor disposes the factory,
  // so tests don't share configuration.
  std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
  std::shared_ptr<TestSupport::ProbeTarget> target = std::make_shared<TestSupport::ProbeTarget>("lines");
  std::shared_ptr<Logger> logger;

  explicit LoggedLines(const std::string& layout) {
    auto configuration = std::make_shared<Config::LoggingConfiguration>(factory.get());
    target->SetLayout(Layouts::Layout::FromString(layout));
    auto rule = std::make_shared<Config::LoggingRule>();
    // Pattern "*" with Trace to Fatal sends every event from every logger to the probe target.
    rule->SetLoggerNamePattern("*");
    rule->SetLoggingLevels(LogLevel::Trace, LogLevel::Fatal);
    rule->Targets().Add(target);
    configuration->AddRule(rule);
    factory->SetConfiguration(configuration);
    logger = factory->GetLogger("Shop");
  }
  ~LoggedLines() { factory->Dispose(); }
};

// The expected start of each line: the call site as namespace, class and method joined with dots,
// then the process ID and thread ID, each followed by "|".
std::string Prefix() {
  return "TestSupport.ContextLine.Checkout.Pay|" + std::to_string(Platform::Environment::ProcessId()) + "|" +
         std::to_string(Platform::Thread::CurrentManagedThreadId()) + "|";
}

TEST(ContextLine, LinesNameTheirCallSiteProcessThreadAndScopes) {
  LoggedLines lines("${callsite}|${processid}|${threadid}|${scopenested}|${scopeproperty:item=user}");
  {
    const auto user = ScopeContext::PushProperty("user", "ada");
    const auto order = ScopeContext::PushNestedState("order-17");
    TestSupport::ContextLine::Checkout::Pay(*lines.logger, "x");
    // A second nested state is joined to the first with a space, giving "order-17 pay" on the
    // second line.
    const auto step = ScopeContext::PushNestedState("pay");
    TestSupport::ContextLine::Checkout::Pay(*lines.logger, "y");
  }
  // Outside the block the scope guards have popped everything, so both the nested states and the
  // property render empty, leaving "|".
  TestSupport::ContextLine::Checkout::Pay(*lines.logger, "z");
  EXPECT_EQ(lines.target->Lines(), (std::vector<std::string>{Prefix() + "order-17|ada", Prefix() + "order-17 pay|ada",
                                                             Prefix() + "|"}));
}

// With an event property and a cached GUID: two events in nested scopes share the GUID.
TEST(ContextLine, LinesWithEventPropertiesAndACachedGuid) {
  LoggedLines lines(
      "${callsite}|${processid}|${threadid}|${scopenested}|${event-properties:item=a}|${cached:inner=${guid}}");
  {
    const auto order = ScopeContext::PushNestedState("order-17");
    TestSupport::ContextLine::Checkout::Pay(*lines.logger, "x");
    const auto step = ScopeContext::PushNestedState("pay");
    TestSupport::ContextLine::Checkout::Pay(*lines.logger, "y");
  }
  const std::vector<std::string> written = lines.target->Lines();
  ASSERT_EQ(written.size(), 2u);
  const std::string first = Prefix() + "order-17|x|";
  const std::string second = Prefix() + "order-17 pay|y|";
  ASSERT_TRUE(written[0].starts_with(first)) << written[0];
  ASSERT_TRUE(written[1].starts_with(second)) << written[1];
  const std::string guid = written[0].substr(first.size());
  EXPECT_EQ(guid.size(), 32u) << written[0];
  EXPECT_EQ(written[1].substr(second.size()), guid);
}

}  // namespace
}  // namespace Inkwell
