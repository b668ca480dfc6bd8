/*
 * Implements choosing the process's pool and the real pool behind it. IThreadPool::Current and
 * Install share one Installed record that is never destroyed. ThreadPool owns a State that its
 * detached workers and its one monitor thread also hold, so the queue, counters and condition
 * variables outlive the ThreadPool object. QueueUserWorkItem pushes the item with its captured
 * ExecutionContext under State::mutex, then wakes an idle worker or starts one up to minWorkers,
 * and starts the monitor on first use. Workers pop items and run them outside the lock, and the
 * monitor adds a worker when queued items make no progress.
 */
#include "platform/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/AsyncLocal.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// `any` mirrors whether `pool` is non-null and is written only under `mutex`, so Current can skip
// the mutex while nothing is installed.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<IThreadPool> pool;
  std::atomic<bool> any{false};
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed: work may be queued during exit
  return *installed;
}

// hardware_concurrency may report 0 when the count is unknown; the max turns that, and a single
// processor, into 2 workers.
int DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::max(2, static_cast<int>(processors));
}

}  // namespace

std::shared_ptr<IThreadPool> IThreadPool::Current() {
  Installed& installed = GetInstalled();
  // Acquire pairs with Install's release store; the null check under the lock is still needed
  // because Install may clear the pool between the load and the lock.
  if (installed.any.load(std::memory_order_acquire)) {
    std::lock_guard lock(installed.mutex);
    if (installed.pool) return installed.pool;
  }
  return ThreadPool::Shared();
}

std::shared_ptr<IThreadPool> IThreadPool::Install(std::shared_ptr<IThreadPool> pool) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  installed.any.store(pool != nullptr, std::memory_order_release);
  return std::exchange(installed.pool, std::move(pool));
}

struct ThreadPool::State : std::enable_shared_from_this<ThreadPool::State> {
  struct Item {
    WorkItem work;
    ExecutionContext context;
  };

  // Example: default Options on a 4-processor machine give minWorkers 4 and maxWorkers 256;
  // minWorkers 8 with maxWorkers 4 raises maxWorkers to 8.
  explicit State(Options options) : options(options) {
    if (this->options.minWorkers <= 0) this->options.minWorkers = DefaultWorkers();
    this->options.maxWorkers = std::max(this->options.maxWorkers, this->options.minWorkers);
  }

  Options options;
  mutable std::mutex mutex;
  std::condition_variable workAvailable;
  std::condition_variable monitorWake;
  std::deque<Item> queue;
  int workers = 0;
  int idle = 0;
  uint64_t taken = 0;  // items taken so far: the monitor's measure of progress
  bool monitorStarted = false;
  bool shutdown = false;

  // Starts one worker; called with the lock held. A system that refuses a thread leaves the
  // items to the workers there are (and to the monitor's next attempt).
  void StartWorker() {
    try {
      // The captured shared_ptr keeps State alive for the thread's life; the new thread blocks on
      // `mutex` until the caller releases it, and `workers` counts only threads that really
      // started.
      std::thread([self = shared_from_this()] { self->WorkerLoop(); }).detach();
      ++workers;
    } catch (const std::system_error&) {
    }
  }

  void StartMonitor() {
    try {
      std::thread([self = shared_from_this()] { self->MonitorLoop(); }).detach();
      // Stays false when the thread cannot start, so the next QueueUserWorkItem tries again.
      monitorStarted = true;
    } catch (const std::system_error&) {
    }
  }

  static void Run(Item& item) {
    try {
      item.context.Run(item.work);
    } catch (...) {
      Trace::WriteLine(Format(CultureInfo::InvariantCulture(), Wordings::ThreadPoolItemFailed,
                              ExceptionToString(std::current_exception())));
    }
  }

  void WorkerLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The queue is checked before `shutdown`, so after the pool is destroyed its workers still
      // drain every queued item before exiting.
      if (!queue.empty()) {
        Item item = std::move(queue.front());
        queue.pop_front();
        // Counted when the item is taken, not when it finishes, so the monitor sees progress even
        // while items block.
        ++taken;
        lock.unlock();
        Run(item);
        item = Item{};  // the item's captures are released before the lock is taken again
        lock.lock();
        continue;
      }
      if (shutdown) break;
      ++idle;
      const bool woken =
          workAvailable.wait_for(lock, options.idleTimeout, [this] { return !queue.empty() || shutdown; });
      --idle;
      // wait_for returns false only on a timeout with nothing to do; e.g. with minWorkers 2 and 3
      // workers, the first to idle for idleTimeout exits, leaving 2.
      if (!woken && workers > options.minWorkers) break;
    }
    --workers;
  }

  void MonitorLoop() {
    std::unique_lock lock(mutex);
    while (!shutdown) {
      monitorWake.wait(lock, [this] { return shutdown || !queue.empty(); });
      if (shutdown) break;
      const uint64_t before = taken;
      // Only shutdown ends this wait early; new items' notifications re-check the predicate and
      // the full starvationDelay is still waited.
      monitorWake.wait_for(lock, options.starvationDelay, [this] { return shutdown; });
      if (shutdown) break;
      // Adds at most one worker per delay: with every worker blocked and items waiting, each delay
      // in which nothing is taken starts one more, until maxWorkers.
      if (!queue.empty() && idle == 0 && taken == before && workers < options.maxWorkers) StartWorker();
    }
  }
};

ThreadPool::ThreadPool() : ThreadPool(Options{}) {}

ThreadPool::ThreadPool(Options options) : state_(std::make_shared<State>(options)) {}

// Does not join; the detached threads hold their own reference to State, so they finish the queue
// and exit after this object is gone.
ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->shutdown = true;
  }
  state_->workAvailable.notify_all();
  state_->monitorWake.notify_all();
}

std::shared_ptr<ThreadPool> ThreadPool::Shared() {
  static auto* shared = new std::shared_ptr<ThreadPool>(std::make_shared<ThreadPool>());
  return *shared;
}

void ThreadPool::QueueUserWorkItem(WorkItem item) {
  if (!item) return;
  // The context is captured on the queuing thread, so the item later runs with that thread's flow
  // values.
  State::Item entry{std::move(item), ExecutionContext::Capture()};
  State& state = *state_;
  bool wake = false;
  {
    std::lock_guard lock(state.mutex);
    state.queue.push_back(std::move(entry));
    // With no worker idle and minWorkers already running, the item waits for a busy worker or for
    // the monitor to add one.
    if (state.idle > 0) {
      wake = true;
    } else if (state.workers < state.options.minWorkers) {
      state.StartWorker();
    }
    if (!state.monitorStarted) state.StartMonitor();
  }
  if (wake) state.workAvailable.notify_one();
  state.monitorWake.notify_one();
}

int ThreadPool::Workers() const {
  std::lock_guard lock(state_->mutex);
  return state_->workers;
}

size_t ThreadPool::Pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace Platform
