/*
 * Unit tests for the four group targets, each built over ProbeTarget members that record what they
 * receive and can be set to fail writes or flushes. Each test builds initialised probes and a
 * group with the helpers below, writes single events or batches whose continuations append to a
 * Completions, then compares what each probe received, rendered as one string by Received, and
 * checks how often and with which error each event completed. The cases cover the text form,
 * creation by registered name, groups without members, Split's combined completion, Fallback's
 * index movement and batching, RoundRobin's turn order across the counter's wrap, Randomize
 * repeatability and Flush run through a manually driven thread pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "logging/targets/wrappers/RandomizeGroupTarget.h"
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"
#include "logging/targets/wrappers/SplitGroupTarget.h"
#include "platform/Exception.h"
#include "testing/DeterministicRandom.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ManualThreadPool.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;
using namespace Inkwell::Targets::Wrappers;

using Probes = std::vector<std::shared_ptr<ProbeTarget>>;

// Every completion of one event: the errors it was called with, in order.
struct Completions {
  // One entry per call, so an event completed twice shows up as a second entry and fails the size
  // check in OnlyMessage.
  std::vector<std::exception_ptr> calls;
  // Captures this, so the Completions must outlive every write that may still complete it; each
  // test keeps it on its stack until its assertions are done.
  AsyncContinuation Continuation() {
    return AsyncContinuation([this](const std::exception_ptr& error) { calls.push_back(error); });
  }
  // Expects exactly one completion and returns "" both when there was none and when it came with a
  // null error, so an "" result only means "completed without error" together with the size check.
  std::string OnlyMessage() const {
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() || !calls[0] ? std::string() : Platform::ExceptionMessage(calls[0]);
  }
};

// Each probe is initialised with no configuration (nullptr) before any group receives it.
Probes MakeProbes(std::initializer_list<const char*> names) {
  Probes probes;
  for (const char* name : names) {
    probes.push_back(std::make_shared<ProbeTarget>(name));
    probes.back()->Initialize(nullptr);
  }
  return probes;
}

// Copies the probes into the group's TargetList and initialises the group; an empty Probes gives a
// group without members.
template <typename Group>
std::shared_ptr<Group> MakeGroup(const Probes& probes) {
  auto group = std::make_shared<Group>(CompoundTargetBase::TargetList(probes.begin(), probes.end()));
  group->Initialize(nullptr);
  return group;
}

std::shared_ptr<Inkwell::LogEventInfo> Event(const std::string& message) {
  return LogEvents::MakeEvent(LogLevel::Info, "Quillon.Groups", message);
}

// The messages each probe received, "-" separated per probe.
std::string Received(const Probes& probes) {
  // A separator is only added once text is non-empty, so members that received nothing before the
  // first one that did leave no trace. Example: A got "1", B got "1" and "2", C nothing gives "1;
  // | 1;2; | ".
  std::string text;
  for (const auto& probe : probes) {
    if (!text.empty()) text += " | ";
    for (const auto& event : probe->Events()) text += event->Message() + ";";
  }
  return text;
}

// An unnamed group shows its type name and brackets its members' text forms, nested groups
// included; once named, only the name shows, and with no members just the type name. AddTarget
// after construction changes the text at once.
TEST(GroupTargetsTest, TextFormBracketsTheMembersOfAnUnnamedGroup) {
  const Probes probes = MakeProbes({"a", "b"});
  auto split = MakeGroup<SplitGroupTarget>(probes);
  EXPECT_EQ(split->ToString(), "SplitGroup[ProbeTarget(Name=a), ProbeTarget(Name=b)]");

  auto nested = std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{split, probes[0]});
  EXPECT_EQ(nested->ToString(), "FallbackGroup[SplitGroup[ProbeTarget(Name=a), ProbeTarget(Name=b)], ProbeTarget(Name=a)]");

  split->SetName("all");
  EXPECT_EQ(split->ToString(), "SplitGroup(Name=all)");
  EXPECT_EQ(RoundRobinGroupTarget().ToString(), "RoundRobinGroup");

  RandomizeGroupTarget growing;
  EXPECT_EQ(growing.ToString(), "RandomizeGroup");
  growing.AddTarget(probes[1]);
  EXPECT_EQ(growing.ToString(), "RandomizeGroup[ProbeTarget(Name=b)]");
}

// Each alias must yield a CompoundTargetBase whose text is the bare alias, since it is unnamed and
// has no members.
TEST(GroupTargetsTest, RegisteredNamesCreateTheGroups) {
  auto& registry = Inkwell::Config::ConfigurationItemFactory::Default();
  for (const char* alias : {"SplitGroup", "FallbackGroup", "RandomizeGroup", "RoundRobinGroup"}) {
    const auto target = Inkwell::Config::FactoryExtensions::CreateInstanceAs<Target>(registry.TargetFactory(), alias);
    ASSERT_NE(std::dynamic_pointer_cast<CompoundTargetBase>(target), nullptr) << alias;
    EXPECT_EQ(target->ToString(), alias);
  }
}

// For every group kind, an empty group completes a single write and each event of a batch exactly
// once, each with a null error.
TEST(GroupTargetsTest, GroupsWithoutMembersCompleteEveryEventAtOnce) {
  const std::vector<std::shared_ptr<CompoundTargetBase>> groups = {
      MakeGroup<SplitGroupTarget>({}), MakeGroup<FallbackGroupTarget>({}), MakeGroup<RandomizeGroupTarget>({}),
      MakeGroup<RoundRobinGroupTarget>({})};
  for (const auto& group : groups) {
    Completions one, first, second;
    group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("x"), one.Continuation()));
    std::vector<AsyncLogEventInfo> batch{{Event("y"), first.Continuation()}, {Event("z"), second.Continuation()}};
    group->WriteAsyncLogEvents(batch);
    for (const Completions* completions : {&one, &first, &second}) {
      ASSERT_EQ(completions->calls.size(), 1u) << group->ToString();
      EXPECT_EQ(completions->calls[0], nullptr) << group->ToString();
    }
  }
}

// Each member gets the event exactly once and the event completes once. A single failure passes
// through with its own message, two failures are combined into one error whose message begins with
// "Got multiple exceptions:", and no failure gives no error.
TEST(GroupTargetsTest, SplitCompletesOnceAfterAllMembersWithTheirErrors) {
  struct Case {
    std::vector<bool> failing;
    const char* expectedMessage;  // "" for no error
  };
  const Case cases[] = {
      {{false, false}, ""},
      {{true, false}, "Probe write failure"},
      {{false, true}, "Probe write failure"},
      {{true, true, false}, "Got multiple exceptions:"},
      {{true}, "Probe write failure"},
  };
  for (const Case& c : cases) {
    Probes probes;
    for (bool fail : c.failing) {
      probes.push_back(std::make_shared<ProbeTarget>("m" + std::to_string(probes.size())));
      probes.back()->Initialize(nullptr);
      probes.back()->SetFailWrite(fail);
    }
    auto group = MakeGroup<SplitGroupTarget>(probes);
    Completions completions;
    group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("e"), completions.Continuation()));
    for (const auto& probe : probes) EXPECT_EQ(probe->Events().size(), 1u);
    const std::string message = completions.OnlyMessage();
    if (std::string(c.expectedMessage).empty()) {
      EXPECT_TRUE(message.empty()) << message;
    } else {
      // rfind with position 0 only matches at the start, so this is a prefix test on the message.
      EXPECT_EQ(message.rfind(c.expectedMessage, 0), 0u) << message;
    }
  }
}

// The failing middle member does not stop the others: all three get both events in order, and each
// event's single completion carries that member's failure.
TEST(GroupTargetsTest, SplitSendsABatchToEveryMember) {
  const Probes probes = MakeProbes({"a", "b", "c"});
  probes[1]->SetFailWrite(true);
  auto group = MakeGroup<SplitGroupTarget>(probes);
  Completions first, second;
  std::vector<AsyncLogEventInfo> batch{{Event("1"), first.Continuation()}, {Event("2"), second.Continuation()}};
  group->WriteAsyncLogEvents(batch);
  EXPECT_EQ(Received(probes), "1;2; | 1;2; | 1;2;");
  EXPECT_EQ(first.OnlyMessage(), "Probe write failure");
  EXPECT_EQ(second.OnlyMessage(), "Probe write failure");
}

// A fails on "1", which then goes to B and succeeds, so the event completes without error and the
// warning names both members. CurrentTarget stays at 1, so "2" goes straight to B and A sees only
// "1".
TEST(GroupTargetsTest, FallbackMovesToTheNextMemberAndStaysThere) {
  InternalLogCapture log(LogLevel::Warn);
  const Probes probes = MakeProbes({"A", "B", "C"});
  probes[0]->SetFailWrite(true);
  auto group = MakeGroup<FallbackGroupTarget>(probes);

  Completions first, second;
  group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("1"), first.Continuation()));
  EXPECT_EQ(first.OnlyMessage(), "");
  EXPECT_TRUE(log.Contains(
      "Warn FallbackGroup[ProbeTarget(Name=A), ProbeTarget(Name=B), ProbeTarget(Name=C)]: Target 'ProbeTarget(Name=A)' "
      "failed. Fallback to next: `ProbeTarget(Name=B)`"))
      << log.Text();
  EXPECT_EQ(group->CurrentTarget(), 1);

  group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("2"), second.Continuation()));
  EXPECT_EQ(Received(probes), "1; | 1;2; | ");
  EXPECT_EQ(second.OnlyMessage(), "");
}

// Each member is tried once in order; C's error, the last one, reaches the continuation, and the
// index moves past the end and back to 0.
TEST(GroupTargetsTest, FallbackWhenEveryMemberFailsReportsTheLastErrorAndWrapsTheIndex) {
  InternalLogCapture log(LogLevel::Warn);
  const Probes probes = MakeProbes({"A", "B", "C"});
  for (const auto& probe : probes) probe->SetFailWrite(true);
  auto group = MakeGroup<FallbackGroupTarget>(probes);

  Completions completions;
  group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("1"), completions.Continuation()));
  EXPECT_EQ(completions.OnlyMessage(), "Probe write failure");
  EXPECT_EQ(Received(probes), "1; | 1; | 1;");
  EXPECT_EQ(group->CurrentTarget(), 0);
  EXPECT_TRUE(log.Contains("Target 'ProbeTarget(Name=C)' failed. Fallback not possible")) << log.Text();
}

// With ReturnToFirstOnSuccess, B's success on "1" sets the index back to 0, so once A recovers,
// "2" goes to A and B sees only "1".
TEST(GroupTargetsTest, FallbackReturnsToTheFirstMemberAfterASuccessWhenAsked) {
  InternalLogCapture log(LogLevel::Debug);
  const Probes probes = MakeProbes({"A", "B"});
  auto group = MakeGroup<FallbackGroupTarget>(probes);
  group->SetReturnToFirstOnSuccess(true);

  probes[0]->SetFailWrite(true);
  Completions first, second;
  group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("1"), first.Continuation()));
  EXPECT_EQ(group->CurrentTarget(), 0);
  EXPECT_TRUE(log.Contains("Target 'ProbeTarget(Name=B)' succeeded. Returning to the first one.")) << log.Text();

  probes[0]->SetFailWrite(false);
  group->WriteAsyncLogEvent(AsyncLogEventInfo(Event("2"), second.Continuation()));
  EXPECT_EQ(Received(probes), "1;2; | 1;");
  EXPECT_EQ(first.OnlyMessage(), "");
  EXPECT_EQ(second.OnlyMessage(), "");
}

// Runs both settings with fresh probes and a fresh group each time, since the failed write moves
// the group's index.
TEST(GroupTargetsTest, FallbackBatchGoesWholeToTheCurrentMemberUnlessBatchWriteIsOff) {
  for (const bool batchWrite : {true, false}) {
    const Probes probes = MakeProbes({"A", "B"});
    probes[0]->SetFailWrite(true);
    auto group = MakeGroup<FallbackGroupTarget>(probes);
    group->SetEnableBatchWrite(batchWrite);
    Completions first, second, third;
    std::vector<AsyncLogEventInfo> batch{
        {Event("1"), first.Continuation()}, {Event("2"), second.Continuation()}, {Event("3"), third.Continuation()}};
    group->WriteAsyncLogEvents(batch);
    // With the whole batch at A, all three fail there first; event by event, only the first does.
    EXPECT_EQ(Received(probes), batchWrite ? "1;2;3; | 1;2;3;" : "1; | 1;2;3;") << batchWrite;
    for (const Completions* completions : {&first, &second, &third}) EXPECT_EQ(completions->OnlyMessage(), "");
  }
}

// Each event takes the counter's next value modulo the member count. With start 2147483646 and
// four members, "1" takes 2^31-1 mod 4 = 3 (d), "2" takes 2^31 mod 4 = 0 (a), and "5" takes 2^31+3
// mod 4 = 3 (d) again.
TEST(GroupTargetsTest, RoundRobinTakesTurnsAlsoWhenTheCounterWraps) {
  struct Case {
    std::optional<uint32_t> start;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "1;4; | 2;5; | 3;"},
      {2147483646u, "2; | 3; | 4; | 1;5;"},  // turns 2^31 - 1, 2^31, ...: past the largest int32
      {4294967293u, "3; | 4; | 1;5; | 2;"},  // turns 2^32 - 2, 2^32 - 1, 0, 1, 2
  };
  for (const Case& c : cases) {
    const Probes probes = MakeProbes({"a", "b", "c", "d"});
    // The default-start case uses only three members; the wrap cases use all four.
    auto group = MakeGroup<RoundRobinGroupTarget>(Probes(probes.begin(), probes.begin() + (c.start ? 4 : 3)));
    if (c.start) group->SetTurnCounterForTesting(*c.start);
    for (const char* message : {"1", "2", "3", "4", "5"}) {
      // No continuation is passed; only the received messages are checked.
      group->WriteAsyncLogEvent(AsyncLogEventInfo(Event(message), nullptr));
    }
    const Probes used(probes.begin(), probes.begin() + (c.start ? 4 : 3));
    EXPECT_EQ(Received(used), c.expected);
  }
}

// Two runs under the same seed must spread the 60 events identically, and each member must get
// more than 5 of them.
TEST(GroupTargetsTest, RandomizeChoicesAreRepeatableUnderADeterministicSourceAndReachEveryMember) {
  const auto run = [] {
    // Created before the group, because the group draws its seed only once, in its constructor.
    DeterministicRandom random(42);
    const Probes probes = MakeProbes({"a", "b", "c"});
    auto group = MakeGroup<RandomizeGroupTarget>(probes);
    for (int i = 0; i < 60; ++i) group->WriteAsyncLogEvent(AsyncLogEventInfo(Event(std::to_string(i % 10)), nullptr));
    for (const auto& probe : probes) EXPECT_GT(probe->Events().size(), 5u);
    return Received(probes);
  };
  EXPECT_EQ(run(), run());
}

// Flush queues one work item per member on the installed ManualThreadPool, so nothing completes
// until RunAll runs all three. The two flush failures are then combined into one completion.
TEST(GroupTargetsTest, FlushRunsEveryMemberAsAWorkItemAndCompletesOnceWithTheirErrors) {
  auto pool = std::make_shared<ManualThreadPool>();
  ScopedThreadPool installed(pool);
  const Probes probes = MakeProbes({"a", "b", "c"});
  probes[0]->SetFailFlush(true);
  probes[2]->SetFailFlush(true);
  auto group = MakeGroup<SplitGroupTarget>(probes);

  Completions completions;
  group->Flush(completions.Continuation());
  // No completion before the pool has run the work items.
  EXPECT_TRUE(completions.calls.empty());
  EXPECT_EQ(pool->RunAll(), 3u);
  for (const auto& probe : probes) EXPECT_EQ(probe->FlushCount(), 1);
  EXPECT_EQ(completions.OnlyMessage().rfind("Got multiple exceptions:", 0), 0u);

  Completions empty;
  // A group without members completes its flush at once with no error and queues no work, so
  // Pending stays 0.
  MakeGroup<FallbackGroupTarget>({})->Flush(empty.Continuation());
  EXPECT_EQ(empty.OnlyMessage(), "");
  EXPECT_EQ(pool->Pending(), 0u);
}

}  // namespace
}  // namespace TestSupport
