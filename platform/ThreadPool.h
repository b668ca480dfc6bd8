// A thread pool for short work items, reached through the small interface IThreadPool so tests can
// put a manual pool in its place (TestSupport::ManualThreadPool).
//
// Code that queues work takes IThreadPool::Current() when it is made (and accepts a pool set on
// it); Current() is the process-wide ThreadPool::Shared() unless a test installed another
// (TestSupport::ScopedThreadPool). The shared pool is made on first use and never destroyed, so
// work queued while the process exits (from a ProcessExit handler) still runs.
//
// Rules of the real pool:
// - Workers are detached threads, started on first use: up to `minWorkers` (the processor count,
//   at least 2) as items arrive.
// - Growth: when every worker is busy and queued items have waited `starvationDelay` (100 ms)
//   without any item being taken, one more worker starts, up to `maxWorkers` (256 by default); so
//   items that wait for later items cannot starve the pool. A worker above `minWorkers` that has
//   been idle for `idleTimeout` (20 s) exits.
// - Each item runs with the flow values (AsyncLocal) captured when it was queued; the worker's own
//   values come back afterwards.
// - An exception that escapes an item is caught and written to Platform::Trace (with its full
//   text); the worker goes on.
// - Destroying a ThreadPool does not wait: its workers run what is queued and then exit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

class IThreadPool {
 public:
  using WorkItem = std::function<void()>;

  virtual ~IThreadPool() = default;
  // QueueUserWorkItem: runs item once on a worker. Safe from any thread; never blocks on the item.
  virtual void QueueUserWorkItem(WorkItem item) = 0;

  // Current: the installed pool, else ThreadPool::Shared().
  static std::shared_ptr<IThreadPool> Current();
  // Install: installs a pool for the whole process (null restores the shared one) and returns the
  // one it replaces (null for the shared one). Safe from any thread.
  static std::shared_ptr<IThreadPool> Install(std::shared_ptr<IThreadPool> pool);
};

class ThreadPool final : public IThreadPool {
 public:
  struct Options {
    int minWorkers = 0;  // 0: the processor count, at least 2
    int maxWorkers = 256;
    std::chrono::milliseconds starvationDelay{100};
    std::chrono::milliseconds idleTimeout{20000};
  };

  ThreadPool();
  explicit ThreadPool(Options options);
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Shared: the process-wide pool (never destroyed).
  static std::shared_ptr<ThreadPool> Shared();

  void QueueUserWorkItem(WorkItem item) override;

  // Workers: the number of live worker threads now. Pending: items queued and not yet taken.
  int Workers() const;
  size_t Pending() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Platform
