// CopyOnWriteList<T>: a list that threads change under its own lock and read through snapshots.
//
// Every change builds a new list and publishes it; a snapshot is an immutable shared list that
// stays as it was while the list changes. Two snapshots taken without a change in between are the
// same object, and every empty list is one shared empty list per element type, so a reader can
// tell "the same list as before" by comparing pointers.
//
// Meant for short lists changed while a configuration is built and read when loggers are
// configured (a rule's targets, child rules and filters).
//
// Example:
//   CopyOnWriteList<std::shared_ptr<Filter>> filters;
//   filters.Add(filter);
//   for (const auto& f : *filters.Snapshot()) ...
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace Inkwell::Internal {

template <typename T>
class CopyOnWriteList {
 public:
  using Snapshot = std::shared_ptr<const std::vector<T>>;

  CopyOnWriteList() = default;
  CopyOnWriteList(const CopyOnWriteList&) = delete;
  CopyOnWriteList& operator=(const CopyOnWriteList&) = delete;

  // The one shared empty list of this element type (never destroyed).
  static const Snapshot& EmptyList() {
    static const auto* empty = new Snapshot(std::make_shared<const std::vector<T>>());
    return *empty;
  }

  // The list as it is now; never null.
  Snapshot GetSnapshot() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_;
  }
  std::size_t Count() const { return GetSnapshot()->size(); }
  bool Empty() const { return GetSnapshot()->empty(); }
  // The item at index; ArgumentOutOfRangeException ("index") past the end.
  T At(std::size_t index) const {
    Snapshot items = GetSnapshot();
    if (index >= items->size()) throw Platform::ArgumentOutOfRangeException("index");
    return (*items)[index];
  }
  bool Contains(const T& item) const {
    Snapshot items = GetSnapshot();
    return std::find(items->begin(), items->end(), item) != items->end();
  }

  void Add(T item) {
    Change([&](std::vector<T>& items) { items.push_back(std::move(item)); });
  }
  // ArgumentOutOfRangeException ("index") past the end.
  void Insert(std::size_t index, T item) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (index > items_->size()) throw Platform::ArgumentOutOfRangeException("index");
    auto items = std::make_shared<std::vector<T>>(*items_);
    items->insert(items->begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    items_ = std::move(items);
  }
  // Removes the first item equal to `item`; false when there is none.
  bool Remove(const T& item) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = std::find(items_->begin(), items_->end(), item);
    if (found == items_->end()) return false;
    Publish(*items_, found - items_->begin());
    return true;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    items_ = EmptyList();
  }
  // Replaces the whole list.
  void Assign(std::vector<T> items) {
    std::lock_guard<std::mutex> guard(mutex_);
    items_ = items.empty() ? EmptyList() : std::make_shared<const std::vector<T>>(std::move(items));
  }

 private:
  template <typename F>
  void Change(F change) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto items = std::make_shared<std::vector<T>>(*items_);
    change(*items);
    items_ = items->empty() ? EmptyList() : Snapshot(std::move(items));
  }
  // Under the lock: publishes `items` without the item at `skip`.
  void Publish(const std::vector<T>& items, std::ptrdiff_t skip) {
    if (items.size() == 1) {
      items_ = EmptyList();
      return;
    }
    auto copy = std::make_shared<std::vector<T>>();
    copy->reserve(items.size() - 1);
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(items.size()); ++i) {
      if (i != skip) copy->push_back(items[static_cast<std::size_t>(i)]);
    }
    items_ = std::move(copy);
  }

  mutable std::mutex mutex_;
  Snapshot items_ = EmptyList();
};

}  // namespace Inkwell::Internal
