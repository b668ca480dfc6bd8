// Collections and dictionaries as objects: the interfaces by which boxed values (Value.h) tell a
// dictionary, a dictionary with text keys and a plain collection apart, and ready-made objects.
//
//   IEnumerable        items as values, in order, and optionally their count
//   IDictionary        entries as (key, value) pairs in the dictionary's own order, whether the
//                      keys are text (a dictionary keyed by strings), lookup
//   ValueDictionary    text -> Value, and TextDictionary text -> text: ordinal or ignore-case keys,
//                      on OrderedMap (insertion order; a freed position is reused by the next
//                      insertion, as the original dictionary does). Not thread-safe.
//   KeyValueList       a list of (key, value) pairs (keys may repeat)
// Adapters over std::vector, sets and OrderedMap are in TypeOf.h (CollectionObject, MapObject),
// since they box their elements through ValueTraits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/OrderedMap.h"
#include "platform/Text.h"
#include "platform/Value.h"

namespace Platform {

class IEnumerable {
 public:
  virtual ~IEnumerable() = default;
  // A snapshot of the items, in order.
  virtual std::vector<Value> GetItems() const = 0;
  // The number of items when known without enumerating.
  virtual std::optional<std::size_t> Count() const { return std::nullopt; }

 protected:
  IEnumerable() = default;
  IEnumerable(const IEnumerable&) = default;
  IEnumerable& operator=(const IEnumerable&) = default;
};

class IDictionary {
 public:
  virtual ~IDictionary() = default;
  // A snapshot of the entries, in the dictionary's own order.
  virtual std::vector<std::pair<Value, Value>> GetEntries() const = 0;
  // Whether the dictionary is keyed by text (its key type is the string type).
  virtual bool HasTextKeys() const = 0;
  // The value under key (by Value::Equals unless the dictionary compares keys its own way).
  virtual std::optional<Value> TryGetValue(const Value& key) const;
  virtual std::optional<std::size_t> Count() const { return std::nullopt; }

 protected:
  IDictionary() = default;
  IDictionary(const IDictionary&) = default;
  IDictionary& operator=(const IDictionary&) = default;
};

// Hash and equality over text keys, ordinal or ignoring case (chosen when the map is made).
struct TextKeyHash {
  using is_transparent = void;
  bool ignoreCase = false;
  std::size_t operator()(std::string_view key) const noexcept {
    return ignoreCase ? HashOrdinalIgnoreCase(key) : std::hash<std::string_view>()(key);
  }
};
struct TextKeyEqual {
  using is_transparent = void;
  bool ignoreCase = false;
  bool operator()(std::string_view left, std::string_view right) const noexcept {
    return ignoreCase ? EqualsOrdinalIgnoreCase(left, right) : left == right;
  }
};

// A dictionary from text to V (Value or std::string).
template <typename V>
class TextKeyDictionary final : public Object, public IDictionary {
 public:
  using Map = OrderedMap<std::string, V, TextKeyHash, TextKeyEqual>;

  explicit TextKeyDictionary(bool ignoreCase = false)
      : map_(TextKeyHash{ignoreCase}, TextKeyEqual{ignoreCase}), ignoreCase_(ignoreCase) {}

  bool IgnoreCase() const noexcept { return ignoreCase_; }
  // Add: a present key is ArgumentException (OrderedMap's text). Set: adds or replaces.
  void Add(std::string key, V value) { map_.Add(std::move(key), std::move(value)); }
  V& Set(std::string key, V value) { return map_.Set(std::move(key), std::move(value)); }
  const V* Find(std::string_view key) const { return map_.Find(key); }
  bool ContainsKey(std::string_view key) const { return map_.ContainsKey(key); }
  bool Remove(std::string_view key) { return map_.Remove(key); }
  void Clear() noexcept { map_.Clear(); }
  std::size_t Size() const noexcept { return map_.Count(); }
  const Map& Entries() const noexcept { return map_; }
  Map& Entries() noexcept { return map_; }

  std::vector<std::pair<Value, Value>> GetEntries() const override {
    std::vector<std::pair<Value, Value>> entries;
    entries.reserve(map_.Count());
    for (const auto& [key, value] : map_) entries.emplace_back(Value(key), Value(value));
    return entries;
  }
  bool HasTextKeys() const override { return true; }
  std::optional<Value> TryGetValue(const Value& key) const override {
    const std::string* text = key.TryGet<std::string>();
    if (text == nullptr) return std::nullopt;
    const V* found = map_.Find(std::string_view(*text));
    return found ? std::optional<Value>(Value(*found)) : std::nullopt;
  }
  std::optional<std::size_t> Count() const override { return map_.Count(); }

 private:
  Map map_;
  bool ignoreCase_;
};

using ValueDictionary = TextKeyDictionary<Value>;
using TextDictionary = TextKeyDictionary<std::string>;

// A list of (key, value) pairs in insertion order; keys may repeat and may be any value.
class KeyValueList final : public Object, public IDictionary {
 public:
  KeyValueList() = default;
  explicit KeyValueList(std::vector<std::pair<Value, Value>> entries) : entries_(std::move(entries)) {}

  void Add(Value key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }
  const std::vector<std::pair<Value, Value>>& Entries() const noexcept { return entries_; }

  std::vector<std::pair<Value, Value>> GetEntries() const override { return entries_; }
  // True when every key is text.
  bool HasTextKeys() const override;
  std::optional<std::size_t> Count() const override { return entries_.size(); }

 private:
  std::vector<std::pair<Value, Value>> entries_;
};

}  // namespace Platform
