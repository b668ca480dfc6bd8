#include "platform/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace Platform::MemoryAdvice {

void PreferLargePages(const void* data, size_t size) noexcept {
  if (data == nullptr || size < 2 * LargePageSize) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + LargePageSize - 1) & ~uintptr_t{LargePageSize - 1};
  const uintptr_t last = (begin + size) & ~uintptr_t{LargePageSize - 1};
  if (last <= first) return;
#ifdef MADV_HUGEPAGE
  // A refusal (no large pages in this kernel) leaves the range as it was.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace Platform::MemoryAdvice
