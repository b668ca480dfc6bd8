// One line mixing call site, process and thread facts, scopes, an event property and a cached
// value, rendered for two events made inside scopes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/ScopeContext.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/StackTrace.h"
#include "platform/Thread.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

Platform::StackFrame Frame(std::string scope, std::string method) {
  Platform::StackFrame frame;
  frame.Function = scope + "::" + method + "()";
  frame.Scope = std::move(scope);
  frame.Method = std::move(method);
  return frame;
}

// An event from App::Worker::<method>, with the property a.
std::shared_ptr<LogEventInfo> EventFrom(const std::string& method, Platform::Value a) {
  auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  std::vector<Platform::StackFrame> frames = {Frame("Inkwell::Logger", "Write"), Frame("App::Worker", method),
                                              Frame("App", "Main")};
  event->GetCallSiteInformationInternal().SetStackFrames(std::move(frames), true, 1);
  event->Properties()->Set(Platform::Value("a"), std::move(a));
  return event;
}

TEST(ContextLine, TwoEventsInsideScopesShareTheCachedGuid) {
  Internal::RegisterLibrary();
  const auto layout = Layouts::Layout::FromString(
      "${callsite}|${processid}|${threadid}|${scopenested}|${event-properties:item=a}|${cached:inner=${guid}}", true);
  std::string first;
  std::string second;
  {
    auto outer = ScopeContext::PushNestedState(Platform::Value("request"));
    first = layout->Render(*EventFrom("Start", Platform::Value(1)));
    auto inner = ScopeContext::PushNestedState(Platform::Value("step"));
    second = layout->Render(*EventFrom("Step", Platform::Value("two")));
  }
  const std::string facts =
      "|" + std::to_string(::getpid()) + "|" + std::to_string(Platform::Thread::CurrentManagedThreadId()) + "|";
  ASSERT_GT(first.size(), 32u);
  const std::string guid = first.substr(first.size() - 32);
  EXPECT_EQ(first, "App.Worker.Start" + facts + "request|1|" + guid);
  EXPECT_EQ(second, "App.Worker.Step" + facts + "request step|two|" + guid);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
