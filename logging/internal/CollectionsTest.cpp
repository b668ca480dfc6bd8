// Tests of the small collections: ThreadSafeDictionary, SingleItemOptimizedHashSet, BucketSort,
// Filter and DictionaryEntryEnumerable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/internal/ArrayHelper.h"
#include "logging/internal/CollectionExtensions.h"
#include "logging/internal/DictionaryEntryEnumerable.h"
#include "logging/internal/SingleItemOptimizedHashSet.h"
#include "logging/internal/SortHelpers.h"
#include "logging/internal/ThreadSafeDictionary.h"
#include "platform/Collections.h"
#include "platform/Exception.h"
#include "platform/Value.h"

namespace {

using namespace Inkwell::Internal;

// Checks, through their public calls only, the small collections used inside logging: a locked
// dictionary whose enumerators and snapshots keep their content while it changes, a set that holds
// one item before it needs a hash set, scoped inserts that undo themselves when their scope ends,
// grouping by key, filtering that copies only on rejection, and walking dictionary entries. Many
// cases check pointer identity (the input list, the shared empty list, an unchanged snapshot),
// because that identity is how callers learn that nothing was copied.
TEST(ThreadSafeDictionary, EnumerationKeepsTheContentOfItsStart) {
  ThreadSafeDictionary<std::string, int> dictionary;
  dictionary.Add("a", 1);
  dictionary.Set("b", 2);
  auto before = dictionary.GetEnumerator();
  dictionary.Remove("a");
  dictionary.Set("c", 3);
  std::vector<std::string> keys;
  for (const auto& [key, value] : before) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dictionary.Keys(), (std::vector<std::string>{"c", "b"}));  // c took a's freed position
  EXPECT_EQ(dictionary.Values(), (std::vector<int>{3, 2}));
  EXPECT_THROW(dictionary.Add("b", 9), Platform::ArgumentException);
  EXPECT_THROW(dictionary.Get("a"), Platform::KeyNotFoundException);
  // Removing a pair needs both key and value to match; b holds 2, so the pair with 9 removes
  // nothing.
  EXPECT_FALSE(dictionary.Remove(std::pair<std::string, int>("b", 9)));
  EXPECT_TRUE(dictionary.Remove(std::pair<std::string, int>("b", 2)));
  int value = 0;
  EXPECT_TRUE(dictionary.TryGetValue("c", value));
  EXPECT_EQ(value, 3);
  std::vector<std::pair<std::string, int>> array(2);
  // Starting at index 1 of a two-slot array leaves room for exactly the one remaining entry;
  // starting at 2 leaves none, hence the throw below.
  dictionary.CopyTo(array, 1);
  EXPECT_EQ(array[1], (std::pair<std::string, int>("c", 3)));
  EXPECT_THROW(dictionary.CopyTo(array, 2), Platform::ArgumentException);
}

TEST(ThreadSafeDictionary, WritesCopyOnlyWhileASnapshotIsPublished) {
  ThreadSafeDictionary<int, int> dictionary;
  dictionary.Set(1, 1);
  const auto first = dictionary.Snapshot();
  // Two snapshots with no write between them must be the same object, so a reader can detect
  // "unchanged" by comparing pointers.
  EXPECT_EQ(dictionary.Snapshot(), first);  // reading again publishes nothing new
  dictionary.Set(2, 2);
  const auto second = dictionary.Snapshot();
  EXPECT_NE(second, first);
  EXPECT_EQ(first->Count(), 1u);
  EXPECT_EQ(second->Count(), 2u);
}

using ValueSet = SingleItemOptimizedHashSet<Platform::Value, Platform::ValueHash, Platform::ValueEqual>;

TEST(SingleItemOptimizedHashSet, HoldsOneItemWithoutAHashSet) {
  // A default Value given as the single item counts as no item at all, so the set reports zero and
  // does not contain the default Value.
  const ValueSet none{Platform::Value(), ValueSet()};
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_FALSE(none.Contains(Platform::Value()));
  EXPECT_FALSE(none.Contains(Platform::Value(1)));

  ValueSet one(Platform::Value(1), ValueSet());
  EXPECT_EQ(one.Count(), 1u);
  EXPECT_TRUE(one.Contains(Platform::Value(1)));
  EXPECT_TRUE(one.Add(Platform::Value(2)));
  EXPECT_FALSE(one.Add(Platform::Value(2)));
  EXPECT_EQ(one.Count(), 2u);
  std::vector<Platform::Value> items(3);
  one.CopyTo(items, 1);
  const std::string copied = items[1].ToString() + items[2].ToString();
  // The two items may be copied in either order, so both concatenations are accepted.
  EXPECT_TRUE(copied == "12" || copied == "21") << copied;
  EXPECT_THROW(one.CopyTo(items, 2), Platform::ArgumentException);
  one.Clear();
  EXPECT_EQ(one.Count(), 0u);

  ValueSet single(Platform::Value(1), ValueSet());
  single.Clear();  // an empty hash set replaces the single item
  EXPECT_FALSE(single.Contains(Platform::Value(1)));
}

TEST(SingleItemOptimizedHashSet, ScopedInsertsFollowTheRecursion) {
  using ObjectSet = SingleItemOptimizedHashSet<std::shared_ptr<int>, ReferenceEqualityComparer, ReferenceEqualityComparer>;
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(1);  // equal value, another object
  const auto c = std::make_shared<int>(3);
  ObjectSet path;
  ObjectSet level1 = path;
  {
    ObjectSet::SingleItemScopedInsert insertA(a, level1, false);
    EXPECT_TRUE(level1.Contains(a));
    EXPECT_FALSE(level1.Contains(b));
    ObjectSet level2 = level1;
    {
      ObjectSet::SingleItemScopedInsert insertB(b, level2, true);
      EXPECT_EQ(level2.Count(), 2u);
      ObjectSet level3 = level2;
      {
        ObjectSet::SingleItemScopedInsert insertC(c, level3, false);
        EXPECT_TRUE(level2.Contains(c));  // one hash set below level 2
      }
      EXPECT_FALSE(level2.Contains(c));
      EXPECT_TRUE(level2.Contains(b));
    }
    // Leaving insertB's block removed b from level2 but kept a, which belongs to the outer scope.
    EXPECT_FALSE(level2.Contains(b));
    EXPECT_TRUE(level2.Contains(a));
  }
  // The sets copied from path never write back into it.
  EXPECT_EQ(path.Count(), 0u);
}

TEST(SingleItemOptimizedHashSet, ReferenceComparerTellsBoxedObjectsApart) {
  const ReferenceEqualityComparer same;
  const Platform::Value first(std::make_shared<Platform::ValueDictionary>());
  const Platform::Value second(std::make_shared<Platform::ValueDictionary>());
  EXPECT_TRUE(same(first, Platform::Value(first)));
  EXPECT_FALSE(same(first, second));
  // Plain numbers with equal values compare equal, while the two boxed dictionaries above differ
  // even though both are empty.
  EXPECT_TRUE(same(Platform::Value(5), Platform::Value(5)));
}

TEST(SortHelpers, BucketSortGroupsByKeyInFirstSeenOrder) {
  const std::vector<std::string> inputs{"A1", "A2", "B3", "A4"};
  const auto byLetter = [](const std::string& item) { return item.substr(0, 1); };
  const auto grouped = SortHelpers::BucketSort(inputs, byLetter);
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& entry : grouped) groups.emplace_back(entry.Key, entry.Value);
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::vector<std::string>>>{{"A", {"A1", "A2", "A4"}},
                                                                                   {"B", {"B3"}}}));
  EXPECT_FALSE(grouped.IsSingleBucket());

  const std::vector<std::string> single{"A1"};
  const auto one = SortHelpers::BucketSort(single, byLetter);
  ASSERT_EQ(one.Count(), 1u);
  EXPECT_TRUE(one.IsSingleBucket());
  // With one bucket the result points at the caller's list instead of copying it, so single must
  // outlive one.
  EXPECT_EQ(&(*one.begin()).Value, &single);  // the input list itself

  const std::vector<std::string> sameKey{"A1", "A2"};
  // Two items sharing one key still form a single bucket, so the input is reused here too.
  EXPECT_EQ(&(*SortHelpers::BucketSort(sameKey, byLetter).begin()).Value, &sameKey);

  const std::vector<std::string> empty;
  const auto none = SortHelpers::BucketSort(empty, byLetter);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_TRUE(none.begin() == none.end());
}

TEST(CollectionExtensions, FilterCopiesOnlyWhenItRejects) {
  const std::vector<int> items{1, 2, 3, 4};
  const auto above = [](int item, int limit) { return item > limit; };
  const auto all = CollectionExtensions::Filter(items, 0, above);
  EXPECT_FALSE(all.IsCopy());
  EXPECT_EQ(&all.Get(), &items);
  // Limit 1 rejects item 1 at index 0, so the copy starts with an empty prefix, reserves 3 slots,
  // then collects 2, 3 and 4.
  const auto firstRejected = CollectionExtensions::Filter(items, 1, above);
  EXPECT_TRUE(firstRejected.IsCopy());
  EXPECT_EQ(firstRejected.Get(), (std::vector<int>{2, 3, 4}));
  // Item 2 fails at index 1, so the prefix {1} is copied before 3 and 4 are pushed.
  const auto middleRejected = CollectionExtensions::Filter(items, 0, [](int item, int) { return item != 2; });
  EXPECT_EQ(middleRejected.Get(), (std::vector<int>{1, 3, 4}));
  // Nothing passes, so the copy created at index 0 stays empty and Filter returns the shared empty
  // list rather than that copy.
  const auto none = CollectionExtensions::Filter(items, 9, above);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(&none.Get(), &ArrayHelper::Empty<int>());
}

TEST(DictionaryEntryEnumerable, WalksEntriesOrNothing) {
  auto dictionary = std::make_shared<Platform::ValueDictionary>();
  dictionary->Set("a", Platform::Value(1));
  dictionary->Set("b", Platform::Value("x"));
  std::vector<std::string> seen;
  for (const DictionaryEntry& entry : DictionaryEntryEnumerable(dictionary.get())) {
    seen.push_back(entry.Key.ToString() + "=" + entry.Value.ToString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=x"}));
  // A null dictionary yields an empty sequence rather than an error.
  EXPECT_TRUE(DictionaryEntryEnumerable(nullptr).Empty());
}

}  // namespace
