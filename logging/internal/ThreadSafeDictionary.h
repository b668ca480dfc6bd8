// ThreadSafeDictionary<K, V>: a dictionary whose readers never lock once a snapshot is published
// and whose writers copy only when a reader holds a snapshot.
//
// Readers use the published snapshot (publishing the current table under the lock when none is);
// a published snapshot never changes. The snapshot pointer itself is read and replaced under a
// shared mutex of its own, held only for the pointer copy, so readers never wait for a writer's
// copy of the table (std::atomic<std::shared_ptr> of this toolchain locks in a way
// ThreadSanitizer cannot see). Writers take the lock and write in place while no snapshot
// is published; otherwise they copy the table first and drop the snapshot. So writes without reads
// in between cost no copy, and an enumeration sees the content of the moment it started, whatever
// other threads add meanwhile.
//
// Order: the table's own (OrderedMap: insertion order, a freed position reused by the next
// insertion).
//
// Example:
//   ThreadSafeDictionary<std::string, int> counts;
//   counts.Set("a", 1);
//   for (const auto& [key, value] : counts.GetEnumerator()) ...
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/OrderedMap.h"

namespace Inkwell::Internal {

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class ThreadSafeDictionary {
 public:
  using Map = Platform::OrderedMap<K, V, Hash, Eq>;

  // An enumeration over one snapshot; it keeps the snapshot alive while it is used.
  class Enumerable {
   public:
    explicit Enumerable(std::shared_ptr<const Map> snapshot) noexcept : snapshot_(std::move(snapshot)) {}
    typename Map::const_iterator begin() const noexcept { return snapshot_->begin(); }
    typename Map::const_iterator end() const noexcept { return snapshot_->end(); }
    std::size_t Count() const noexcept { return snapshot_->Count(); }

   private:
    std::shared_ptr<const Map> snapshot_;
  };

  explicit ThreadSafeDictionary(Hash hash = Hash(), Eq eq = Eq())
      : writable_(std::make_shared<Map>(std::move(hash), std::move(eq))) {}
  ThreadSafeDictionary(const ThreadSafeDictionary&) = delete;
  ThreadSafeDictionary& operator=(const ThreadSafeDictionary&) = delete;

  // The value of key; KeyNotFoundException when absent.
  V Get(const K& key) const { return Snapshot()->At(key); }
  // Adds or replaces.
  void Set(const K& key, V value) {
    std::lock_guard<std::mutex> guard(lock_);
    Writable().Set(key, std::move(value));
  }
  // Adds; a key already present is ArgumentException.
  void Add(const K& key, V value) {
    std::lock_guard<std::mutex> guard(lock_);
    Writable().Add(key, std::move(value));
  }
  bool Remove(const K& key) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Current().ContainsKey(key)) return false;
    return Writable().Remove(key);
  }
  // Removes the entry when key holds exactly value.
  bool Remove(const std::pair<K, V>& entry) {
    std::lock_guard<std::mutex> guard(lock_);
    const V* found = Current().Find(entry.first);
    if (found == nullptr || !(*found == entry.second)) return false;
    return Writable().Remove(entry.first);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    if (Current().Count() != 0) Writable().Clear();
  }

  bool ContainsKey(const K& key) const { return Snapshot()->ContainsKey(key); }
  bool TryGetValue(const K& key, V& value) const { return Snapshot()->TryGetValue(key, value); }
  std::size_t Count() const { return Snapshot()->Count(); }
  std::vector<K> Keys() const {
    std::shared_ptr<const Map> snapshot = Snapshot();
    std::vector<K> keys;
    keys.reserve(snapshot->Count());
    for (const auto& entry : *snapshot) keys.push_back(entry.first);
    return keys;
  }
  std::vector<V> Values() const {
    std::shared_ptr<const Map> snapshot = Snapshot();
    std::vector<V> values;
    values.reserve(snapshot->Count());
    for (const auto& entry : *snapshot) values.push_back(entry.second);
    return values;
  }
  // CopyTo: the entries into array from index on; ArgumentException when they do not fit.
  void CopyTo(std::span<std::pair<K, V>> array, std::size_t index) const {
    std::shared_ptr<const Map> snapshot = Snapshot();
    if (index > array.size() || array.size() - index < snapshot->Count()) {
      throw Platform::ArgumentException(
          "Destination array is not long enough to copy all the items in the collection. Check array index and "
          "length.");
    }
    for (const auto& entry : *snapshot) array[index++] = std::pair<K, V>(entry.first, entry.second);
  }

  Enumerable GetEnumerator() const { return Enumerable(Snapshot()); }

  // Calls read(table) with the current content under the writers' lock and returns its result. It
  // publishes no snapshot, so reads between writes (a configuration file that defines one variable
  // after another, each expanded against the ones before) make the writes copy nothing. `read`
  // must not use this dictionary.
  template <typename Read>
  decltype(auto) ReadCurrent(Read&& read) const {
    std::lock_guard<std::mutex> guard(lock_);
    return read(static_cast<const Map&>(*writable_));
  }

  // The published snapshot (publishing the current table when none is).
  std::shared_ptr<const Map> Snapshot() const {
    if (std::shared_ptr<const Map> snapshot = LoadSnapshot()) return snapshot;
    std::lock_guard<std::mutex> guard(lock_);
    std::shared_ptr<const Map> snapshot = LoadSnapshot();
    if (!snapshot) {
      snapshot = writable_;
      StoreSnapshot(snapshot);
    }
    return snapshot;
  }

 private:
  // Under the lock: the current content.
  const Map& Current() const noexcept { return *writable_; }
  // Under the lock: the table to write into, copied first when a snapshot of it is published.
  Map& Writable() {
    if (LoadSnapshot()) {
      auto copy = std::make_shared<Map>(*writable_);
      writable_ = std::move(copy);
      StoreSnapshot(nullptr);
    }
    return *writable_;
  }
  std::shared_ptr<const Map> LoadSnapshot() const {
    std::shared_lock<std::shared_mutex> guard(snapshotLock_);
    return snapshot_;
  }
  void StoreSnapshot(std::shared_ptr<const Map> snapshot) const {
    std::unique_lock<std::shared_mutex> guard(snapshotLock_);
    snapshot_.swap(snapshot);
  }

  mutable std::mutex lock_;  // writers and publishing
  std::shared_ptr<Map> writable_;
  mutable std::shared_mutex snapshotLock_;  // the snapshot pointer only
  mutable std::shared_ptr<const Map> snapshot_;
};

}  // namespace Inkwell::Internal
