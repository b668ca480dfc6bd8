/*
 * Tests OrderedMap, whose iteration follows positions: a new key takes the most recently freed
 * position, or goes at the end when none is free. Most tests use ignore-case transparent functors,
 * so a key stored once under its first spelling is found by any other spelling and by string_view.
 * Further tests check the exception texts, copy and move, and default functors with integer keys.
 * A randomized test runs the map beside the simple OrderModel and compares their contents.
 */
#include "platform/OrderedMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace {

// ASCII-only ignore-case functors, enough to show that the map works with transparent functors.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
struct AsciiIgnoreCaseHash {
  using is_transparent = void;
  // Each byte is uppercased before it is mixed in, so "beta" and "BETA" hash alike, as keys that
  // AsciiIgnoreCaseEqual calls equal must.
  std::size_t operator()(std::string_view text) const {
    std::size_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(Upper(c))) * 1099511628211ull;
    return hash;
  }
};
struct AsciiIgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
  }
};
using IgnoreCaseMap = Platform::OrderedMap<std::string, int, AsciiIgnoreCaseHash, AsciiIgnoreCaseEqual>;

template <typename Map>
std::vector<std::pair<std::string, int>> Items(const Map& map) {
  std::vector<std::pair<std::string, int>> items;
  // Copies the pairs in the map's iteration order, so one EXPECT_EQ checks both order and values.
  for (const auto& [key, value] : map) items.emplace_back(key, value);
  return items;
}

using Items_t = std::vector<std::pair<std::string, int>>;

TEST(OrderedMap, InsertionTakesTheMostRecentlyFreedPosition) {
  IgnoreCaseMap map;
  map.Add("Alpha", 1);
  map.Add("Beta", 2);
  map.Add("Gamma", 3);
  map.Add("Delta", 4);
  // Beta held position 1 and Delta position 3; freed in that order, the free positions stack up as
  // 1 then 3, so the next insertion takes 3.
  EXPECT_TRUE(map.Remove("BETA"));
  EXPECT_TRUE(map.Remove("delta"));
  map.Add("Epsilon", 5);  // takes Delta's position, freed last
  map.Set("Zeta", 6);     // takes Beta's
  map.Add("Eta", 7);      // none free: at the end
  EXPECT_EQ(Items(map), (Items_t{{"Alpha", 1}, {"Zeta", 6}, {"Gamma", 3}, {"Epsilon", 5}, {"Eta", 7}}));
  EXPECT_EQ(map.Count(), 5u);
}

TEST(OrderedMap, IgnoreCaseKeysKeepTheirFirstSpellingAndPosition) {
  IgnoreCaseMap map;
  map.Add("Content-Type", 1);
  map.Add("Subject", 2);
  // The key already exists ignoring case, so TryAdd returns false and leaves both the spelling and
  // the value as they were.
  EXPECT_FALSE(map.TryAdd("CONTENT-TYPE", 9));
  map.Set("content-type", 3);  // replaces the value in place
  EXPECT_EQ(Items(map), (Items_t{{"Content-Type", 3}, {"Subject", 2}}));

  std::string_view lookup = "SUBJECT";
  ASSERT_NE(map.Find(lookup), nullptr);
  EXPECT_EQ(*map.Find(lookup), 2);
  int value = 0;
  EXPECT_TRUE(map.TryGetValue("subject", value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(map.TryGetValue("From", value));
  EXPECT_EQ(map.Find("From"), nullptr);
}

TEST(OrderedMap, DuplicateAddAndMissingKeyRaise) {
  IgnoreCaseMap map;
  map.Add("Key", 1);
  try {
    map.Add("KEY", 2);
    FAIL() << "duplicate accepted";
  } catch (const Platform::ArgumentException& e) {
    // The message quotes the key as passed to Add, not the stored spelling "Key".
    EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: KEY");
  }
  EXPECT_EQ(map.At("key"), 1);
  try {
    map.At("other");
    FAIL() << "missing key found";
  } catch (const Platform::KeyNotFoundException& e) {
    EXPECT_EQ(e.Message(), "The given key 'other' was not present in the dictionary.");
  }
  EXPECT_EQ(Items(map), (Items_t{{"Key", 1}}));
}

TEST(OrderedMap, MovedFromMapIsEmptyAndUsable) {
  IgnoreCaseMap map;
  map.Add("a", 1);
  map.Add("b", 2);
  map.Remove("a");
  IgnoreCaseMap copy = map;
  IgnoreCaseMap moved = std::move(map);
  EXPECT_EQ(map.Count(), 0u);  // NOLINT: use after move is the point
  map.Add("c", 3);
  EXPECT_EQ(Items(map), (Items_t{{"c", 3}}));
  moved.Add("d", 4);  // reuses "a"'s position, which the move carried along
  EXPECT_EQ(Items(moved), (Items_t{{"d", 4}, {"b", 2}}));
  EXPECT_EQ(Items(copy), (Items_t{{"b", 2}}));
}

// A plain model of the order rule: a vector of positions and a stack of freed ones.
class OrderModel {
 public:
  bool Add(const std::string& key, int value) {
    // Linear search with the map's own ignore-case equality, so a key differing only in case is a
    // duplicate here too.
    if (Index(key)) return false;
    if (!freed_.empty()) {
      // The last freed position is reused first, the stack rule the map must match.
      slots_[freed_.back()] = std::make_pair(key, value);
      freed_.pop_back();
    } else {
      slots_.emplace_back(std::make_pair(key, value));
    }
    return true;
  }
  bool Remove(const std::string& key) {
    auto index = Index(key);
    if (!index) return false;
    // The slot stays as a hole, so later positions keep their order; Items skips holes.
    slots_[*index].reset();
    freed_.push_back(*index);
    return true;
  }
  Items_t Items() const {
    Items_t items;
    for (const auto& slot : slots_) {
      if (slot) items.push_back(*slot);
    }
    return items;
  }

 private:
  std::optional<std::size_t> Index(const std::string& key) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i] && AsciiIgnoreCaseEqual()(slots_[i]->first, key)) return i;
    }
    return std::nullopt;
  }
  std::vector<std::optional<std::pair<std::string, int>>> slots_;
  std::vector<std::size_t> freed_;
};

TEST(OrderedMap, AgreesWithTheOrderModelThroughGrowthAndRemovals) {
  std::mt19937 random(20240601);
  IgnoreCaseMap map;
  OrderModel model;
  const char* cases[] = {"k", "K"};
  for (int step = 0; step < 4000; ++step) {
    // Two spellings of each of 300 numbers: "k12" and "K12" are one key to both map and model, so
    // adds often hit existing keys and removes often find them under the other spelling.
    std::string key = std::string(cases[random() % 2]) + std::to_string(random() % 300);
    int value = step;
    if (random() % 3 == 0) {
      ASSERT_EQ(map.Remove(key), model.Remove(key)) << "step " << step;
    } else {
      ASSERT_EQ(map.TryAdd(key, value), model.Add(key, value)) << "step " << step;
    }
    // The full comparison runs only every 97th step and once more at the end.
    if (step % 97 == 0) {
      ASSERT_EQ(Items(map), model.Items()) << "step " << step;
    }
  }
  EXPECT_EQ(Items(map), model.Items());
  EXPECT_EQ(map.Count(), model.Items().size());
}

TEST(OrderedMap, WorksWithDefaultFunctorsAndNonTextKeys) {
  Platform::OrderedMap<std::int64_t, std::string> map;
  map.Add(7, "seven");
  try {
    map.Add(7, "again");
    FAIL();
  } catch (const Platform::ArgumentException& e) {
    EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: 7");
  }
  std::string removed;
  EXPECT_TRUE(map.Remove(7, removed));
  EXPECT_EQ(removed, "seven");
  EXPECT_TRUE(map.Empty());

  // With the default functors keys compare case-sensitively, so "X" is not found.
  Platform::OrderedMap<std::string, int> plain;  // lookups by literal convert to the key type
  plain.Add("x", 1);
  EXPECT_TRUE(plain.ContainsKey("x"));
  EXPECT_FALSE(plain.ContainsKey("X"));
}

}  // namespace
