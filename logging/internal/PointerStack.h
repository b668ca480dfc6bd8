// PointerStack<T, N>: a stack of pointers in plain data, for a thread to mark what it is inside of
// (a thread_local one needs no destruction, so it can still be read after exit() has destroyed the
// exiting thread's thread-local objects). Pushes deeper than N are counted but not recorded.
//
// Example:
//   thread_local PointerStack<const Widget, 8> tInside;
//   tInside.Push(&widget); ... tInside.Count(&widget) ... tInside.Pop();
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace Inkwell::Internal {

template <typename T, std::size_t N>
struct PointerStack {
  std::array<T*, N> items{};
  std::size_t depth = 0;  // pushes under way, also those past N

  void Push(T* item) noexcept {
    if (depth < N) items[depth] = item;
    ++depth;
  }
  void Pop() noexcept { --depth; }
  // How many of the recorded pushes hold `item`.
  std::size_t Count(T* item) const noexcept {
    const auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(depth, N));
    return static_cast<std::size_t>(std::count(items.begin(), end, item));
  }
};

}  // namespace Inkwell::Internal
