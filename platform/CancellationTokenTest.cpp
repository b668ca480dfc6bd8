/*
 * Checks tokens and registrations on one thread: the None token, a flag shared by copies, repeated
 * Cancel, the order of callbacks, disposal before and during Cancel, and callbacks that throw.
 */
#include "platform/CancellationToken.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace {

TEST(CancellationToken, NoneNeverCancelsAndSourceTokensShareTheFlag) {
  Platform::CancellationToken none = Platform::CancellationToken::None();
  EXPECT_FALSE(none.CanBeCanceled());
  // None has no state, so it cannot be canceled and never throws.
  EXPECT_NO_THROW(none.ThrowIfCancellationRequested());

  Platform::CancellationTokenSource source;
  Platform::CancellationToken token = source.Token();
  Platform::CancellationToken copy = token;
  EXPECT_TRUE(token.CanBeCanceled());
  EXPECT_FALSE(copy.IsCancellationRequested());
  source.Cancel();
  // The second Cancel does nothing, so each callback still runs once.
  source.Cancel();
  EXPECT_TRUE(copy.IsCancellationRequested());
  // A token taken after Cancel shares the same state and sees the flag.
  EXPECT_TRUE(source.Token().IsCancellationRequested());
  try {
    token.ThrowIfCancellationRequested();
    FAIL() << "no exception";
  } catch (const Platform::OperationCanceledException& e) {
    EXPECT_EQ(e.Message(), "The operation was canceled.");
    EXPECT_EQ(e.TypeName(), "System.OperationCanceledException");
  }
}

TEST(CancellationToken, RegisteredCallbacksRunOnceAtCancelMostRecentFirst) {
  Platform::CancellationTokenSource source;
  std::vector<std::string> calls;
  auto a = source.Token().Register([&] { calls.push_back("a"); });
  auto b = source.Token().Register([&] { calls.push_back("b"); });
  auto removed = source.Token().Register([&] { calls.push_back("removed"); });
  removed.Dispose();
  source.Cancel();
  source.Cancel();
  // b was registered after a, so it runs first; the disposed callback never runs.
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));
  // Registering on a canceled token runs the callback at once; on None() never.
  auto late = source.Token().Register([&] { calls.push_back("late"); });
  // None has no state, so this callback is dropped and never runs.
  auto never = Platform::CancellationToken::None().Register([&] { calls.push_back("never"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "late"}));
}

TEST(CancellationToken, ARegistrationDisposesItselfWhenDestroyed) {
  Platform::CancellationTokenSource source;
  int calls = 0;
  { auto scoped = source.Token().Register([&] { ++calls; }); }
  source.Cancel();
  // The registration was destroyed before Cancel, which removed its callback.
  EXPECT_EQ(calls, 0);
}

TEST(CancellationToken, CallbacksMayRegisterAndDisposeAndAllRunWhenOneFails) {
  Platform::CancellationTokenSource source;
  std::vector<std::string> calls;
  Platform::CancellationTokenRegistration self;
  auto other = source.Token().Register([&] { calls.push_back("other"); });
  self = source.Token().Register([&] {
    calls.push_back("self");
    self.Dispose();  // from inside its own callback: no wait
    auto inner = source.Token().Register([&] { calls.push_back("inner"); });  // runs at once
  });
  auto failing = source.Token().Register([] { throw std::runtime_error("callback failed"); });
  // Cancel runs failing first as the newest, then self, whose inner callback runs at once because
  // the flag is already set, then other, and only afterwards raises the runtime_error.
  EXPECT_THROW(source.Cancel(), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "inner", "other"}));
}

}  // namespace
