#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/ThreadLocalSlot.h"

namespace Platform::Thread {

namespace {

thread_local int32_t tManagedId = 0;

// exit() destroys the exiting thread's thread-local objects before the exit handlers run, and those
// may still render the thread's name: it then reads as no name.
struct NameTag;
using NameSlot = ThreadLocalSlot<std::string, NameTag>;

const std::string& NoName() noexcept {
  static const auto* const empty = new std::string();  // never destroyed: read while the process exits
  return *empty;
}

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

const std::string& CurrentName() noexcept {
  const std::string* name = NameSlot::Find();
  return name ? *name : NoName();
}

void SetCurrentName(std::string_view name) {
  if (std::string* own = NameSlot::Get()) own->assign(name);
}

}  // namespace Platform::Thread
