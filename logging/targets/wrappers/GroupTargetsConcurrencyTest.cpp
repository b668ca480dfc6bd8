#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"
#include "platform/Exception.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using namespace Inkwell::Targets::Wrappers;

// Per event: how often its continuation ran, and whether with an error.
struct EventCounts {
  explicit EventCounts(std::size_t size) : calls(size), failures(size) {}
  std::vector<std::atomic<int>> calls;
  std::vector<std::atomic<int>> failures;
  AsyncContinuation For(std::size_t index) {
    return AsyncContinuation([this, index](const std::exception_ptr& error) {
      calls[index].fetch_add(1);
      if (error) failures[index].fetch_add(1);
    });
  }
};

std::shared_ptr<ProbeTarget> Probe(const char* name, bool failing) {
  auto probe = std::make_shared<ProbeTarget>(name);
  probe->Initialize(nullptr);
  probe->SetFailWrite(failing);
  return probe;
}

// Three fallback groups over the same members in ring order (A B C, B C A, C A B). Each failure is
// completed under the failing member's lock and passes the event on to the next member; two threads
// walk the ring in opposite directions, so a continuation run before that lock is released would
// nest A's lock around B's on one thread and B's around A's on the other.
TEST(GroupTargetsConcurrencyTest, FallbackRingWithFailingMembersFromTwoThreadsCompletesEveryEventOnce) {
  Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kPerThread = 1500;
  const auto a = Probe("A", true);
  const auto b = Probe("B", true);
  const auto c = Probe("C", false);
  const std::vector<std::shared_ptr<FallbackGroupTarget>> ring = {
      std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{a, b, c}),
      std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{b, c, a}),
      std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{c, a, b})};
  for (const auto& group : ring) group->Initialize(nullptr);

  EventCounts counts(2 * kPerThread);
  RunThreads(2, [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::size_t index = static_cast<std::size_t>(thread * kPerThread + i);
      const auto& group = ring[static_cast<std::size_t>(thread == 0 ? i % 3 : 2 - i % 3)];
      if (i % 200 == 100) {
        // Members start failing and recovering while events flow, so the current indexes move.
        c->SetFailWrite(i % 400 == 100);
        a->SetFailWrite(i % 400 != 100);
      }
      group->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "Ring", "e"), counts.For(index)));
    }
  });
  for (std::size_t index = 0; index < counts.calls.size(); ++index) {
    ASSERT_EQ(counts.calls[index].load(), 1) << "event " << index;
  }
}

TEST(GroupTargetsConcurrencyTest, RoundRobinWrapsPastTwoToTheThirtyTwoUnderConcurrentWriters) {
  Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  constexpr uint32_t kStart = UINT32_MAX - 5000;
  std::vector<std::shared_ptr<ProbeTarget>> probes = {Probe("a", false), Probe("b", false), Probe("c", false)};
  auto group = std::make_shared<RoundRobinGroupTarget>(CompoundTargetBase::TargetList(probes.begin(), probes.end()));
  group->Initialize(nullptr);
  group->SetTurnCounterForTesting(kStart);

  EventCounts counts(kThreads * kPerThread);
  RunThreads(kThreads, [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::size_t index = static_cast<std::size_t>(thread * kPerThread + i);
      group->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "Turns", "e"), counts.For(index)));
    }
  });

  // Every turn value is taken once, whatever the interleaving, so the share of each member is known.
  std::vector<std::size_t> expected(probes.size());
  uint32_t turn = kStart;
  for (int i = 0; i < kThreads * kPerThread; ++i) ++expected[++turn % probes.size()];
  for (std::size_t member = 0; member < probes.size(); ++member) {
    EXPECT_EQ(probes[member]->Events().size(), expected[member]) << member;
  }
  EXPECT_EQ(group->TurnCounter(), turn);
  for (std::size_t index = 0; index < counts.calls.size(); ++index) {
    ASSERT_EQ(counts.calls[index].load(), 1) << "event " << index;
    ASSERT_EQ(counts.failures[index].load(), 0) << "event " << index;
  }
}

}  // namespace
}  // namespace TestSupport
