// PublishedPointer<T>: a shared_ptr slot that threads read and replace without a data race, for
// immutable objects published lazily (first creator wins) or replaced as a whole.
//
// Each operation holds a spin flag only while the pointer itself is copied or swapped (a few
// instructions, no allocation, no user code); a replaced object is released after the flag is
// cleared. Readers keep what Load() gave them alive for as long as they hold it, so a replacement
// never pulls an object from under a reader. (std::atomic<std::shared_ptr<T>> of this toolchain's
// library releases its internal lock with a relaxed store, which ThreadSanitizer reports as a race.)
//
// Example:
//   PublishedPointer<const Snapshot> cache;
//   std::shared_ptr<const Snapshot> s = cache.Load();
//   if (!s) s = cache.PublishIfEmpty(std::make_shared<const Snapshot>(...));  // the winner's object
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Inkwell::Internal {

template <typename T>
class PublishedPointer {
 public:
  PublishedPointer() noexcept = default;
  explicit PublishedPointer(std::shared_ptr<T> value) noexcept : value_(std::move(value)) {}
  PublishedPointer(const PublishedPointer&) = delete;
  PublishedPointer& operator=(const PublishedPointer&) = delete;

  // Load: the object held now (null when none).
  std::shared_ptr<T> Load() const noexcept {
    Guard guard(flag_);
    return value_;
  }
  // Store: replaces the object.
  void Store(std::shared_ptr<T> value) noexcept { Exchange(std::move(value)); }
  // Exchange: replaces the object and returns the one it replaced.
  std::shared_ptr<T> Exchange(std::shared_ptr<T> value) noexcept {
    Guard guard(flag_);
    value_.swap(value);
    return value;
  }
  // CompareExchange: installs `desired` when the slot still holds the object `expected` points to
  // (compared by address) and returns true; otherwise copies the object held now into `expected`
  // and returns false. For read-copy-replace loops that must not lose a concurrent replacement.
  bool CompareExchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) noexcept {
    Guard guard(flag_);
    if (value_ != expected) {
      expected = value_;
      return false;
    }
    value_.swap(desired);  // the replaced object is released after the flag is cleared
    return true;
  }
  // PublishIfEmpty: installs `value` when the slot is empty; returns the object the slot holds
  // afterwards (the earlier one when another thread published first).
  std::shared_ptr<T> PublishIfEmpty(std::shared_ptr<T> value) noexcept {
    Guard guard(flag_);
    if (!value_) value_ = value;
    return value_;
  }

 private:
  class Guard {
   public:
    explicit Guard(std::atomic_flag& flag) noexcept : flag_(flag) {
      for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins) {
        if (spins >= 64) std::this_thread::yield();
      }
    }
    ~Guard() { flag_.clear(std::memory_order_release); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  mutable std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
  std::shared_ptr<T> value_;
};

}  // namespace Inkwell::Internal
