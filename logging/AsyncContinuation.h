// AsyncContinuation: the callback a target calls when it has finished with an event (or a flush),
// with the failure, or null for success.
//
// A small handle: an empty one means "no continuation" (calling it does nothing); copies share one
// callback, so two handles are equal exactly when they are copies of one another (or both empty),
// and the hash follows the same identity. The callback may be called from any thread; it is called
// as often as the handle is called, unless it was made as a single-call wrapper.
//
// SingleCall wraps a continuation so that only its first call reaches it (the wrapped callback is
// released by that call); IsSingleCall tells such a wrapper apart in constant time, and wrapping one
// again gives it back unchanged.
//
// Example:
//   AsyncContinuation done([&](const std::exception_ptr& error) { failed = error != nullptr; });
//   AsyncContinuation once = AsyncContinuation::SingleCall(done);
//   once(nullptr);
//   once(nullptr);  // does nothing
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Inkwell {

class AsyncContinuation {
 public:
  AsyncContinuation() noexcept = default;
  AsyncContinuation(std::nullptr_t) noexcept {}  // NOLINT: an absent continuation

  // A continuation over a callable taking the failure (const std::exception_ptr&).
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, AsyncContinuation> &&
             !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> &&
             std::invocable<std::remove_cvref_t<F>&, const std::exception_ptr&>)
  AsyncContinuation(F&& function)  // NOLINT: lambdas convert where a continuation is expected
      : callback_(std::make_shared<FunctionCallback<std::remove_cvref_t<F>>>(std::forward<F>(function))) {}

  // Calls the callback with the failure (null for success); nothing when empty.
  void operator()(const std::exception_ptr& error = nullptr) const {
    // Held for the call, so a callback that drops the last handle to itself finishes safely.
    if (const std::shared_ptr<Callback> callback = callback_) callback->Invoke(error);
  }

  explicit operator bool() const noexcept { return static_cast<bool>(callback_); }
  // Whether this is a wrapper made by SingleCall.
  bool IsSingleCall() const noexcept { return callback_ != nullptr && callback_->SingleCall(); }

  // A continuation that passes only its first call on to `continuation` (atomically: of calls from
  // several threads exactly one gets through). A single-call wrapper is returned unchanged; an
  // empty continuation gives a wrapper that does nothing.
  static AsyncContinuation SingleCall(AsyncContinuation continuation) {
    if (continuation.IsSingleCall()) return continuation;
    AsyncContinuation wrapper;
    wrapper.callback_ = std::make_shared<SingleCallCallback>(std::move(continuation.callback_));
    return wrapper;
  }

  friend bool operator==(const AsyncContinuation& left, const AsyncContinuation& right) noexcept {
    return left.callback_ == right.callback_;
  }
  friend bool operator==(const AsyncContinuation& continuation, std::nullptr_t) noexcept {
    return continuation.callback_ == nullptr;
  }
  std::size_t Hash() const noexcept { return std::hash<const void*>()(callback_.get()); }

 private:
  class Callback {
   public:
    virtual ~Callback() = default;
    virtual void Invoke(const std::exception_ptr& error) = 0;
    virtual bool SingleCall() const noexcept { return false; }
  };

  template <typename F>
  class FunctionCallback final : public Callback {
   public:
    template <typename G>
    explicit FunctionCallback(G&& function) : function_(std::forward<G>(function)) {}
    void Invoke(const std::exception_ptr& error) override { std::invoke(function_, error); }

   private:
    F function_;
  };

  class SingleCallCallback final : public Callback {
   public:
    explicit SingleCallCallback(std::shared_ptr<Callback> inner) noexcept : inner_(std::move(inner)) {}
    void Invoke(const std::exception_ptr& error) override {
      if (called_.exchange(true, std::memory_order_acq_rel)) return;
      // Only the first caller gets here, so taking the inner callback is not shared.
      const std::shared_ptr<Callback> inner = std::move(inner_);
      if (inner) inner->Invoke(error);
    }
    bool SingleCall() const noexcept override { return true; }

   private:
    std::atomic<bool> called_{false};
    std::shared_ptr<Callback> inner_;
  };

  std::shared_ptr<Callback> callback_;
};

}  // namespace Inkwell

template <>
struct std::hash<Inkwell::AsyncContinuation> {
  std::size_t operator()(const Inkwell::AsyncContinuation& continuation) const noexcept { return continuation.Hash(); }
};
