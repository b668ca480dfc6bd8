// SortHelpers::BucketSort: groups a list by a key, keeping the order of the items within each
// group and the order in which keys first appear.
//
// The usual batch has one key for all its items (one file name): then the grouping is a single
// bucket that refers to the caller's list itself, with no allocation (keep that list alive while
// the grouping is used). Only at the first item whose key differs is a table of new lists made.
// Used by one thread at a time.
//
// Example:
//   auto buckets = SortHelpers::BucketSort(events, [](const Event& e) { return e.FileName; });
//   for (const auto& [fileName, items] : buckets) ...
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/OrderedMap.h"

namespace Inkwell::Internal {

template <typename TKey, typename TValue, typename Hash = std::hash<TKey>, typename Eq = std::equal_to<TKey>>
class ReadOnlySingleBucketGroupBy {
 public:
  using Bucket = std::vector<TValue>;
  using Table = Platform::OrderedMap<TKey, Bucket, Hash, Eq>;
  // One group, as enumerated: its key and its items.
  struct Entry {
    const TKey& Key;
    const Bucket& Value;
  };

  class Iterator {
   public:
    Entry operator*() const {
      if (owner_->table_) return Entry{tableIterator_->first, tableIterator_->second};
      return Entry{*owner_->singleKey_, *owner_->singleBucket_};
    }
    Iterator& operator++() {
      if (owner_->table_) {
        ++tableIterator_;
      } else {
        singleDone_ = true;
      }
      return *this;
    }
    bool operator==(const Iterator& other) const {
      return owner_->table_ ? tableIterator_ == other.tableIterator_ : singleDone_ == other.singleDone_;
    }

   private:
    friend class ReadOnlySingleBucketGroupBy;
    Iterator(const ReadOnlySingleBucketGroupBy* owner, typename Table::const_iterator tableIterator, bool singleDone)
        : owner_(owner), tableIterator_(tableIterator), singleDone_(singleDone) {}

    const ReadOnlySingleBucketGroupBy* owner_;
    typename Table::const_iterator tableIterator_;
    bool singleDone_;
  };

  // No groups.
  ReadOnlySingleBucketGroupBy() = default;
  // One group: key -> the caller's list itself.
  ReadOnlySingleBucketGroupBy(TKey key, const Bucket& singleBucket)
      : singleKey_(std::move(key)), singleBucket_(&singleBucket) {}
  // Several groups, in the table's order.
  explicit ReadOnlySingleBucketGroupBy(std::unique_ptr<Table> table) : table_(std::move(table)) {}

  std::size_t Count() const noexcept { return table_ ? table_->Count() : (singleBucket_ ? 1 : 0); }
  // Whether the grouping is one bucket over the caller's list (no copy).
  bool IsSingleBucket() const noexcept { return !table_ && singleBucket_ != nullptr; }

  Iterator begin() const {
    return table_ ? Iterator(this, table_->begin(), false) : Iterator(this, {}, singleBucket_ == nullptr);
  }
  Iterator end() const { return table_ ? Iterator(this, table_->end(), true) : Iterator(this, {}, true); }

 private:
  std::optional<TKey> singleKey_;
  const Bucket* singleBucket_ = nullptr;
  std::unique_ptr<Table> table_;
};

class SortHelpers {
 public:
  SortHelpers() = delete;

  // BucketSort: the inputs grouped by keySelector(item); keys compared with hash and eq.
  template <typename TValue, typename KeySelector>
  using KeyOf = std::decay_t<std::invoke_result_t<KeySelector&, const TValue&>>;

  template <typename TValue, typename KeySelector, typename Hash = std::hash<KeyOf<TValue, KeySelector>>,
            typename Eq = std::equal_to<KeyOf<TValue, KeySelector>>>
  static auto BucketSort(const std::vector<TValue>& inputs, KeySelector&& keySelector, Hash hash = Hash(), Eq eq = Eq())
      -> ReadOnlySingleBucketGroupBy<KeyOf<TValue, KeySelector>, TValue, Hash, Eq> {
    using TKey = KeyOf<TValue, KeySelector>;
    using Grouping = ReadOnlySingleBucketGroupBy<TKey, TValue, Hash, Eq>;
    if (inputs.empty()) return Grouping();
    TKey firstKey = keySelector(inputs[0]);
    std::unique_ptr<typename Grouping::Table> table;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
      TKey key = keySelector(inputs[i]);
      if (!table) {
        if (eq(key, firstKey)) continue;
        table = std::make_unique<typename Grouping::Table>(hash, eq);
        table->Add(firstKey, std::vector<TValue>(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(i)));
      }
      if (auto* bucket = table->Find(key)) {
        bucket->push_back(inputs[i]);
      } else {
        table->Add(std::move(key), std::vector<TValue>{inputs[i]});
      }
    }
    if (!table) return Grouping(std::move(firstKey), inputs);
    return Grouping(std::move(table));
  }
};

}  // namespace Inkwell::Internal
