// OrderedMap<K, V, Hash, Eq>: a hash map whose iteration order is reproducible.
//
// Order: while nothing has been removed, items iterate in insertion order. A removal frees the
// item's position; the next insertion takes the most recently freed position (freed positions are
// reused last-freed-first), and only when none is free does it go to the end. Set() on an existing
// key replaces the value in place and keeps the key as first added.
//
// Hash and Eq may be transparent (both declaring is_transparent), in which case every lookup also
// accepts other key forms (a std::string_view for std::string keys, for instance); this is how the
// ignore-case functors of platform/Text.h are used.
//
// Removal keeps every other iterator and reference valid; insertion may invalidate them.
//
// Example:
//   Platform::OrderedMap<std::string, int> map;
//   map.Add("a", 1);            // a duplicate key raises ArgumentException
//   if (const int* v = map.Find("a")) ...
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Platform {

namespace OrderedMapInternal {

template <typename T>
concept Transparent = requires { typename T::is_transparent; };

// The key written into an error message, when the key is text or a number.
template <typename Q>
std::optional<std::string> KeyText(const Q& key) {
  if constexpr (std::is_convertible_v<const Q&, std::string_view>) {
    return std::string(std::string_view(key));
  } else if constexpr (std::is_arithmetic_v<Q>) {
    return std::to_string(key);
  } else {
    return std::nullopt;
  }
}

}  // namespace OrderedMapInternal

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class OrderedMap {
  struct Slot;
  static constexpr bool kTransparent =
      OrderedMapInternal::Transparent<Hash> && OrderedMapInternal::Transparent<Eq>;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using size_type = std::size_t;
  using hasher = Hash;
  using key_equal = Eq;

  // A lookup key: the key type itself, anything it is made from, or any form the functors accept
  // when they are transparent.
  template <typename Q>
  static constexpr bool IsLookupKey = kTransparent || std::is_constructible_v<K, const Q&>;

  template <bool Const>
  class Iterator {
    using SlotPtr = std::conditional_t<Const, const Slot*, Slot*>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OrderedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    Iterator() = default;
    // Every iterator converts to a const_iterator.
    operator Iterator<true>() const { return Iterator<true>(current_, end_); }  // NOLINT

    reference operator*() const { return *current_->item; }
    pointer operator->() const { return &*current_->item; }
    Iterator& operator++() {
      ++current_;
      SkipFree();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return current_ == other.current_; }

   private:
    friend class OrderedMap;
    Iterator(SlotPtr current, SlotPtr end) : current_(current), end_(end) { SkipFree(); }
    void SkipFree() {
      while (current_ != end_ && !current_->item) ++current_;
    }

    SlotPtr current_ = nullptr;
    SlotPtr end_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  OrderedMap() = default;
  explicit OrderedMap(Hash hash, Eq eq = Eq()) : hash_(std::move(hash)), eq_(std::move(eq)) {}
  OrderedMap(const OrderedMap&) = default;
  // A moved-from map is empty and usable.
  OrderedMap(OrderedMap&& other) noexcept
      : slots_(std::move(other.slots_)),
        buckets_(std::move(other.buckets_)),
        shift_(std::exchange(other.shift_, 64)),
        freeList_(std::exchange(other.freeList_, kNone)),
        freeCount_(std::exchange(other.freeCount_, 0)),
        hash_(other.hash_),
        eq_(other.eq_) {
    other.slots_.clear();
    other.buckets_.clear();
  }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      OrderedMap copy(other);
      Swap(copy);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    if (this != &other) {
      OrderedMap taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }
  ~OrderedMap() = default;

  void Swap(OrderedMap& other) noexcept {
    using std::swap;
    swap(slots_, other.slots_);
    swap(buckets_, other.buckets_);
    swap(shift_, other.shift_);
    swap(freeList_, other.freeList_);
    swap(freeCount_, other.freeCount_);
    swap(hash_, other.hash_);
    swap(eq_, other.eq_);
  }

  // Add: inserts the item; a key already present raises ArgumentException and changes nothing.
  void Add(K key, V value) { Insert(std::move(key), std::move(value), Mode::Add); }
  // TryAdd: inserts the item unless the key is present; returns whether it did.
  bool TryAdd(K key, V value) { return Insert(std::move(key), std::move(value), Mode::TryAdd) != kNone; }
  // Set: replaces the value of a present key (keeping its position and its key), else inserts.
  V& Set(K key, V value) {
    std::size_t index = Insert(std::move(key), std::move(value), Mode::Set);
    return slots_[index].item->second;
  }

  // Find: the value of the key, or nullptr when absent.
  template <typename Q>
    requires IsLookupKey<Q>
  V* Find(const Q& key) {
    std::size_t index = IndexOf(LookupKey(key));
    return index == kNone ? nullptr : &slots_[index].item->second;
  }
  template <typename Q>
    requires IsLookupKey<Q>
  const V* Find(const Q& key) const {
    std::size_t index = IndexOf(LookupKey(key));
    return index == kNone ? nullptr : &slots_[index].item->second;
  }
  // TryGetValue: copies the value into `value` when the key is present; returns whether it was.
  template <typename Q>
    requires IsLookupKey<Q>
  bool TryGetValue(const Q& key, V& value) const {
    const V* found = Find(key);
    if (!found) return false;
    value = *found;
    return true;
  }
  template <typename Q>
    requires IsLookupKey<Q>
  bool ContainsKey(const Q& key) const {
    return Find(key) != nullptr;
  }
  // At: the value of the key; an absent key raises KeyNotFoundException.
  template <typename Q>
    requires IsLookupKey<Q>
  V& At(const Q& key) {
    if (V* found = Find(key)) return *found;
    ThrowKeyNotFound(key);
  }
  template <typename Q>
    requires IsLookupKey<Q>
  const V& At(const Q& key) const {
    if (const V* found = Find(key)) return *found;
    ThrowKeyNotFound(key);
  }

  // Remove: removes the key's item and frees its position; returns whether the key was present.
  template <typename Q>
    requires IsLookupKey<Q>
  bool Remove(const Q& key) {
    return Unlink(LookupKey(key), nullptr);
  }
  // Remove: as above, moving the removed value into `value`.
  template <typename Q>
    requires IsLookupKey<Q>
  bool Remove(const Q& key, V& value) {
    return Unlink(LookupKey(key), &value);
  }

  std::size_t Count() const noexcept { return slots_.size() - freeCount_; }
  bool Empty() const noexcept { return Count() == 0; }
  void Clear() noexcept {
    slots_.clear();
    std::fill(buckets_.begin(), buckets_.end(), kNone);
    freeList_ = kNone;
    freeCount_ = 0;
  }

  iterator begin() noexcept { return iterator(slots_.data(), slots_.data() + slots_.size()); }
  iterator end() noexcept { return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
  const_iterator begin() const noexcept { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
  const_iterator end() const noexcept {
    return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
  }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

 private:
  // A position of the map: an item, or a freed position waiting for reuse. `next` chains the
  // items of one bucket, or the freed positions (most recently freed first).
  struct Slot {
    std::size_t hash = 0;
    std::size_t next = kNone;
    std::optional<value_type> item;
  };
  enum class Mode { Add, TryAdd, Set };

  template <typename Q>
  decltype(auto) LookupKey(const Q& key) const {
    if constexpr (kTransparent || std::is_same_v<Q, K>) {
      return (key);
    } else {
      return K(key);
    }
  }

  std::size_t BucketOf(std::size_t hash) const noexcept {
    static_assert(sizeof(std::size_t) == 8, "the bucket mix assumes 64-bit sizes");
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  template <typename Q>
  std::size_t IndexOf(const Q& key) const {
    if (buckets_.empty()) return kNone;
    std::size_t hash = hash_(key);
    for (std::size_t i = buckets_[BucketOf(hash)]; i != kNone; i = slots_[i].next) {
      if (slots_[i].hash == hash && eq_(slots_[i].item->first, key)) return i;
    }
    return kNone;
  }

  // Returns the index of the item written, or kNone when TryAdd found the key present.
  std::size_t Insert(K&& key, V&& value, Mode mode) {
    if (buckets_.empty()) Rehash(8);
    std::size_t hash = hash_(key);
    for (std::size_t i = buckets_[BucketOf(hash)]; i != kNone; i = slots_[i].next) {
      if (slots_[i].hash != hash || !eq_(slots_[i].item->first, key)) continue;
      switch (mode) {
        case Mode::Set:
          slots_[i].item->second = std::move(value);
          return i;
        case Mode::TryAdd:
          return kNone;
        case Mode::Add:
          ThrowDuplicate(key);
      }
    }
    std::size_t index;
    if (freeList_ != kNone) {
      index = freeList_;
      slots_[index].item.emplace(std::move(key), std::move(value));
      freeList_ = slots_[index].next;
      --freeCount_;
    } else {
      if (slots_.size() + 1 > buckets_.size()) Rehash(buckets_.size() * 2);
      index = slots_.size();
      slots_.emplace_back();
      try {
        slots_[index].item.emplace(std::move(key), std::move(value));
      } catch (...) {
        slots_.pop_back();
        throw;
      }
    }
    Slot& slot = slots_[index];
    slot.hash = hash;
    std::size_t& head = buckets_[BucketOf(hash)];
    slot.next = head;
    head = index;
    return index;
  }

  template <typename Q>
  bool Unlink(const Q& key, V* removed) {
    if (buckets_.empty()) return false;
    std::size_t hash = hash_(key);
    std::size_t* link = &buckets_[BucketOf(hash)];
    for (std::size_t i = *link; i != kNone; link = &slots_[i].next, i = *link) {
      Slot& slot = slots_[i];
      if (slot.hash != hash || !eq_(slot.item->first, key)) continue;
      if (removed) *removed = std::move(slot.item->second);
      *link = slot.next;
      slot.item.reset();
      slot.hash = 0;
      slot.next = freeList_;
      freeList_ = i;
      ++freeCount_;
      return true;
    }
    return false;
  }

  // Rebuilds the buckets for `count` buckets (a power of two). Freed positions keep their chain.
  void Rehash(std::size_t count) {
    std::vector<std::size_t> buckets(count, kNone);
    int shift = 64;
    for (std::size_t n = count; n > 1; n >>= 1) --shift;
    buckets_.swap(buckets);
    shift_ = shift;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].item) continue;
      std::size_t& head = buckets_[BucketOf(slots_[i].hash)];
      slots_[i].next = head;
      head = i;
    }
  }

  template <typename Q>
  [[noreturn]] static void ThrowDuplicate(const Q& key) {
    auto text = OrderedMapInternal::KeyText(key);
    if (text) throw ArgumentException(Format(Wordings::DuplicateKeyWithKey, *text));
    throw ArgumentException(Wordings::DuplicateKey);
  }
  template <typename Q>
  [[noreturn]] static void ThrowKeyNotFound(const Q& key) {
    auto text = OrderedMapInternal::KeyText(key);
    if (text) throw KeyNotFoundException(Format(Wordings::KeyNotFoundWithKey, *text));
    throw KeyNotFoundException();
  }

  std::vector<Slot> slots_;
  std::vector<std::size_t> buckets_;
  int shift_ = 64;
  std::size_t freeList_ = kNone;
  std::size_t freeCount_ = 0;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

}  // namespace Platform
