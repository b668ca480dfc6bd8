// SingleItemOptimizedHashSet<T>: a set that costs no hash set while it holds one item, used for
// cycle detection along one path of an object graph. A default-constructed item (null) means none.
//
// Copies share the hash set once one exists (as a reference would), so a caller keeps its set by
// value per recursion level: an unforced single-item insert needs no undo, and a forced one goes
// into a hash set that SingleItemScopedInsert takes the item out of again when it is disposed.
// Used by one thread at a time.
//
// ReferenceEqualityComparer (as Hash and Eq) compares objects by identity.
//
// Example:
//   using Set = SingleItemOptimizedHashSet<Platform::Value, ReferenceEqualityComparer, ReferenceEqualityComparer>;
//   Set visited;
//   {
//     Set::SingleItemScopedInsert scope(item, visited, true);
//     ... // visited.Contains(item) while the scope lasts
//   }
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>

#include "platform/Exception.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

// Equality by identity for the items of a SingleItemOptimizedHashSet (as its Hash and Eq): shared
// pointers by address; boxed values that hold an object or an exception by Value::Identity, other
// boxed values by value.
struct ReferenceEqualityComparer {
  template <typename P>
  std::size_t operator()(const std::shared_ptr<P>& item) const noexcept {
    return std::hash<const void*>()(item.get());
  }
  template <typename P>
  bool operator()(const std::shared_ptr<P>& left, const std::shared_ptr<P>& right) const noexcept {
    return left.get() == right.get();
  }
  std::size_t operator()(const Platform::Value& item) const noexcept {
    return item.Identity() != nullptr ? std::hash<const void*>()(item.Identity()) : item.GetHashCode();
  }
  bool operator()(const Platform::Value& left, const Platform::Value& right) const noexcept {
    if (left.Identity() != nullptr || right.Identity() != nullptr) return left.Identity() == right.Identity();
    return left.Equals(right);
  }
};

template <typename T, typename Hash = std::hash<T>, typename Eq = std::equal_to<T>>
class SingleItemOptimizedHashSet {
 public:
  using HashSet = std::unordered_set<T, Hash, Eq>;

  // Objects compared by identity; see the namespace-level ReferenceEqualityComparer.
  using ReferenceEqualityComparer = Internal::ReferenceEqualityComparer;

  // Inserts item into the caller's set for a scope: into its hash set when it has one; otherwise
  // the caller's set is replaced by a set of (item, old set) and, when forced, the item also goes
  // into that set's new hash set. Disposal (or destruction) takes the item out of the hash set it
  // went into, if any.
  class SingleItemScopedInsert {
   public:
    SingleItemScopedInsert(const T& item, SingleItemOptimizedHashSet& set, bool forceHashSet, Hash hash = Hash(),
                           Eq eq = Eq())
        : item_(item) {
      if (set.hashSet_) {
        set.hashSet_->insert(item);
        hashSet_ = set.hashSet_;
        return;
      }
      set = SingleItemOptimizedHashSet(item, set, std::move(hash), std::move(eq));
      if (forceHashSet) {
        set.Add(item);
        hashSet_ = set.hashSet_;
      }
    }
    SingleItemScopedInsert(const SingleItemScopedInsert&) = delete;
    SingleItemScopedInsert& operator=(const SingleItemScopedInsert&) = delete;
    ~SingleItemScopedInsert() { Dispose(); }

    void Dispose() noexcept {
      if (std::shared_ptr<HashSet> hashSet = std::exchange(hashSet_, nullptr)) hashSet->erase(item_);
    }

   private:
    T item_;
    std::shared_ptr<HashSet> hashSet_;
  };

  explicit SingleItemOptimizedHashSet(Hash hash = Hash(), Eq eq = Eq()) : hash_(std::move(hash)), eq_(std::move(eq)) {}
  // A set of item and the content of existing, with existing's comparer.
  SingleItemOptimizedHashSet(const T& item, const SingleItemOptimizedHashSet& existing, Hash hash = Hash(),
                             Eq eq = Eq())
      : hash_(std::move(hash)), eq_(std::move(eq)) {
    if (existing.hashSet_) {
      hash_ = existing.hashSet_->hash_function();
      eq_ = existing.hashSet_->key_eq();
      hashSet_ = std::make_shared<HashSet>(*existing.hashSet_);
      hashSet_->insert(item);
    } else if (!IsNone(existing.singleItem_)) {
      hash_ = existing.hash_;
      eq_ = existing.eq_;
      hashSet_ = std::make_shared<HashSet>(0, hash_, eq_);
      hashSet_->insert(existing.singleItem_);
      hashSet_->insert(item);
    } else {
      singleItem_ = item;
    }
  }

  // Add: whether the item was added (false when it was present).
  bool Add(const T& item) {
    if (!hashSet_) {
      auto hashSet = std::make_shared<HashSet>(0, hash_, eq_);
      if (!IsNone(singleItem_)) hashSet->insert(singleItem_);
      hashSet_ = std::move(hashSet);
    }
    return hashSet_->insert(item).second;
  }
  bool Contains(const T& item) const {
    if (hashSet_) return hashSet_->count(item) != 0;
    return !IsNone(singleItem_) && eq_(singleItem_, item);
  }
  std::size_t Count() const noexcept {
    if (hashSet_) return hashSet_->size();
    return IsNone(singleItem_) ? 0 : 1;
  }
  // Clear: empties the hash set, or installs an empty one (the single item then no longer counts).
  void Clear() {
    if (hashSet_) {
      hashSet_->clear();
    } else {
      hashSet_ = std::make_shared<HashSet>(0, hash_, eq_);
    }
  }
  bool IsReadOnly() const noexcept { return false; }
  // CopyTo: the items into array from index on; ArgumentException when they do not fit.
  void CopyTo(std::span<T> array, std::size_t index) const {
    if (index > array.size() || array.size() - index < Count()) {
      throw Platform::ArgumentException(
          "Destination array is not long enough to copy all the items in the collection. Check array index and "
          "length.");
    }
    ForEach([&](const T& item) { array[index++] = item; });
  }
  // Calls visit with every item (the hash set's, or the single item).
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (hashSet_) {
      for (const T& item : *hashSet_) visit(item);
    } else if (!IsNone(singleItem_)) {
      visit(singleItem_);
    }
  }

 private:
  static bool IsNone(const T& item) { return item == T(); }

  T singleItem_{};
  std::shared_ptr<HashSet> hashSet_;
  Hash hash_;
  Eq eq_;
};

}  // namespace Inkwell::Internal
