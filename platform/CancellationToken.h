// Cooperative cancellation: a CancellationTokenSource owns a shared state; the CancellationTokens it
// hands out read it. Work polls IsCancellationRequested(), calls ThrowIfCancellationRequested(), or
// registers a callback. Copies of a source or token share the one state; every member is safe from
// any thread.
//
// Example:
//   Platform::CancellationTokenSource source;
//   Platform::CancellationTokenRegistration onCancel = source.Token().Register([] { StopWaiting(); });
//   source.Cancel();  // runs StopWaiting() once, on this thread
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace Platform {

namespace CancellationInternal {

struct State {
  std::atomic<bool> canceled{false};
  std::mutex mutex;
  std::condition_variable callbackDone;
  uint64_t lastId = 0;
  std::map<uint64_t, std::function<void()>> callbacks;  // not yet run
  uint64_t runningId = 0;                                // the callback Cancel runs now (0: none)
  std::thread::id runningThread;
};

}  // namespace CancellationInternal

// A registered callback. Dispose (also run by the destructor) removes it when it has not run yet;
// when Cancel is running it on another thread just then, Dispose waits for it to return (never when
// called from inside the callback itself). Move-only.
class CancellationTokenRegistration {
 public:
  CancellationTokenRegistration() noexcept = default;
  CancellationTokenRegistration(CancellationTokenRegistration&& other) noexcept
      : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
  CancellationTokenRegistration& operator=(CancellationTokenRegistration&& other) noexcept {
    if (this != &other) {
      Dispose();
      state_ = std::move(other.state_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  CancellationTokenRegistration(const CancellationTokenRegistration&) = delete;
  CancellationTokenRegistration& operator=(const CancellationTokenRegistration&) = delete;
  ~CancellationTokenRegistration() { Dispose(); }

  void Dispose() noexcept;

 private:
  friend class CancellationToken;
  CancellationTokenRegistration(std::weak_ptr<CancellationInternal::State> state, uint64_t id) noexcept
      : state_(std::move(state)), id_(id) {}

  std::weak_ptr<CancellationInternal::State> state_;
  uint64_t id_ = 0;
};

class CancellationToken {
 public:
  // A token that can never be canceled (the same as None()).
  CancellationToken() noexcept = default;
  static CancellationToken None() noexcept { return CancellationToken(); }

  // IsCancellationRequested: whether the source has been canceled.
  bool IsCancellationRequested() const noexcept {
    return state_ && state_->canceled.load(std::memory_order_acquire);
  }
  // CanBeCanceled: false for None().
  bool CanBeCanceled() const noexcept { return state_ != nullptr; }
  // ThrowIfCancellationRequested: raises OperationCanceledException "The operation was canceled."
  // once the source has been canceled.
  void ThrowIfCancellationRequested() const;

  // Register: runs callback once when the source is canceled (on the thread that calls Cancel), or
  // at once on this thread when it already is; never while a lock of the token is held. On None()
  // nothing is registered. The registration removes the callback when disposed or destroyed.
  [[nodiscard]] CancellationTokenRegistration Register(std::function<void()> callback) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<CancellationInternal::State> state) noexcept : state_(std::move(state)) {}

  std::shared_ptr<CancellationInternal::State> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource() : state_(std::make_shared<CancellationInternal::State>()) {}

  // Cancel: sets the flag and runs the registered callbacks once, most recent first, on this thread
  // and outside every lock; later calls do nothing more. When callbacks raise, the others still run
  // and the first exception is raised again afterwards.
  void Cancel();
  bool IsCancellationRequested() const noexcept { return state_->canceled.load(std::memory_order_acquire); }
  CancellationToken Token() const noexcept { return CancellationToken(state_); }

 private:
  std::shared_ptr<CancellationInternal::State> state_;
};

}  // namespace Platform
