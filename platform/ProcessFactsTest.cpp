// Facts about the process, its threads and its user; the process-exit notification.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/DateTime.h"
#include "platform/Environment.h"
#include "platform/ProcessExit.h"
#include "platform/ProcessFigures.h"
#include "platform/Thread.h"
#include "testing/FakeEnvironment.h"
#include "testing/FixedTickCount.h"

namespace {

using Platform::Environment::TickCount;

// The death test runs the body in a child; std::exit runs the atexit handler that ProcessExit()
// registered, and the anchored pattern requires both lines exactly once, in subscription order.
TEST(ProcessExit, HandlersRunOnceInOrderAtNormalExit) {
  // The threadsafe style re-executes the test binary for the child instead of forking the current
  // state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        (void)Platform::ProcessExit().Add([] { std::fputs("first handler\n", stderr); });
        (void)Platform::ProcessExit().Add([] { std::fputs("second handler\n", stderr); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^first handler\nsecond handler\n$");
}

// A fresh copy is needed because ids are handed out once per process: although the other thread
// asks first and gets 2, the main thread gets 1.
TEST(ThreadFacts, TheMainThreadIsOneWhenAnotherThreadAskedFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh copy of the test program, where no thread has asked yet.
  EXPECT_EXIT(
      {
        int32_t other = 0;
        std::thread([&] { other = Platform::Thread::CurrentManagedThreadId(); }).join();
        const int32_t main = Platform::Thread::CurrentManagedThreadId();
        std::fprintf(stderr, "%d %d\n", other, main);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^2 1\n$");
}

TEST(ThreadFacts, NamesBelongToTheirThread) {
  Platform::Thread::SetCurrentName("worker one");
  std::string other = "unset";
  std::thread([&] { other = Platform::Thread::CurrentName(); }).join();
  EXPECT_EQ(Platform::Thread::CurrentName(), "worker one");
  // A new thread starts with an empty name; the name set above belongs only to the main thread.
  EXPECT_EQ(other, "");
  // Resets the name so later tests on this thread do not see it.
  Platform::Thread::SetCurrentName("");
}

TEST(UserFacts, UserNameComesFromThePasswordDatabaseElseUser) {
  // A non-empty password-database name wins, an empty or missing one falls back to the USER
  // variable, and with neither the result is empty.
  struct Case {
    std::optional<std::string> passwordName;
    std::optional<std::string> userVariable;
    std::string expected;
  } cases[] = {
      {"ada", "someone-else", "ada"},
      {std::nullopt, "grace", "grace"},
      {"", "grace", "grace"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<TestSupport::FakeEnvironment>();
    fake->SetPasswordUserName(c.passwordName).SetHostName("build7.example.org");
    if (c.userVariable) fake->SetVariable("USER", *c.userVariable);
    TestSupport::ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(Platform::Environment::UserName(), c.expected);
    // The domain is the host name up to its first dot: "build7.example.org" gives "build7".
    EXPECT_EQ(Platform::Environment::UserDomainName(), "build7");
  }
}

TEST(UserFacts, TheSystemKnowsTheCurrentUser) {
  EXPECT_FALSE(Platform::Environment::UserName().empty());
}

TEST(TickCount, WrapsAtThirtyTwoBits) {
  // TickCount is the low 32 bits of TickCount64 read as signed: 0x7FFFFFFF is the largest int32,
  // one more wraps to the smallest, and 0xFFFFFFFF reads as -1.
  TestSupport::FixedTickCount ticks(0x7FFFFFFF);
  EXPECT_EQ(TickCount(), 2147483647);
  ticks.Advance(1);
  EXPECT_EQ(TickCount(), -2147483647 - 1);
  ticks.Set(0xFFFFFFFFll);
  EXPECT_EQ(TickCount(), -1);
  const int32_t before = TickCount();
  ticks.Advance(5);
  EXPECT_EQ(TickCount(), 4);
  // Subtracting as unsigned gives 5 across the wrap from -1 to 4.
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(TickCount()) - static_cast<uint32_t>(before)), 5);
  EXPECT_EQ(Platform::Environment::TickCount64(), 0x100000004ll);
}

TEST(TickCount, TheSystemSourceMovesForward) {
  const int64_t first = Platform::Environment::TickCount64();
  EXPECT_GE(Platform::Environment::TickCount64(), first);
}

TEST(ProcessFigures, DescribeTheRunningProcess) {
  const Platform::ProcessFigures figures = Platform::ProcessFigures::Current();
  ASSERT_TRUE(figures.startTime.has_value());
  EXPECT_EQ(figures.startTime->Kind(), Platform::DateTimeKind::Local);
  EXPECT_LE(*figures.startTime, Platform::DateTime::Now());
  EXPECT_GT(*figures.startTime, Platform::DateTime::Now().AddDays(-30));
  ASSERT_TRUE(figures.workingSet.has_value());
  EXPECT_GT(*figures.workingSet, 0);
  ASSERT_TRUE(figures.peakWorkingSet.has_value());
  EXPECT_GE(*figures.peakWorkingSet, *figures.workingSet);
  EXPECT_GT(figures.virtualMemorySize.value_or(0), 0);
  ASSERT_TRUE(figures.totalProcessorTime.has_value());
  // Total processor time is exactly user plus privileged time, in ticks.
  EXPECT_EQ(figures.totalProcessorTime->Ticks(),
            figures.userProcessorTime->Ticks() + figures.privilegedProcessorTime->Ticks());
  EXPECT_GE(figures.handleCount.value_or(-1), 3);  // at least the standard streams
  EXPECT_TRUE(figures.sessionId.has_value());
}

}  // namespace
