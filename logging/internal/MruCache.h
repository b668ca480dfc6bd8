// MruCache<TKey, TValue>: a bounded most-recently-used cache, safe from any thread.
//
// Hits on an item that is current (refreshed in the current version and read at least once) take
// a shared lock and write nothing; everything else (a first read, a refresh, an insert, pruning)
// takes the exclusive lock. Every item remembers the cache version of its last refresh and whether
// it was ever read ("virgin" until then); reading a virgin item advances the version by one.
//
// When an insert finds the table full, the version advances and the table is pruned in at most
// three passes over the items in table order (OrderedMap order): pass 0 collects items older than
// the version minus two thirds of the capacity, passes 1 and 2 those older than version - 10 and
// version - 5 (or the oldest version the previous pass kept, when that is later), and from pass 1
// on every virgin item; pass 0 takes a virgin item only when it is more than two versions old.
// Pruning stops as soon as fewer than two thirds of the capacity would remain. If the table is
// still full afterwards, it is cleared.
//
// Example:
//   MruCache<int, std::string> names(2000);
//   names.TryAddValue(7, "Seven");
//   std::string name;
//   if (names.TryGetValue(7, name)) ...
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/OrderedMap.h"

namespace Inkwell::Internal {

template <typename TKey, typename TValue, typename Hash = std::hash<TKey>, typename Eq = std::equal_to<TKey>>
class MruCache {
 public:
  explicit MruCache(int32_t maxCapacity, Hash hash = Hash(), Eq eq = Eq())
      : table_(std::move(hash), std::move(eq)), maxCapacity_(maxCapacity) {}
  MruCache(const MruCache&) = delete;
  MruCache& operator=(const MruCache&) = delete;

  // TryAddValue: inserts the key (pruning first when the table is full) and returns true; a key
  // already present is refreshed (when out of date or holding another value) and gives false.
  bool TryAddValue(const TKey& key, const TValue& value) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (MruCacheItem* item = table_.Find(key)) {
      if (item->version != currentVersion_ || !SameValue(item->value, value)) {
        *item = MruCacheItem{value, currentVersion_, false};
      }
      return false;
    }
    if (table_.Count() >= static_cast<std::size_t>(maxCapacity_ > 0 ? maxCapacity_ : 0)) {
      ++currentVersion_;
      Prune();
    }
    table_.Add(key, MruCacheItem{value, currentVersion_, true});
    return true;
  }

  // TryGetValue: copies the cached value into value; false when the key is absent.
  bool TryGetValue(const TKey& key, TValue& value) {
    {
      std::shared_lock<std::shared_mutex> guard(lock_);
      const MruCacheItem* item = table_.Find(key);
      if (item == nullptr) return false;
      if (item->version == currentVersion_ && !item->virgin) {
        value = item->value;
        return true;
      }
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    MruCacheItem* item = table_.Find(key);
    if (item == nullptr) return false;
    if (item->version != currentVersion_ || item->virgin) {
      if (item->virgin) ++currentVersion_;
      item->version = currentVersion_;
      item->virgin = false;
    }
    value = item->value;
    return true;
  }

  // The number of cached items.
  std::size_t Count() const {
    std::shared_lock<std::shared_mutex> guard(lock_);
    return table_.Count();
  }

 private:
  struct MruCacheItem {
    TValue value;
    int64_t version;
    bool virgin;
  };

  static bool SameValue(const TValue& left, const TValue& right) {
    if constexpr (std::equality_comparable<TValue>) {
      return left == right;
    } else {
      return false;
    }
  }

  // Runs under the exclusive lock.
  void Prune() {
    const int64_t version = currentVersion_;
    const double keep = maxCapacity_ / 1.5;
    std::vector<TKey> removals;
    removals.reserve(static_cast<std::size_t>(static_cast<double>(table_.Count()) / 2.5));
    int64_t oldest = 1;
    bool done = false;
    for (int pass = 0; pass < 3 && !done; ++pass) {
      int64_t threshold = version - (pass == 0 ? static_cast<int64_t>(maxCapacity_ / 1.5) : pass == 1 ? 10 : 5);
      if (oldest > threshold) threshold = oldest;
      int64_t minVersion = std::numeric_limits<int64_t>::max();
      for (const auto& [key, item] : table_) {
        if (item.version <= threshold || (item.virgin && (pass > 0 || item.version < version - 2))) {
          removals.push_back(key);
          if (static_cast<double>(table_.Count()) - static_cast<double>(removals.size()) < keep) {
            done = true;
            break;
          }
        } else if (item.version < minVersion) {
          minVersion = item.version;
        }
      }
      oldest = minVersion;
    }
    for (const TKey& key : removals) table_.Remove(key);
    if (table_.Count() >= static_cast<std::size_t>(maxCapacity_ > 0 ? maxCapacity_ : 0)) table_.Clear();
  }

  mutable std::shared_mutex lock_;
  Platform::OrderedMap<TKey, MruCacheItem, Hash, Eq> table_;
  int32_t maxCapacity_;
  int64_t currentVersion_ = 1;
};

}  // namespace Inkwell::Internal
