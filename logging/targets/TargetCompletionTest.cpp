// Every target completes each event's continuation exactly once, whichever way the event ends.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/DebugTargets.h"
#include "logging/targets/MemoryTarget.h"
#include "logging/targets/MethodCallTarget.h"
#include "logging/targets/NullTarget.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "logging/targets/wrappers/RandomizeGroupTarget.h"
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"
#include "logging/targets/wrappers/SplitGroupTarget.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "testing/ConsoleCapture.h"
#include "testing/ContinuationCounter.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;
using namespace Inkwell::Targets;
using namespace Inkwell::Targets::Wrappers;

std::shared_ptr<ProbeTarget> Probe(const char* name, bool failing) {
  auto probe = std::make_shared<ProbeTarget>(name);
  probe->Initialize(nullptr);
  probe->SetFailWrite(failing);
  return probe;
}

template <typename Group>
std::shared_ptr<Target> Group2(bool firstFails, bool secondFails) {
  return std::make_shared<Group>(CompoundTargetBase::TargetList{Probe("first", firstFails), Probe("second", secondFails)});
}

struct Row {
  const char* ending;
  std::function<std::shared_ptr<Target>()> make;
  const char* error;  // the message every event completes with; "" for none
};

std::vector<Row> Rows() {
  const auto failingCall = [] {
    return std::make_shared<MethodCallTarget>("calls", [](const Inkwell::LogEventInfo&, std::span<const Platform::Value>) {
      throw Platform::InvalidOperationException("call failure");
    });
  };
  return {
      {"Memory written", [] { return std::make_shared<MemoryTarget>(); }, ""},
      {"Null written", [] { return std::make_shared<NullTarget>(); }, ""},
      {"Debug written", [] { return std::make_shared<DebugTarget>(); }, ""},
      {"Debugger written", [] { return std::make_shared<DebuggerTarget>(); }, ""},
      {"DebugSystem written", [] { return std::make_shared<DebugSystemTarget>(); }, ""},
      {"MethodCall written",
       [] {
         return std::make_shared<MethodCallTarget>("calls", [](const Inkwell::LogEventInfo&, std::span<const Platform::Value>) {});
       },
       ""},
      {"MethodCall failed", failingCall, "call failure"},
      {"Console written", [] { return std::make_shared<ConsoleTarget>(); }, ""},
      {"SplitGroup written", [] { return Group2<SplitGroupTarget>(false, false); }, ""},
      {"SplitGroup failed", [] { return Group2<SplitGroupTarget>(true, false); }, "Probe write failure"},
      {"FallbackGroup written after a fallback", [] { return Group2<FallbackGroupTarget>(true, false); }, ""},
      {"FallbackGroup failed", [] { return Group2<FallbackGroupTarget>(true, true); }, "Probe write failure"},
      {"RandomizeGroup written", [] { return Group2<RandomizeGroupTarget>(false, false); }, ""},
      {"RoundRobinGroup failed", [] { return Group2<RoundRobinGroupTarget>(true, true); }, "Probe write failure"},
      {"SplitGroup without members", [] { return std::make_shared<SplitGroupTarget>(); }, ""},
  };
}

// Three events one by one and three as a batch.
void WriteSix(Target& target, ContinuationCounter& counter) {
  for (std::size_t i = 0; i < 3; ++i) {
    target.WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Once", "e" + std::to_string(i)), i));
  }
  std::vector<AsyncLogEventInfo> batch;
  for (std::size_t i = 3; i < 6; ++i) {
    batch.push_back(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Once", "e" + std::to_string(i)), i));
  }
  target.WriteAsyncLogEvents(batch);
}

void ExpectSixCompletedOnce(const ContinuationCounter& counter, const std::string& error, const std::string& row) {
  ASSERT_EQ(counter.Completed(), 6u) << row;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(counter.Calls(i), 1) << row << " event " << i;
    const std::exception_ptr got = counter.Error(i);
    EXPECT_EQ(got ? Platform::ExceptionMessage(got) : std::string(), error) << row << " event " << i;
  }
}

TEST(TargetCompletionTest, EveryEventCompletesOnceWhicheverWayItEnds) {
  auto out = std::make_shared<StringConsoleWriter>();
  const auto previous = Platform::Console::SetOut(out);
  for (const Row& row : Rows()) {
    const std::shared_ptr<Target> target = row.make();
    target->Initialize(nullptr);
    ContinuationCounter counter(6);
    WriteSix(*target, counter);
    ExpectSixCompletedOnce(counter, row.error, row.ending);

    // Closed: nothing is written, and every event still completes, without an error.
    target->Close();
    ContinuationCounter afterClose(6);
    WriteSix(*target, afterClose);
    ExpectSixCompletedOnce(afterClose, "", std::string(row.ending) + ", then closed");
  }
  Platform::Console::SetOut(previous);
}

}  // namespace
}  // namespace TestSupport
