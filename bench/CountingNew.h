// Replaces the global operator new of a benchmark executable with one that counts allocations, for
// benchmarks that report allocations per call. Include it from exactly one source file of the
// executable (each benchmark is one file).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Bench {

inline std::atomic<int64_t> allocationCount{0};

// The number of allocations made through operator new so far.
inline int64_t Allocations() noexcept { return allocationCount.load(std::memory_order_relaxed); }

}  // namespace Bench

// Not inlined, so the compiler never pairs a caller's new with free() and warns.
[[gnu::noinline]] void* operator new(std::size_t size) {
  Bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
