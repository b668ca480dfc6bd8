/*
 * Holds the process-wide StringBuilderPool behind an atomic pointer and creates it on first use
 * with double-checked locking. ResetForTesting swaps the pointer to null and moves the old pool
 * into a list that is never destroyed.
 */
#include "logging/internal/AppendBuilderCreator.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Inkwell::Internal {

namespace {

std::atomic<StringBuilderPool*> gPool{nullptr};
std::mutex gPoolLock;

// Pools replaced by ResetForTesting: kept reachable, never destroyed.
std::vector<StringBuilderPool*>& RetiredPools() {
  static auto* retired = new std::vector<StringBuilderPool*>();
  return *retired;
}

}  // namespace

int32_t AppendBuilderCreator::PoolCapacity() noexcept {
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown, which is counted as 1. So 8
  // processors give 16 slots, and the least is 2.
  return 2 * static_cast<int32_t>(processors > 0 ? processors : 1);
}

StringBuilderPool& AppendBuilderCreator::Pool() {
  if (StringBuilderPool* pool = gPool.load(std::memory_order_acquire)) return *pool;
  std::lock_guard<std::mutex> guard(gPoolLock);
  // Check again under the lock: another thread may have created the pool between the first load
  // and the lock.
  StringBuilderPool* pool = gPool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    pool = new StringBuilderPool(PoolCapacity(), InitialBuilderCapacity, MaxBuilderCapacity);
    gPool.store(pool, std::memory_order_release);
  }
  return *pool;
}

void AppendBuilderCreator::ResetForTesting() {
  std::lock_guard<std::mutex> guard(gPoolLock);
  StringBuilderPool* pool = gPool.exchange(nullptr, std::memory_order_acq_rel);
  if (pool != nullptr) RetiredPools().push_back(pool);
}

}  // namespace Inkwell::Internal
