#include "logging/internal/MruCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cache = Inkwell::Internal::MruCache<std::string, int>;

std::vector<std::string> Present(Cache& cache, const std::vector<std::string>& keys) {
  std::vector<std::string> present;
  for (const std::string& key : keys) {
    int value = 0;
    if (cache.TryGetValue(key, value)) present.push_back(key);
  }
  return present;
}

TEST(MruCache, AddsAndFinds) {
  Cache cache(10);
  EXPECT_TRUE(cache.TryAddValue("a", 1));
  EXPECT_FALSE(cache.TryAddValue("a", 1));
  EXPECT_FALSE(cache.TryAddValue("a", 2));  // refreshed with the new value
  int value = 0;
  EXPECT_TRUE(cache.TryGetValue("a", value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(cache.TryGetValue("b", value));
}

TEST(MruCache, PruningKeepsItemsReadRecently) {
  Cache cache(10);
  for (int i = 0; i < 10; ++i) cache.TryAddValue("k" + std::to_string(i), i);
  int value = 0;
  for (int i = 0; i < 5; ++i) cache.TryGetValue("k" + std::to_string(i), value);  // versions 2..6
  cache.TryAddValue("new", 10);  // version 7: items at version 1 go until two thirds remain
  EXPECT_EQ(cache.Count(), 7u);
  // Checked before any read changes the versions again.
  EXPECT_EQ(Present(cache, {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "new"}),
            (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k9", "new"}));
}

TEST(MruCache, LaterPassesCollectItemsNeverRead) {
  Cache cache(10);
  int value = 0;
  for (int i = 0; i < 6; ++i) {
    cache.TryAddValue("read" + std::to_string(i), i);
    cache.TryGetValue("read" + std::to_string(i), value);  // each first read advances the version
  }
  for (int i = 0; i < 4; ++i) cache.TryAddValue("virgin" + std::to_string(i), i);  // at the current version
  cache.TryAddValue("new", 10);
  // Pass 0 takes read0 only (the virgins are too recent); pass 1 takes read0 again, read1 and the
  // first virgin, which brings the count below two thirds of the capacity.
  EXPECT_EQ(Present(cache, {"read0", "read1", "read2", "read3", "read4", "read5", "virgin0", "virgin1", "virgin2",
                            "virgin3", "new"}),
            (std::vector<std::string>{"read2", "read3", "read4", "read5", "virgin1", "virgin2", "virgin3", "new"}));
}

TEST(MruCache, SmallCachePrunesToTwoThirds) {
  Inkwell::Internal::MruCache<int, int> cache(3);
  int value = 0;
  for (int i = 0; i < 3; ++i) {
    cache.TryAddValue(i, i);
    cache.TryGetValue(i, value);  // versions 2, 3, 4
  }
  // Version 5: pass 0 takes versions up to 5 - 2 and stops once fewer than two items would stay.
  cache.TryAddValue(3, 3);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_FALSE(cache.TryGetValue(0, value));
  EXPECT_FALSE(cache.TryGetValue(1, value));
  EXPECT_TRUE(cache.TryGetValue(2, value));
  EXPECT_TRUE(cache.TryGetValue(3, value));
}

TEST(MruCache, ClearsWhenPruningLeavesItFull) {
  Inkwell::Internal::MruCache<int, int> none(0);
  EXPECT_TRUE(none.TryAddValue(1, 1));
  EXPECT_TRUE(none.TryAddValue(2, 2));
  EXPECT_EQ(none.Count(), 1u);
}

}  // namespace
