/*
 * Carries out the token's throw check, callback registration, the disposal of a registration and
 * the source's Cancel, all over the one shared State. Register and Cancel meet under its mutex.
 * Cancel then runs callbacks one at a time with the mutex released. It publishes runningId and
 * runningThread so that Dispose can tell a pending callback from one in progress.
 */
#include "platform/CancellationToken.h"

#include <exception>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledException(Wordings::OperationCanceled);
}

CancellationTokenRegistration CancellationToken::Register(std::function<void()> callback) const {
  if (!state_ || !callback) return {};
  {
    std::lock_guard lock(state_->mutex);
    // Cancel sets the flag under this same mutex, so a callback either lands in the map before
    // Cancel drains it or runs below; none is lost.
    if (!state_->canceled.load(std::memory_order_acquire)) {
      const uint64_t id = ++state_->lastId;
      state_->callbacks.emplace(id, std::move(callback));
      return CancellationTokenRegistration(state_, id);
    }
  }
  callback();
  return {};
}

void CancellationTokenRegistration::Dispose() noexcept {
  auto state = state_.lock();
  state_.reset();
  const uint64_t id = std::exchange(id_, 0);
  if (!state || id == 0) return;
  std::function<void()> removed;  // destroyed outside the lock
  std::unique_lock lock(state->mutex);
  if (auto found = state->callbacks.find(id); found != state->callbacks.end()) {
    removed = std::move(found->second);
    state->callbacks.erase(found);
    lock.unlock();
    return;
  }
  // Waiting from inside its own callback would deadlock.
  if (state->runningThread == std::this_thread::get_id()) return;
  state->callbackDone.wait(lock, [&] { return state->runningId != id; });
}

void CancellationTokenSource::Cancel() {
  CancellationInternal::State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.canceled.exchange(true, std::memory_order_acq_rel)) return;
  }
  std::exception_ptr first;
  for (;;) {
    std::function<void()> callback;
    {
      std::lock_guard lock(state.mutex);
      state.runningId = 0;
      state.runningThread = std::thread::id();
      if (state.callbacks.empty()) break;
      // The highest id is the newest registration, so callbacks run most recent first.
      auto last = std::prev(state.callbacks.end());
      state.runningId = last->first;
      state.runningThread = std::this_thread::get_id();
      callback = std::move(last->second);
      state.callbacks.erase(last);
    }
    state.callbackDone.notify_all();
    try {
      callback();
    } catch (...) {
      // The other callbacks still run; only the first exception is kept.
      if (!first) first = std::current_exception();
    }
  }
  state.callbackDone.notify_all();
  if (first) std::rethrow_exception(first);
}

}  // namespace Platform
