/*
 * Single-thread tests of ScopeContext. They cover the empty state, how property scopes merge, the
 * order of nested states, the disposal rules of ScopeHandle and durations. They also check how a
 * scope flows into work queued on a manual thread pool. The remaining tests cover the standalone
 * helpers: the property enumerator, HasUniqueCollectionKeys and TryLookupProperty. Two helpers
 * flatten the current properties and nested states into strings, so expectations compare plain
 * vectors.
 */
#include "logging/ScopeContext.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ThreadPool.h"
#include "testing/ManualThreadPool.h"

namespace Inkwell {
namespace {

using Platform::Value;
using PropertyList = ScopeContext::PropertyList;

// Renders each merged property as "name=value", in the merged list's order.
std::vector<std::string> AllProperties() {
  std::vector<std::string> texts;
  for (const auto& [name, value] : *ScopeContext::GetAllProperties()) texts.push_back(name + "=" + value.ToString());
  return texts;
}

std::vector<std::string> NestedStates() {
  std::vector<std::string> texts;
  // The list comes innermost first, so the last pushed state is at the front.
  for (const Value& state : ScopeContext::GetAllNestedStateList()) texts.push_back(state.ToString());
  return texts;
}

TEST(ScopeContextTest, WithoutAScopeEverythingIsEmpty) {
  EXPECT_TRUE(ScopeContext::GetAllProperties()->empty());
  EXPECT_TRUE(ScopeContext::GetAllNestedStateList().empty());
  EXPECT_TRUE(ScopeContext::PeekNestedState().IsNull());
  EXPECT_FALSE(ScopeContext::TryGetProperty("a").has_value());
  EXPECT_FALSE(ScopeContext::PeekInnerNestedDuration().has_value());
  EXPECT_FALSE(ScopeContext::PeekOuterNestedDuration().has_value());
}

TEST(ScopeContextTest, PropertiesMergeInnerOverOuterAndScopesRestoreWhatTheyReplaced) {
  {
    auto outer = ScopeContext::PushProperties({{"a", 1}, {"b", 2}});
    EXPECT_EQ(AllProperties(), (std::vector<std::string>{"a=1", "b=2"}));
    {
      auto nested = ScopeContext::PushNestedState("step");
      auto inner = ScopeContext::PushProperty("A", 3);
      auto more = ScopeContext::PushProperties({{"c", 4}});
      // "A" replaces the value of "a" but keeps its spelling and slot, and "c" is appended at the
      // end.
      EXPECT_EQ(AllProperties(), (std::vector<std::string>{"a=3", "b=2", "c=4"}));
      EXPECT_EQ(ScopeContext::TryGetProperty("B"), Value(2));
      EXPECT_EQ(ScopeContext::TryGetProperty("a"), Value(3));
      EXPECT_FALSE(ScopeContext::TryGetProperty("d").has_value());
      // Two reads with no scope change in between return the same pointer, so the merge is
      // computed once and kept.
      EXPECT_EQ(ScopeContext::GetAllProperties(), ScopeContext::GetAllProperties()) << "the merge is kept";
    }
    // Closing the inner block's three handles brings back the outer merge exactly.
    EXPECT_EQ(AllProperties(), (std::vector<std::string>{"a=1", "b=2"}));
    // One list whose names repeat ignoring case is merged too: the later value wins.
    auto repeated = ScopeContext::PushProperties({{"x", 1}, {"X", 2}});
    // "x" and "X" in one push collapse to a single entry, spelled as first given, holding the
    // later value 2.
    EXPECT_EQ(AllProperties(), (std::vector<std::string>{"a=1", "b=2", "x=2"}));
  }
  // With every handle closed, the merged list is empty again.
  EXPECT_TRUE(ScopeContext::GetAllProperties()->empty());

  // The same collapse happens when this is the only scope, with no outer list to merge into.
  auto single = ScopeContext::PushProperties({{"x", 1}, {"X", 2}});
  EXPECT_EQ(AllProperties(), std::vector<std::string>{"x=2"});
}

TEST(ScopeContextTest, NestedStatesInnermostFirstAndHandles) {
  auto first = ScopeContext::PushNestedState("outer");
  // A property scope between two nested states adds nothing to the nested-state list.
  auto property = ScopeContext::PushProperty("p", 1);
  auto second = ScopeContext::PushNestedState(42);
  EXPECT_EQ(NestedStates(), (std::vector<std::string>{"42", "outer"}));
  EXPECT_EQ(ScopeContext::PeekNestedState(), Value(42));

  // Moving hands the duty to restore over to `moved`, which leaves `second` empty.
  ScopeContext::ScopeHandle moved = std::move(second);
  second.Dispose();  // a moved-from handle restores nothing
  EXPECT_EQ(ScopeContext::PeekNestedState(), Value(42));
  moved.Dispose();
  moved.Dispose();  // once only
  EXPECT_EQ(NestedStates(), std::vector<std::string>{"outer"});
  // Disposing the nested state leaves the property scope pushed after "outer" still in effect.
  EXPECT_EQ(ScopeContext::TryGetProperty("p"), Value(1));
  property.Dispose();
  first.Dispose();
  EXPECT_TRUE(ScopeContext::GetAllNestedStateList().empty());
}

TEST(ScopeContextTest, DurationsAreNonNegativeAndInnerIsAtMostOuter) {
  auto properties = ScopeContext::PushProperty("p", 1);
  // Only nested-state scopes carry a start time, so a property scope alone gives no duration.
  EXPECT_FALSE(ScopeContext::PeekInnerNestedDuration().has_value()) << "a property scope has no start";
  auto outer = ScopeContext::PushNestedState("outer");
  auto inner = ScopeContext::PushNestedState("inner");
  auto innerDuration = ScopeContext::PeekInnerNestedDuration();
  auto outerDuration = ScopeContext::PeekOuterNestedDuration();
  ASSERT_TRUE(innerDuration && outerDuration);
  EXPECT_GE(innerDuration->Ticks(), 0);
  // The inner scope started after the outer one, so its elapsed ticks cannot exceed the outer's.
  EXPECT_LE(innerDuration->Ticks(), outerDuration->Ticks());
}

TEST(ScopeContextTest, AScopeFollowsWorkQueuedWhileItIsOpen) {
  // The manual pool runs queued items only when RunAll is called, which here is after the scope
  // has closed. The items therefore read the scope captured at queueing time, not the live one.
  auto pool = std::make_shared<TestSupport::ManualThreadPool>();
  TestSupport::ScopedThreadPool installed(pool);
  std::vector<std::optional<Value>> seen;
  auto read = [&seen] { seen.push_back(ScopeContext::TryGetProperty("request")); };
  {
    auto scope = ScopeContext::PushProperty("request", 17);
    Platform::IThreadPool::Current()->QueueUserWorkItem(read);
  }
  Platform::IThreadPool::Current()->QueueUserWorkItem(read);
  EXPECT_EQ(pool->RunAll(), 2u);
  // The item queued inside the scope sees 17; the one queued after it sees nothing.
  EXPECT_EQ(seen, (std::vector<std::optional<Value>>{Value(17), std::nullopt}));
  EXPECT_FALSE(ScopeContext::TryGetProperty("request").has_value());

  // A thread started directly inherits nothing.
  auto scope = ScopeContext::PushProperty("request", 18);
  // Starting from a set value means an empty result can only come from the thread's own read.
  std::optional<Value> onThread = Value(0);
  std::thread([&onThread] { onThread = ScopeContext::TryGetProperty("request"); }).join();
  EXPECT_FALSE(onThread.has_value());
}

// The ten and eleven cases show the check gives up above ten names and reports "not unique" even
// when the names are distinct.
TEST(ScopeContextTest, HasUniqueCollectionKeys) {
  auto names = [](int count) {
    PropertyList list;
    for (int i = 0; i < count; ++i) list.emplace_back("n" + std::to_string(i), i);
    return list;
  };
  struct Case {
    const char* name;
    PropertyList list;
    bool ignoreCase;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true, true},
      {"ten distinct", names(10), true, true},
      {"eleven distinct are too many to check", names(11), true, false},
      {"Id and ID ignoring case", {{"Id", 1}, {"ID", 2}}, true, false},
      {"Id and ID ordinally", {{"Id", 1}, {"ID", 2}}, false, true},
  };
  using Enumerator = ScopeContextPropertyEnumerator<Value>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DefaultComparer ignores case and OrdinalEqual does not, which is why "Id" and "ID" flip
    // between the two cases.
    bool unique = c.ignoreCase ? Enumerator::HasUniqueCollectionKeys(c.list, ScopeContext::DefaultComparer)
                               : Enumerator::HasUniqueCollectionKeys(c.list, Platform::OrdinalEqual{});
    EXPECT_EQ(unique, c.unique);
  }
}

template <typename TValue>
std::vector<std::pair<std::string, TValue>> Walk(ScopeContextPropertyEnumerator<TValue> e) {
  std::vector<std::pair<std::string, TValue>> pairs;
  while (e.MoveNext()) pairs.push_back(e.Current());
  e.Reset();
  EXPECT_TRUE(e.MoveNext() == !pairs.empty()) << "Reset starts over";
  return pairs;
}

TEST(ScopeContextTest, PropertyEnumeratorOverItsFourSourceShapes) {
  using Pairs = std::vector<std::pair<std::string, int>>;
  // All four source shapes must yield b before a: list order, insertion order, a descending sort,
  // and item order through a projection.
  const Pairs expected{{"b", 2}, {"a", 1}};

  const Pairs list = expected;
  EXPECT_EQ(Walk(ScopeContextPropertyEnumerator<int>(list)), expected);

  Platform::OrderedMap<std::string, int> map;
  map.Add("b", 2);
  map.Add("a", 1);
  EXPECT_EQ(Walk(ScopeContextPropertyEnumerator<int>(map)), expected);

  // std::greater sorts the map descending, so "b" comes before "a".
  const std::map<std::string, int, std::greater<>> sorted{{"a", 1}, {"b", 2}};
  EXPECT_EQ(Walk(ScopeContextPropertyEnumerator<int>(sorted)), expected);

  const std::vector<int> items{2, 1};
  auto toPair = [](int n) { return std::pair<std::string, int>(n == 1 ? "a" : "b", n); };
  // The projection turns each plain item into its name/value pair as it is enumerated.
  EXPECT_EQ(Walk(ScopeContextPropertyEnumerator<int>(items, toPair)), expected);

  // An empty source yields nothing, and MoveNext after Reset is false.
  EXPECT_TRUE(Walk(ScopeContextPropertyEnumerator<int>(Pairs{})).empty());
}

TEST(ScopeContextTest, TryLookupPropertyAsksAMapOrSearchesInOrder) {
  Value value;
  const PropertyList list{{"Name", 1}, {"NAME", 2}};
  // A list is searched in order ignoring case, so "Name" (1) is found before "NAME" (2).
  EXPECT_TRUE(ScopeContext::TryLookupProperty(list, "name", value));
  EXPECT_EQ(value, Value(1));
  EXPECT_FALSE(ScopeContext::TryLookupProperty(list, "other", value));

  // A map with ignore-case hashing and equality is asked directly, so "nAME" finds "Name".
  Platform::OrderedMap<std::string, Value, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> map;
  map.Add("Name", 3);
  EXPECT_TRUE(ScopeContext::TryLookupProperty(map, "nAME", value));
  EXPECT_EQ(value, Value(3));
}

}  // namespace
}  // namespace Inkwell
