#include "logging/time/TimeSource.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/time/FastLocalTimeSource.h"
#include "platform/Exception.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Time {

namespace {

constexpr std::size_t kCacheLine = 64;

// Memory of whole cache lines of its own, so what one thread writes there shares no line with
// another thread's data.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() noexcept = default;
  template <typename U>
  CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    const std::size_t bytes = (count * sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine;
    return static_cast<T*>(::operator new(bytes, std::align_val_t{kCacheLine}));
  }
  void deallocate(T* pointer, std::size_t) noexcept { ::operator delete(pointer, std::align_val_t{kCacheLine}); }
  template <typename U>
  bool operator==(const CacheLineAllocator<U>&) const noexcept {
    return true;
  }
};

// Holds a spin flag for one scope.
class FlagGuard {
 public:
  explicit FlagGuard(std::atomic_flag& flag) noexcept : flag_(flag) {
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins) {
      if (spins >= 64) std::this_thread::yield();
    }
  }
  ~FlagGuard() { flag_.clear(std::memory_order_release); }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  std::atomic_flag& flag_;
};

// One thread's copy of the source in use. `source` points at that source through a reference
// count of its own (allocated on whole cache lines) whose deleter holds the published pointer: a
// read copies it and so writes only memory of its own thread, and the source lives while any
// copy handed out lives. `busy` is held by the owning thread while it reads or fills the copy,
// and by a replacement while it takes the copy away.
struct alignas(kCacheLine) ThreadCopy {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::shared_ptr<TimeSource> source;  // null: take the published one on the next read
};

// The source in use, the initial one (for ResetForTesting) and every live thread's copy. Made on
// first use, never destroyed (the exit path reads the source).
struct CurrentSource {
  CurrentSource() : initial(std::make_shared<FastLocalTimeSource>()), current(initial) {}

  // Under `mutex`: publishes `source` and takes every thread's copy away (moved into `released`,
  // for the caller to let go of outside the lock: a source's destructor may read Current()).
  void Install(std::shared_ptr<TimeSource> source, std::vector<std::shared_ptr<TimeSource>>& released) {
    if (current.Load() == source) return;
    released.reserve(copies.size() + 1);  // the only step that may fail: nothing changed yet
    released.push_back(current.Exchange(std::move(source)));
    for (ThreadCopy* copy : copies) {
      const FlagGuard busy(copy->busy);
      if (copy->source) released.push_back(std::move(copy->source));
    }
  }

  const std::shared_ptr<TimeSource> initial;
  Internal::PublishedPointer<TimeSource> current;
  std::mutex mutex;                 // guards copies, and orders replacements
  std::vector<ThreadCopy*> copies;  // of the threads that read and have not ended
};

CurrentSource& State() {
  static CurrentSource* const state = new CurrentSource();
  return *state;
}

// This thread's copy, once it read the source. Plain pointers, which need no destruction: the exit
// path (a thread's last destructors, the handlers exit() runs after the main thread's) reads the
// source after this thread's copy is gone, and then takes the published pointer.
thread_local ThreadCopy* threadCopy = nullptr;
thread_local bool threadCopyGone = false;

// Made with the thread's copy; its destruction among the thread's last ones drops the copy.
struct ThreadCopyOwner {
  ThreadCopyOwner() noexcept = default;
  ~ThreadCopyOwner() {
    ThreadCopy* copy = threadCopy;
    threadCopy = nullptr;
    threadCopyGone = true;
    if (copy == nullptr) return;
    CurrentSource& state = State();
    {
      const std::lock_guard<std::mutex> lock(state.mutex);
      std::erase(state.copies, copy);
    }
    // No replacement reaches the copy any more: it is this thread's alone.
    const std::shared_ptr<TimeSource> source = std::move(copy->source);
    delete copy;
  }
  ThreadCopyOwner(const ThreadCopyOwner&) = delete;
  ThreadCopyOwner& operator=(const ThreadCopyOwner&) = delete;
};

// The copy of this thread, made on its first read; null once the thread's destructors dropped it
// (or when there is no memory for one).
ThreadCopy* ThisThreadsCopy() noexcept {
  if (ThreadCopy* copy = threadCopy) return copy;
  if (threadCopyGone) return nullptr;
  try {
    thread_local ThreadCopyOwner owner;  // made here, before the copy it drops
    auto copy = std::make_unique<ThreadCopy>();
    CurrentSource& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.copies.push_back(copy.get());
    threadCopy = copy.release();
    return threadCopy;
  } catch (...) {
    return nullptr;
  }
}

// `published` behind a reference count of its own.
std::shared_ptr<TimeSource> MakeThreadCopy(std::shared_ptr<TimeSource> published) {
  TimeSource* const source = published.get();
  return std::shared_ptr<TimeSource>(
      source, [held = std::move(published)](TimeSource*) mutable { held.reset(); }, CacheLineAllocator<TimeSource>());
}

// Current() when this thread has no copy of the source yet: makes it from the published pointer.
[[gnu::noinline]] std::shared_ptr<TimeSource> CurrentFromPublished() noexcept {
  ThreadCopy* const copy = ThisThreadsCopy();
  if (copy == nullptr) return State().current.Load();
  const FlagGuard busy(copy->busy);
  if (!copy->source) {
    // The published pointer is read while `busy` is held: a replacement published after this
    // read takes the copy away when `busy` is free again.
    std::shared_ptr<TimeSource> published = State().current.Load();
    try {
      copy->source = MakeThreadCopy(published);
    } catch (...) {
      return published;
    }
  }
  return copy->source;
}

void Install(std::shared_ptr<TimeSource> source) {
  std::vector<std::shared_ptr<TimeSource>> released;
  CurrentSource& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.Install(std::move(source), released);
}

}  // namespace

std::string TimeSource::ToString() const {
  Internal::RegisterLibrary();
  const Platform::TypeInfo& type = GetType();
  if (const Platform::Attribute* name = type.FindAttribute("Inkwell.Time.TimeSourceAttribute", false)) {
    return name->Argument(0).ToString() + " (time source)";
  }
  return std::string(type.Name());
}

std::shared_ptr<TimeSource> TimeSource::Current() noexcept {
  if (ThreadCopy* const copy = threadCopy) {
    const FlagGuard busy(copy->busy);
    if (copy->source) return copy->source;
  }
  return CurrentFromPublished();
}

void TimeSource::SetCurrent(std::shared_ptr<TimeSource> source) {
  if (!source) throw Platform::ArgumentNullException("value");
  Install(std::move(source));
}

void TimeSource::ResetForTesting() { Install(State().initial); }

}  // namespace Inkwell::Time
