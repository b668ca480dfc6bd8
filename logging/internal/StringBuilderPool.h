// StringBuilderPool: a lock-free pool of text builders (std::string) for rendering on many threads.
//
// The pool holds one "fast" builder (reserved to 10 x the initial capacity) and a fixed number of
// slots, each with a builder reserved to the initial capacity. Acquire() takes the fast builder or
// the first slot's builder that it can take with an atomic compare-exchange, so two threads never
// receive the same builder; when all are lent out it hands out a new, unowned builder, so the pool
// never fails for exhaustion. The holder gives the builder back when it is disposed (or
// destroyed): a builder that grew past the maximum capacity (10 x that for the fast builder) is
// replaced by a fresh one reserved to the maximum, so one huge event does not pin memory; then it
// is emptied and stored back into its slot with a release store.
//
// A holder must not outlive its pool.
//
// Example:
//   StringBuilderPool pool(4, 1024, 40960);
//   {
//     StringBuilderPool::ItemHolder holder = pool.Acquire();
//     holder.Item().append("text");
//   }  // back in the pool, empty
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Inkwell::Internal {

class StringBuilderPool {
 public:
  // A lent builder. Move-only; Dispose() (idempotent, also run by the destructor) gives it back.
  class ItemHolder {
   public:
    ItemHolder(ItemHolder&& other) noexcept;
    ItemHolder& operator=(ItemHolder&& other) noexcept;
    ItemHolder(const ItemHolder&) = delete;
    ItemHolder& operator=(const ItemHolder&) = delete;
    ~ItemHolder() { Dispose(); }

    // The lent builder (valid until Dispose).
    std::string& Item() noexcept { return *item_; }
    // Whether the builder belongs to a pool (false for the new builder of an exhausted pool).
    bool HasOwner() const noexcept { return owner_ != nullptr; }
    void Dispose() noexcept;

   private:
    friend class StringBuilderPool;
    ItemHolder(std::unique_ptr<std::string> item, StringBuilderPool* owner, int32_t index) noexcept
        : item_(std::move(item)), owner_(owner), index_(index) {}

    std::unique_ptr<std::string> item_;
    StringBuilderPool* owner_;
    int32_t index_;  // -1: the fast builder
  };

  // poolCapacity slots; builders reserved to initialBuilderCapacity (the fast one to 10 x that);
  // builders that grew beyond maxBuilderCapacity shrink when they come back.
  StringBuilderPool(int32_t poolCapacity, int32_t initialBuilderCapacity, int32_t maxBuilderCapacity);
  StringBuilderPool(const StringBuilderPool&) = delete;
  StringBuilderPool& operator=(const StringBuilderPool&) = delete;
  ~StringBuilderPool();

  ItemHolder Acquire();
  // Takes a builder back into slot `index` (-1: the fast builder). Called by ItemHolder::Dispose.
  void Release(std::unique_ptr<std::string> builder, int32_t index) noexcept;

  int32_t PoolCapacity() const noexcept { return poolCapacity_; }
  int32_t MaxBuilderCapacity() const noexcept { return maxBuilderCapacity_; }

 private:
  static std::string* TryTake(std::atomic<std::string*>& slot) noexcept;

  std::atomic<std::string*> fastBuilder_;
  std::unique_ptr<std::atomic<std::string*>[]> slots_;
  int32_t poolCapacity_;
  int32_t maxBuilderCapacity_;
};

}  // namespace Inkwell::Internal
