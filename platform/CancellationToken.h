// Cooperative cancellation: a CancellationTokenSource owns a shared flag; the CancellationTokens it
// hands out read it. Work polls IsCancellationRequested() or calls ThrowIfCancellationRequested().
// Copies of a source or token share the one flag; every member is safe from any thread.
#pragma once

#include <atomic>
#include <memory>

namespace Platform {

class CancellationToken {
 public:
  // A token that can never be canceled (the same as None()).
  CancellationToken() noexcept = default;
  static CancellationToken None() noexcept { return CancellationToken(); }

  // IsCancellationRequested: whether the source has been canceled.
  bool IsCancellationRequested() const noexcept {
    return flag_ && flag_->load(std::memory_order_acquire);
  }
  // CanBeCanceled: false for None().
  bool CanBeCanceled() const noexcept { return flag_ != nullptr; }
  // ThrowIfCancellationRequested: raises OperationCanceledException "The operation was canceled."
  // once the source has been canceled.
  void ThrowIfCancellationRequested() const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<const std::atomic<bool>> flag) noexcept : flag_(std::move(flag)) {}

  std::shared_ptr<const std::atomic<bool>> flag_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  // Cancel: sets the flag; later calls do nothing more.
  void Cancel() noexcept { flag_->store(true, std::memory_order_release); }
  bool IsCancellationRequested() const noexcept { return flag_->load(std::memory_order_acquire); }
  CancellationToken Token() const noexcept { return CancellationToken(flag_); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace Platform
