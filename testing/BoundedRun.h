// FinishesWithin: runs a body on a thread of its own and waits for it at most `limit`, so that a
// test of something that used to hang or spin fails instead of hanging the run. The limit is a
// bound for a fault, not a measurement: give it seconds of slack, far beyond the body's real time.
//
// A body that does not finish in time is left running (its thread is detached): whatever it uses
// must stay alive on its own, so capture objects by shared_ptr, never by reference to the test's
// locals.
//
// Example:
//   auto queue = std::make_shared<AsyncRequestQueue>(0, AsyncTargetWrapperOverflowAction::Discard);
//   EXPECT_TRUE(TestSupport::FinishesWithin(std::chrono::seconds(10), [queue] { queue->Enqueue(item); }));
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace TestSupport {

inline bool FinishesWithin(std::chrono::milliseconds limit, std::function<void()> body) {
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  std::thread worker([state, body = std::move(body)] {
    body();
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->finished = true;
    }
    state->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->done.wait_for(lock, limit, [&state] { return state->finished; })) {
    lock.unlock();
    worker.join();
    return true;
  }
  worker.detach();
  return false;
}

// Whether the condition comes to hold within a few seconds (for what another thread or the thread
// pool finishes); polls it every millisecond.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace TestSupport
