/*
 * Queues work items together with the execution context captured when each is queued, and runs
 * them only when the test calls RunNext or RunAll, one at a time on the caller's thread. The mutex
 * guards only the deque: an item is popped under the lock and run after the lock is released, so
 * an item can queue further work, which RunAll then runs as well. ScopedThreadPool installs a pool
 * and reinstalls the previous one when it is destroyed.
 */
#include "testing/ManualThreadPool.h"

#include <utility>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"

namespace TestSupport {

void ManualThreadPool::QueueUserWorkItem(WorkItem item) {
  // An empty item is dropped and never counts toward Pending.
  if (!item) return;
  // The context is captured on the queueing thread, before the lock is taken.
  Item entry{std::move(item), Platform::ExecutionContext::Capture()};
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(entry));
}

bool ManualThreadPool::RunNext() {
  Item item;
  {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
  }
  try {
    item.context.Run(item.work);
  } catch (...) {
    Platform::Trace::WriteLine(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                                Platform::Wordings::ThreadPoolItemFailed,
                                                Platform::ExceptionToString(std::current_exception())));
  }
  return true;
}

size_t ManualThreadPool::RunAll() {
  size_t ran = 0;
  while (RunNext()) ++ran;
  return ran;
}

size_t ManualThreadPool::Pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

ScopedThreadPool::ScopedThreadPool(std::shared_ptr<Platform::IThreadPool> pool)
    : previous_(Platform::IThreadPool::Install(std::move(pool))) {}

ScopedThreadPool::~ScopedThreadPool() { Platform::IThreadPool::Install(std::move(previous_)); }

}  // namespace TestSupport
