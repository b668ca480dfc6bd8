/*
 * Tests Event on a single thread: call order and duplicate subscriptions, the snapshot rule when
 * handlers add or remove during a raise, connections outliving their event, scoped replacement and
 * release, a handler destroying its event, exception propagation, and Clear during a raise.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::Event;
using Platform::EventConnection;
using Platform::ScopedEventConnection;

TEST(Event, CallsHandlersInOrderAndCountsDuplicatesAsTwoSubscriptions) {
  Event<int> event;
  std::vector<std::string> calls;
  auto record = [&calls](int value) { calls.push_back("r" + std::to_string(value)); };
  EventConnection first = event.Add(record);
  EventConnection other = event.Add([&calls](int value) { calls.push_back("o" + std::to_string(value)); });
  // The same callable added again gets a new id, so it is a separate entry called twice per raise.
  EventConnection second = event.Add(record);
  event.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"r1", "o1", "r1"}));

  second.Disconnect();  // removes that one subscription only
  calls.clear();
  event.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"r2", "o2"}));
  EXPECT_TRUE(first.Connected());
  EXPECT_FALSE(second.Connected());
  EXPECT_EQ(event.HandlerCount(), 2u);
}

TEST(Event, RaiseWorksOnTheListAsItWasWhenItStarted) {
  Event<> event;
  std::vector<std::string> calls;
  EventConnection self, victim, added;
  self = event.Add([&] {
    calls.push_back("self");
    self.Disconnect();  // removes itself: not called again
  });
  EventConnection remover = event.Add([&] {
    calls.push_back("remover");
    victim.Disconnect();  // a later handler: still called by this raise
    if (!added.Connected()) added = event.Add([&] { calls.push_back("added"); });  // not by this one
  });
  victim = event.Add([&] { calls.push_back("victim"); });

  // The snapshot is [self, remover, victim]: self removes itself, and remover removes victim,
  // which this snapshot still calls. The handler remover adds comes after the snapshot was taken.
  event.Raise();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "remover", "victim"}));
  calls.clear();
  // The snapshot is now [remover, added]; victim is an empty connection, and added is connected,
  // so nothing more is added.
  event.Raise();
  EXPECT_EQ(calls, (std::vector<std::string>{"remover", "added"}));
}

TEST(Event, ConnectionOutlivingItsEventDisconnectsHarmlessly) {
  EventConnection plain;
  ScopedEventConnection scoped;
  {
    Event<const std::string&> event;
    plain = event.Add([](const std::string&) {});
    scoped = event.Add([](const std::string&) {});
    EXPECT_TRUE(plain.Connected());
  }
  EXPECT_FALSE(plain.Connected());
  // The weak reference no longer locks, so Connected is false and repeated Disconnect calls do
  // nothing.
  EXPECT_FALSE(scoped.Connected());
  plain.Disconnect();
  plain.Disconnect();
}  // `scoped` disconnects here, after its event is gone

TEST(Event, ScopedConnectionDisconnectsWhenDestroyedOrReplaced) {
  Event<int> event;
  int sum = 0;
  {
    ScopedEventConnection a = event.Add([&](int v) { sum += v; });
    ScopedEventConnection b = event.Add([&](int v) { sum += 10 * v; });
    // Move assignment disconnects the 10x handler first, so Raise(1) gives 1 + 100 = 101.
    b = event.Add([&](int v) { sum += 100 * v; });  // the 10x handler goes
    event.Raise(1);
    EXPECT_EQ(sum, 101);
    EventConnection kept = a.Release();  // survives the scope
    (void)kept;
  }
  sum = 0;
  // b removed the 100x handler at scope end, but kept, a plain connection, left the 1x handler
  // registered.
  event.Raise(1);
  EXPECT_EQ(sum, 1);
}

TEST(Event, HandlerMayDestroyTheEventItIsRaisedFrom) {
  auto event = std::make_unique<Event<>>();
  int later = 0;
  (void)event->Add([&event] { event.reset(); });
  (void)event->Add([&later] { ++later; });
  event->Raise();  // the snapshot keeps the remaining handler alive
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(later, 1);
}

TEST(Event, HandlerExceptionStopsTheRaise) {
  Event<> event;
  int later = 0;
  (void)event.Add([] { throw std::runtime_error("handler failed"); });
  (void)event.Add([&later] { ++later; });
  // The exception leaves Raise's loop before the second handler.
  EXPECT_THROW(event.Raise(), std::runtime_error);
  EXPECT_EQ(later, 0);
}

TEST(Event, ClearDropsEverySubscriberWhileARunningRaiseFinishes) {
  Event<> event;
  int calls = 0;
  EventConnection first = event.Add([&] {
    ++calls;
    event.Clear();
  });
  EventConnection second = event.Add([&] { ++calls; });
  event.Raise();  // the raise goes on over its snapshot
  EXPECT_EQ(calls, 2);
  // Clear emptied the list, so second reports disconnected and the next raise calls nothing.
  EXPECT_EQ(event.HandlerCount(), 0u);
  EXPECT_FALSE(second.Connected());
  event.Raise();
  EXPECT_EQ(calls, 2);
  first.Disconnect();  // after Clear: nothing to do
}

}  // namespace
