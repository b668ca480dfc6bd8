// Every target completes each event's continuation exactly once, whichever way the event ends.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/DebugTargets.h"
#include "logging/targets/MemoryTarget.h"
#include "logging/targets/MethodCallTarget.h"
#include "logging/targets/NullTarget.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "logging/targets/wrappers/RandomizeGroupTarget.h"
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"
#include "logging/targets/wrappers/SplitGroupTarget.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "testing/ConsoleCapture.h"
#include "testing/ContinuationCounter.h"
#include "testing/LogEventFixtures.h"
#include "testing/ManualThreadPool.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;
using namespace Inkwell::Targets;
using namespace Inkwell::Targets::Wrappers;

// Builds a named probe, initialised without a configuration, whose writes fail when `failing` is
// set; the rows below expect such a failure to reach every continuation as "Probe write failure".
std::shared_ptr<ProbeTarget> Probe(const char* name, bool failing) {
  auto probe = std::make_shared<ProbeTarget>(name);
  probe->Initialize(nullptr);
  probe->SetFailWrite(failing);
  return probe;
}

// A two-member group over probes "first" and "second" whose flags fail them independently: (true,
// false) makes only "first" fail, (true, true) both.
template <typename Group>
std::shared_ptr<Target> Group2(bool firstFails, bool secondFails) {
  return std::make_shared<Group>(CompoundTargetBase::TargetList{Probe("first", firstFails), Probe("second", secondFails)});
}

// One kind of target, the factory that builds a fresh one for each run, and the message all six of
// its events must complete with.
struct Row {
  const char* ending;
  std::function<std::shared_ptr<Target>()> make;
  const char* error;  // the message every event completes with; "" for none
};

std::vector<Row> Rows() {
  // Its callback always throws, so the "MethodCall failed" row expects each continuation to carry
  // "call failure".
  const auto failingCall = [] {
    return std::make_shared<MethodCallTarget>("calls", [](const Inkwell::LogEventInfo&, std::span<const Platform::Value>) {
      throw Platform::InvalidOperationException("call failure");
    });
  };
  // Each row builds a new target, so one row's closing never affects the next. "FallbackGroup
  // written after a fallback" fails only "first" and expects no error; "SplitGroup failed" fails
  // only "first" yet expects every event to carry the failure.
  return {
      {"Memory written", [] { return std::make_shared<MemoryTarget>(); }, ""},
      {"Null written", [] { return std::make_shared<NullTarget>(); }, ""},
      {"Debug written", [] { return std::make_shared<DebugTarget>(); }, ""},
      {"Debugger written", [] { return std::make_shared<DebuggerTarget>(); }, ""},
      {"DebugSystem written", [] { return std::make_shared<DebugSystemTarget>(); }, ""},
      {"MethodCall written",
       [] {
         // The callback does nothing, so every write succeeds.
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
  // Events 0 to 2 go through the single-event entry point, each tied to its own counter slot i.
  for (std::size_t i = 0; i < 3; ++i) {
    target.WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Once", "e" + std::to_string(i)), i));
  }
  std::vector<AsyncLogEventInfo> batch;
  // Events 3 to 5 form one batch, which WriteAsyncLogEvents may rewrite in place, so the batch is
  // not read again after the call.
  for (std::size_t i = 3; i < 6; ++i) {
    batch.push_back(counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Once", "e" + std::to_string(i)), i));
  }
  target.WriteAsyncLogEvents(batch);
}

// ASSERT_EQ returns from this helper on a wrong total, skipping the per-event checks, so a missing
// completion reports once.
void ExpectSixCompletedOnce(const ContinuationCounter& counter, const std::string& error, const std::string& row) {
  ASSERT_EQ(counter.Completed(), 6u) << row;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(counter.Calls(i), 1) << row << " event " << i;
    const std::exception_ptr got = counter.Error(i);
    // A null error reads as "", so a row expecting "" fails if any event carries an error;
    // otherwise the message must match exactly.
    EXPECT_EQ(got ? Platform::ExceptionMessage(got) : std::string(), error) << row << " event " << i;
  }
}

TEST(TargetCompletionTest, EveryEventCompletesOnceWhicheverWayItEnds) {
  // Console output goes to a string writer while the rows run, so the Console row writes there;
  // the previous writer is restored after the loop.
  auto out = std::make_shared<StringConsoleWriter>();
  const auto previous = Platform::Console::SetOut(out);
  for (const Row& row : Rows()) {
    const std::shared_ptr<Target> target = row.make();
    // A null configuration: Initialize still runs InitializeTarget and marks the target
    // initialised.
    target->Initialize(nullptr);
    ContinuationCounter counter(6);
    WriteSix(*target, counter);
    ExpectSixCompletedOnce(counter, row.error, row.ending);

    // Closed: nothing is written, and every event still completes, without an error.
    target->Close();
    // After Close every write must complete with no error and write nothing, also for the rows
    // whose writes would fail.
    ContinuationCounter afterClose(6);
    WriteSix(*target, afterClose);
    ExpectSixCompletedOnce(afterClose, "", std::string(row.ending) + ", then closed");
  }
  Platform::Console::SetOut(previous);
}

// ---- Endings through the wrappers, around the targets above ----

using Option = std::pair<std::string, std::string>;

// A wrapper made by its registered name with options set from text, as a configuration makes it.
std::shared_ptr<WrapperTargetBase> Wrap(std::string_view name, std::shared_ptr<Target> wrapped,
                                        const std::vector<Option>& options) {
  // The wrapper is created by its registered name from the default factory, the way a
  // configuration creates it.
  auto& items = Inkwell::Config::ConfigurationItemFactory::Default();
  auto wrapper = Inkwell::Config::FactoryExtensions::CreateInstanceAs<WrapperTargetBase>(items.TargetFactory(), name);
  for (const auto& [option, text] : options) {
    // Each option is found by name and set from its text, so values such as "1" or "Discard" pass
    // through the same string conversion a configuration file uses.
    const Platform::PropertyDescriptor* property = Inkwell::Config::PropertyHelper::TryGetPropertyInfo(items, *wrapper, option);
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*wrapper, *property, text, items);
  }
  wrapper->SetWrappedTarget(std::move(wrapped));
  return wrapper;
}

// Initialises the inner target here; the wrapper around it is initialised separately by the
// ending.
std::shared_ptr<Target> Initialized(std::shared_ptr<Target> target) {
  target->Initialize(nullptr);
  return target;
}

// Each row builds its chain on the manual timers and pool, writes six events, and ends them its way.
struct Ending {
  // Each ending gets the counter and the manual timer factory and thread pool installed for its
  // run, so it decides when time advances and queued work runs.
  const char* name;
  std::function<void(ContinuationCounter&, ManualTimerFactory&, ManualThreadPool&)> run;
  const char* error;  // "" for none; otherwise the start of every event's error
};

std::vector<Ending> Endings() {
  // The shared script: initialise, write six, advance the manual timers by 100, run all pooled
  // work, then close, which must complete whatever is still pending.
  const auto writeAndClose = [](std::shared_ptr<Target> entry) {
    return [entry](ContinuationCounter& counter, ManualTimerFactory& timers, ManualThreadPool& pool) {
      entry->Initialize(nullptr);
      WriteSix(*entry, counter);
      timers.Advance(100);
      pool.RunAll();
      entry->Close();
    };
  };
  return {
      {"filtered",
       [=](auto&... seams) {
         // Six Info events against a Warn condition: none pass the filter, and each must still
         // complete without an error.
         writeAndClose(Wrap("FilteringWrapper", Initialized(std::make_shared<NullTarget>()),
                            {{"Condition", "level >= LogLevel.Warn"}}))(seams...);
       },
       ""},
      {"limited",
       [=](auto&... seams) {
         // With MessageLimit 1 the other writes are held back, and each must still complete
         // without an error.
         writeAndClose(Wrap("LimitingWrapper", Initialized(std::make_shared<DebugTarget>()), {{"MessageLimit", "1"}}))(
             seams...);
       },
       ""},
      {"dropped on overflow",
       [=](auto&... seams) {
         // A queue limit of 1 with Discard drops events when the queue is full; dropped events
         // must still complete without an error.
         writeAndClose(Wrap("AsyncWrapper", Initialized(std::make_shared<MemoryTarget>()),
                            {{"QueueLimit", "1"}, {"OverflowAction", "Discard"}}))(seams...);
       },
       ""},
      {"dropped by a full buffer",
       [=](auto&... seams) {
         // A buffer of one with Discard, in front of a round-robin group of two succeeding probes.
         writeAndClose(Wrap("BufferingWrapper", Initialized(Group2<RoundRobinGroupTarget>(false, false)),
                            {{"BufferSize", "1"}, {"OverflowAction", "Discard"}}))(seams...);
       },
       ""},
      {"cleared at close",
       [](ContinuationCounter& counter, ManualTimerFactory&, ManualThreadPool&) {
         // Block overflow and a 50 between batches, with no timer advance, so Close finds all six
         // queued and must complete them without an error.
         const auto entry = Wrap("AsyncWrapper", Initialized(Group2<SplitGroupTarget>(false, false)),
                                 {{"OverflowAction", "Block"}, {"TimeToSleepBetweenBatches", "50"}});
         entry->Initialize(nullptr);
         WriteSix(*entry, counter);  // no timer run: close finds them queued
         entry->Close();
       },
       ""},
      {"failed after retries",
       [=](auto&... seams) {
         // Both fallback members fail, so two retries without delay still end each event with the
         // probe failure.
         writeAndClose(Wrap("RetryingWrapper", Initialized(Group2<FallbackGroupTarget>(true, true)),
                            {{"RetryCount", "2"}, {"RetryDelayMilliseconds", "0"}}))(seams...);
       },
       "Probe write failure"},
      {"left at close after a lock time-out",
       [](ContinuationCounter& counter, ManualTimerFactory& timers, ManualThreadPool&) {
         // The latch keeps "blocked" inside its Write until it is counted down.
         const auto blocked = Probe("blocked", false);
         const auto release = std::make_shared<std::latch>(1);
         blocked->BlockIn(ProbeTarget::Operation::Write, release);
         auto fallback = std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{blocked, Probe("spare", false)});
         fallback->Initialize(nullptr);
         auto async = std::make_shared<AsyncTargetWrapper>(fallback);
         // All three lock timeouts of the async wrapper are set to 20 ms, so Close gives up
         // quickly instead of waiting on the blocked write.
         async->SetLockTimeouts(std::chrono::milliseconds(20), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
         async->Initialize(nullptr);
         // A timer run on another thread holds the wrapper's write lock, blocked inside the group.
         async->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "Once", "first"), nullptr));
         std::thread writer([&timers] { timers.Advance(1); });
         // Waits until the first write is blocked, so the six writes below find the wrapper's
         // write lock held.
         blocked->WaitUntilBlocked();
         WriteSix(*async, counter);
         // Close cannot take the lock in time and must still complete the six events, with the
         // lock-timeout error expected below.
         async->Close();
         // Released only after Close, so the timer thread can finish its blocked write and join
         // returns.
         release->count_down();
         writer.join();
       },
       "Target AsyncWrapper_FallbackGroup[ProbeTarget(Name=blocked), ProbeTarget(Name=spare)] failed to flush after "
       "lock timeout."},
  };
}

TEST(TargetCompletionTest, EveryEventEndsOnceThroughTheWrappersAroundTheseTargets) {
  for (const Ending& ending : Endings()) {
    // A new timer factory and pool for each ending, installed by the scoped objects for that
    // ending's run only.
    auto timers = std::make_shared<ManualTimerFactory>();
    auto pool = std::make_shared<ManualThreadPool>();
    ScopedTimerFactory installedTimers(timers);
    ScopedThreadPool installedPool(pool);
    ContinuationCounter counter(6);
    ending.run(counter, *timers, *pool);
    ExpectSixCompletedOnce(counter, ending.error, ending.name);
  }
}

}  // namespace
}  // namespace TestSupport
