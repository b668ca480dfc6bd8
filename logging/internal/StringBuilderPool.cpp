/*
 * Lends std::string builders from one fast atomic pointer and a fixed array of atomic slot
 * pointers; a slot holding null means its builder is lent out. Acquire empties a slot by
 * compare-exchange and wraps the builder in an ItemHolder that records the pool and the slot index
 * (-1 for the fast one). The holder's Dispose hands it to Release, which may swap in a smaller
 * buffer, clears it and stores it back. Builders made when every slot is empty have no owner and
 * are deleted on Dispose.
 */
#include "logging/internal/StringBuilderPool.h"

#include <utility>

#include "logging/internal/StringBuilderExt.h"

namespace Inkwell::Internal {

namespace {

std::string* NewBuilder(int32_t capacity) {
  auto builder = std::make_unique<std::string>();
  // A non-positive capacity reserves nothing beyond the string's default capacity.
  builder->reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
  return builder.release();
}

}  // namespace

StringBuilderPool::ItemHolder::ItemHolder(ItemHolder&& other) noexcept
    : item_(std::move(other.item_)), owner_(std::exchange(other.owner_, nullptr)), index_(other.index_) {}

StringBuilderPool::ItemHolder& StringBuilderPool::ItemHolder::operator=(ItemHolder&& other) noexcept {
  if (this != &other) {
    // The builder held so far goes back first, so assigning over a live holder neither leaks it
    // nor leaves its slot empty for good.
    Dispose();
    item_ = std::move(other.item_);
    owner_ = std::exchange(other.owner_, nullptr);
    index_ = other.index_;
  }
  return *this;
}

void StringBuilderPool::ItemHolder::Dispose() noexcept {
  if (!item_) return;
  // Nulling the owner first, together with item_ being moved into Release, keeps a second Dispose
  // from giving the builder back twice.
  StringBuilderPool* owner = std::exchange(owner_, nullptr);
  if (owner != nullptr) {
    owner->Release(std::move(item_), index_);
  } else {
    item_.reset();
  }
}

StringBuilderPool::StringBuilderPool(int32_t poolCapacity, int32_t initialBuilderCapacity,
                                     int32_t maxBuilderCapacity)
    : fastBuilder_(nullptr),
      slots_(std::make_unique<std::atomic<std::string*>[]>(static_cast<std::size_t>(poolCapacity > 0 ? poolCapacity : 0))),
      poolCapacity_(poolCapacity > 0 ? poolCapacity : 0),
      maxBuilderCapacity_(maxBuilderCapacity) {
  fastBuilder_.store(NewBuilder(10 * initialBuilderCapacity), std::memory_order_relaxed);
  for (int32_t i = 0; i < poolCapacity_; ++i) slots_[i].store(NewBuilder(initialBuilderCapacity), std::memory_order_relaxed);
}

// Builders still lent are not in their slots (those hold null), so they are not deleted here.
StringBuilderPool::~StringBuilderPool() {
  delete fastBuilder_.load(std::memory_order_acquire);
  for (int32_t i = 0; i < poolCapacity_; ++i) delete slots_[i].load(std::memory_order_acquire);
}

std::string* StringBuilderPool::TryTake(std::atomic<std::string*>& slot) noexcept {
  std::string* builder = slot.load(std::memory_order_relaxed);
  while (builder != nullptr) {
    // A weak exchange can fail spuriously or because another thread took the builder; on failure
    // builder is reloaded, so the loop retries until it wins or reads null.
    if (slot.compare_exchange_weak(builder, nullptr, std::memory_order_acquire, std::memory_order_relaxed)) {
      return builder;
    }
  }
  return nullptr;
}

StringBuilderPool::ItemHolder StringBuilderPool::Acquire() {
  if (std::string* builder = TryTake(fastBuilder_)) return ItemHolder(std::unique_ptr<std::string>(builder), this, -1);
  for (int32_t i = 0; i < poolCapacity_; ++i) {
    if (std::string* builder = TryTake(slots_[i])) return ItemHolder(std::unique_ptr<std::string>(builder), this, i);
  }
  // Every builder is lent: a new one with no reserve and no owner, which Dispose deletes instead
  // of pooling.
  return ItemHolder(std::make_unique<std::string>(), nullptr, -1);
}

void StringBuilderPool::Release(std::unique_ptr<std::string> builder, int32_t index) noexcept {
  const std::size_t maximum = static_cast<std::size_t>(maxBuilderCapacity_ > 0 ? maxBuilderCapacity_ : 0);
  std::size_t limit = maximum;
  // Only the fast builder gets the wider limit: with a maximum of 40960, a fast builder of length
  // 100000 stays as it is, one of 500000 is replaced, and a slot builder of 50000 is replaced.
  if (builder->size() > limit && index == -1) limit = 10 * maximum;
  if (builder->size() > limit) {
    // Longer than the limit, so its capacity is beyond it too: a fresh builder takes its place.
    std::string fresh;
    try {
      fresh.reserve(maximum);
    } catch (...) {
      // Out of memory: the builder still goes back, just not shrunk below its length.
    }
    // If reserve threw, fresh is below the maximum and the grown builder is kept as it is.
    if (fresh.capacity() >= maximum) builder->swap(fresh);
  }
  StringBuilderExt::ClearBuilder(*builder);
  std::atomic<std::string*>& slot = index == -1 ? fastBuilder_ : slots_[index];
  slot.store(builder.release(), std::memory_order_release);
}

}  // namespace Inkwell::Internal
