#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace Platform::Thread {

namespace {

thread_local int32_t tManagedId = 0;

// The name lives in tNameSlot; tName points at it while tNameSlot lives. exit() destroys the
// exiting thread's thread-local objects before the exit handlers run, and those may still render
// the thread's name: tName, a plain pointer that outlives the slot, then reads as no name.
struct NameSlot {
  std::string name;
  ~NameSlot();
};

thread_local NameSlot tNameSlot;
thread_local const std::string* tName = nullptr;
thread_local bool tNameSlotGone = false;

NameSlot::~NameSlot() {
  tName = nullptr;
  tNameSlotGone = true;
}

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

const std::string& CurrentName() noexcept { return tName ? *tName : NoName(); }

void SetCurrentName(std::string_view name) {
  if (tNameSlotGone) return;
  tNameSlot.name.assign(name);
  tName = &tNameSlot.name;
}

}  // namespace Platform::Thread
