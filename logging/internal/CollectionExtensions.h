// CollectionExtensions::Filter: the items of a list that pass a predicate, without allocating
// while every item passes.
//
// The result refers to the caller's list itself when nothing was rejected (keep that list alive
// while the result is used), holds a new list when some items passed, and refers to the shared
// empty list (ArrayHelper::Empty) when none did.
//
// Example:
//   auto kept = CollectionExtensions::Filter(events, minLevel, [](const Event& e, int level) { ... });
//   for (const Event& e : kept) ...
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "logging/internal/ArrayHelper.h"

namespace Inkwell::Internal {

// A list that is either the caller's (or a shared one) or the routine's own.
template <typename T>
class ListResult {
 public:
  // A list the routine did not copy (the caller's or a shared one).
  static ListResult Borrowed(const std::vector<T>& list) noexcept {
    ListResult result;
    result.borrowed_ = &list;
    return result;
  }
  // A list of the routine's own.
  static ListResult Owned(std::vector<T> list) noexcept {
    ListResult result;
    result.owned_.emplace(std::move(list));
    return result;
  }

  // True when the result is a new list rather than the input (or the shared empty list).
  bool IsCopy() const noexcept { return owned_.has_value(); }
  const std::vector<T>& Get() const noexcept { return owned_ ? *owned_ : *borrowed_; }
  std::size_t size() const noexcept { return Get().size(); }
  bool empty() const noexcept { return Get().empty(); }
  typename std::vector<T>::const_iterator begin() const noexcept { return Get().begin(); }
  typename std::vector<T>::const_iterator end() const noexcept { return Get().end(); }
  const T& operator[](std::size_t index) const noexcept { return Get()[index]; }

 private:
  ListResult() noexcept = default;

  const std::vector<T>* borrowed_ = nullptr;
  std::optional<std::vector<T>> owned_;
};

class CollectionExtensions {
 public:
  CollectionExtensions() = delete;

  // Filter: the items for which predicate(item, state) is true, in order.
  template <typename T, typename TState, typename Predicate>
  static ListResult<T> Filter(const std::vector<T>& items, const TState& state, Predicate&& predicate) {
    std::optional<std::vector<T>> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool passes = predicate(items[i], state);
      if (kept) {
        if (passes) kept->push_back(items[i]);
      } else if (!passes) {
        kept.emplace();
        kept->reserve(items.size() - 1);
        kept->insert(kept->end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!kept) return ListResult<T>::Borrowed(items);
    if (kept->empty()) return ListResult<T>::Borrowed(ArrayHelper::Empty<T>());
    return ListResult<T>::Owned(std::move(*kept));
  }
};

}  // namespace Inkwell::Internal
