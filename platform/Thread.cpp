#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace Platform::Thread {

namespace {

thread_local int32_t tManagedId = 0;
thread_local std::string tName;

bool KernelSaysMain() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

}  // namespace

int32_t CurrentManagedThreadId() noexcept {
  if (tManagedId == 0) {
    static std::atomic<int32_t> next{2};
    tManagedId = KernelSaysMain() ? 1 : next.fetch_add(1, std::memory_order_relaxed);
  }
  return tManagedId;
}

bool IsMainThread() noexcept { return CurrentManagedThreadId() == 1; }

const std::string& CurrentName() noexcept { return tName; }

void SetCurrentName(std::string_view name) { tName.assign(name); }

}  // namespace Platform::Thread
