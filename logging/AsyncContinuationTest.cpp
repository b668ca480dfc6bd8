/*
 * Tests the AsyncContinuation handle through its public surface: a call passes the given failure
 * or null through, an empty handle does nothing, equality and hashing follow the shared callback
 * rather than the callable, and SingleCall lets only one call through, releases its callback after
 * that call and is not wrapped twice. A failure thrown by the callback reaches the caller, and
 * with a single-call wrapper the throwing call still uses up its one call.
 */
#include "logging/AsyncContinuation.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace {

using Inkwell::AsyncContinuation;

TEST(AsyncContinuation, CallsItsCallbackWithTheFailure) {
  std::vector<std::exception_ptr> calls;
  AsyncContinuation continuation([&](const std::exception_ptr& error) { calls.push_back(error); });
  const std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("disk full"));
  continuation(failure);
  continuation();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], failure);
  EXPECT_EQ(calls[1], nullptr);

  // An empty continuation is "none": calling it does nothing.
  AsyncContinuation none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == nullptr);
  EXPECT_NO_THROW(none(failure));
  EXPECT_FALSE(none.IsSingleCall());
}

TEST(AsyncContinuation, CopiesShareIdentityForEqualityAndHashing) {
  auto callback = [](const std::exception_ptr&) {};
  const AsyncContinuation first(callback);
  const AsyncContinuation copy = first;
  const AsyncContinuation second(callback);  // the same callable, made again: another continuation
  EXPECT_TRUE(first == copy);
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(AsyncContinuation() == AsyncContinuation(nullptr));
  EXPECT_FALSE(first == AsyncContinuation());
  EXPECT_EQ(std::hash<AsyncContinuation>()(first), std::hash<AsyncContinuation>()(copy));

  // Four handles but three elements: first and copy share one callback, so they hash and compare
  // equal, while second and the empty handle are each distinct.
  std::unordered_set<AsyncContinuation> set{first, copy, second, AsyncContinuation()};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(copy));
}

TEST(AsyncContinuation, SingleCallPassesOnlyTheFirstCallAndIsNotWrappedTwice) {
  int calls = 0;
  std::exception_ptr received;
  auto state = std::make_shared<int>(0);
  std::weak_ptr<int> watch = state;
  // The lambda holds its own copy of state, so once the local is reset the weak pointer expires
  // only when this lambda is destroyed.
  AsyncContinuation inner([&, state](const std::exception_ptr& error) {
    ++calls;
    received = error;
  });
  state.reset();
  AsyncContinuation once = AsyncContinuation::SingleCall(inner);
  // Dropping inner leaves the wrapper as the callback's only holder, which lets the expiry check
  // below observe its release.
  inner = nullptr;
  EXPECT_TRUE(once.IsSingleCall());
  EXPECT_FALSE(AsyncContinuation([](const std::exception_ptr&) {}).IsSingleCall());
  EXPECT_TRUE(AsyncContinuation::SingleCall(once) == once);

  const std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("first"));
  once(failure);
  EXPECT_TRUE(watch.expired());  // the wrapped callback is released by the call that ran it
  once(nullptr);
  // SingleCall returns the used wrapper itself, so this third call is dropped too and calls stays
  // 1.
  AsyncContinuation::SingleCall(once)(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(received, failure);

  // Over no continuation: a wrapper that does nothing.
  AsyncContinuation overNothing = AsyncContinuation::SingleCall(AsyncContinuation());
  EXPECT_TRUE(overNothing);
  EXPECT_TRUE(overNothing.IsSingleCall());
  EXPECT_NO_THROW(overNothing(nullptr));
}

TEST(AsyncContinuation, AFailureOfTheCallbackReachesTheCaller) {
  AsyncContinuation throwing([](const std::exception_ptr&) { throw std::logic_error("handler failed"); });
  EXPECT_THROW(throwing(nullptr), std::logic_error);
  AsyncContinuation once = AsyncContinuation::SingleCall(throwing);
  EXPECT_THROW(once(nullptr), std::logic_error);
  EXPECT_NO_THROW(once(nullptr));  // it ran once already
}

}  // namespace
