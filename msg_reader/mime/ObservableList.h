// File: msg_reader/mime/ObservableList.h
//
// ObservableList: a list that calls its change callback after every change (add, insert, remove,
// replace, clear). The small MIME reader's message uses it for AttachmentParts, so that a caller's
// later change marks the message as altered. Reads are plain vector reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace RivUroraz::Mime {

template <typename T>
class ObservableList {
 public:
  using Callback = std::function<void()>;

  ObservableList() = default;
  ObservableList(std::vector<T> items, Callback changed) : items_(std::move(items)), changed_(std::move(changed)) {}

  size_t Count() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  size_t size() const noexcept { return items_.size(); }
  const T& operator[](size_t index) const { return items_.at(index); }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }
  const std::vector<T>& Items() const noexcept { return items_; }

  void Add(T item) {
    items_.push_back(std::move(item));
    Changed();
  }
  // Insert, RemoveAt, Set: ArgumentOutOfRangeException ("index") outside the list.
  void Insert(size_t index, T item) {
    if (index > items_.size()) throw Platform::ArgumentOutOfRangeException("index");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    Changed();
  }
  void RemoveAt(size_t index) {
    if (index >= items_.size()) throw Platform::ArgumentOutOfRangeException("index");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
  }
  // Remove: the first equal item; false (and no callback) when there is none.
  bool Remove(const T& item) {
    const auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end()) return false;
    items_.erase(found);
    Changed();
    return true;
  }
  void Set(size_t index, T item) {
    if (index >= items_.size()) throw Platform::ArgumentOutOfRangeException("index");
    items_[index] = std::move(item);
    Changed();
  }
  void Clear() {
    items_.clear();
    Changed();
  }

 private:
  void Changed() {
    if (changed_) changed_();
  }

  std::vector<T> items_;
  Callback changed_;
};

}  // namespace RivUroraz::Mime
