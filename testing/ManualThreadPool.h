// ManualThreadPool: an IThreadPool that keeps queued items until the test runs them, on the test's
// own thread; it never starts a thread or sleeps. ScopedThreadPool installs a pool as
// IThreadPool::Current() for one scope.
//
// Queueing is safe from any thread. Each item keeps the flow values (AsyncLocal) captured when it
// was queued and runs with them; an exception that escapes an item is written to Platform::Trace,
// as the real pool does.
//
// Example:
//   auto pool = std::make_shared<TestSupport::ManualThreadPool>();
//   TestSupport::ScopedThreadPool installed(pool);
//   target.FlushAsync(...);   // queues its work on IThreadPool::Current()
//   EXPECT_EQ(pool->RunAll(), 1u);
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/AsyncLocal.h"
#include "platform/ThreadPool.h"

namespace TestSupport {

class ManualThreadPool final : public Platform::IThreadPool {
 public:
  void QueueUserWorkItem(WorkItem item) override;

  // RunNext: runs the oldest item; false when none is queued.
  bool RunNext();
  // RunAll: runs items until none is left, including items queued meanwhile; returns how many ran.
  size_t RunAll();
  // Pending: items queued and not yet run.
  size_t Pending() const;

 private:
  struct Item {
    WorkItem work;
    Platform::ExecutionContext context;
  };
  mutable std::mutex mutex_;
  std::deque<Item> items_;
};

// Installs a pool as IThreadPool::Current() for the lifetime of the object.
class ScopedThreadPool {
 public:
  explicit ScopedThreadPool(std::shared_ptr<Platform::IThreadPool> pool);
  ~ScopedThreadPool();
  ScopedThreadPool(const ScopedThreadPool&) = delete;
  ScopedThreadPool& operator=(const ScopedThreadPool&) = delete;

 private:
  std::shared_ptr<Platform::IThreadPool> previous_;
};

}  // namespace TestSupport
