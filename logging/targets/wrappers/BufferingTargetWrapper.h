// BufferingTargetWrapper ("BufferingWrapper"): collects events and writes them to the wrapped
// target as one batch.
//
// Options: BufferSize (int layout, 100: the buffer's limit, rendered once at initialisation; below
// 1 initialisation fails with InkwellConfigurationException),
// FlushTimeout (int layout in ms, -1: none; rendered per event to re-arm the flush timer),
// SlidingTimeout (true: every event pushes the timed flush back; false: the first buffered event
// starts the countdown), OverflowAction (Flush: a full buffer is written at once; Discard: only the
// newest BufferSize events are kept, the oldest dropped and completed with no error).
//
// The buffer is an AsyncRequestQueue in Discard mode. Writing the buffer takes the buffer lock (a
// recursive mutex); the flush timer's callback only tries it, for min(timeout / 2, 100) ms, and
// re-arms itself when it cannot get it. An explicit flush waits for it at most 1500 ms (then its
// continuation gets "Target {0} failed to flush after lock timeout."). Close disposes the timer
// (waiting at most 1 s for a running callback) and then drops (Discard) or writes (Flush) what is
// buffered; events still buffered after that (lock time-out, timer not disposed in time) complete
// with the lock-time-out error, so every event ends once. Make it with std::make_shared: the timer
// finds it through a weak reference. Timers come from ITimerFactory::Current() when made, or
// SetTimerFactory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/targets/wrappers/AsyncRequestQueue.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Enum.h"
#include "platform/Timer.h"

namespace Inkwell::Targets::Wrappers {

enum class BufferingTargetWrapperOverflowAction : int { Flush = 0, Discard = 1 };
PLATFORM_DECLARE_ENUM(BufferingTargetWrapperOverflowAction,
                      "Inkwell.Targets.Wrappers.BufferingTargetWrapperOverflowAction", Flush, Discard)

class BufferingTargetWrapper : public WrapperTargetBase,
                               public std::enable_shared_from_this<BufferingTargetWrapper> {
 public:
  using IntLayout = std::shared_ptr<Layouts::TypedLayout<int32_t>>;

  BufferingTargetWrapper();
  explicit BufferingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t bufferSize = 100,
                                  int32_t flushTimeout = -1);
  ~BufferingTargetWrapper() override;

  IntLayout BufferSize() const { return bufferSize_.Load(); }
  void SetBufferSize(IntLayout value) { bufferSize_.Store(std::move(value)); }
  IntLayout FlushTimeout() const { return flushTimeout_.Load(); }
  void SetFlushTimeout(IntLayout value) { flushTimeout_.Store(std::move(value)); }
  bool SlidingTimeout() const noexcept { return slidingTimeout_.load(std::memory_order_acquire); }
  void SetSlidingTimeout(bool value) noexcept { slidingTimeout_.store(value, std::memory_order_release); }
  BufferingTargetWrapperOverflowAction OverflowAction() const noexcept {
    return overflowAction_.load(std::memory_order_acquire);
  }
  void SetOverflowAction(BufferingTargetWrapperOverflowAction value) noexcept {
    overflowAction_.store(value, std::memory_order_release);
  }

  void SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory);
  // The explicit flush's wait for the buffer lock (1500 ms; tests shorten it).
  void SetFlushLockTimeout(std::chrono::milliseconds timeout) noexcept {
    flushLockTimeoutMs_.store(timeout.count(), std::memory_order_relaxed);
  }

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  using WrapperTargetBase::Write;

 private:
  void FlushCallback(int32_t timeout);
  void WriteEventsInBuffer(std::string_view reason);
  void ChangeTimer(int64_t dueTime);
  void FailBufferedEvents();

  Internal::PublishedPointer<Layouts::TypedLayout<int32_t>> bufferSize_;
  Internal::PublishedPointer<Layouts::TypedLayout<int32_t>> flushTimeout_;
  std::atomic<bool> slidingTimeout_{true};
  std::atomic<BufferingTargetWrapperOverflowAction> overflowAction_{BufferingTargetWrapperOverflowAction::Flush};

  Internal::PublishedPointer<AsyncRequestQueue> buffer_;
  std::recursive_mutex bufferLock_;
  std::mutex timerLock_;
  std::shared_ptr<Platform::ITimer> flushTimer_;  // under timerLock_
  std::atomic<bool> timerActive_{false};
  Internal::PublishedPointer<Platform::ITimerFactory> timerFactory_;
  std::atomic<int64_t> flushLockTimeoutMs_{1500};
};

}  // namespace Inkwell::Targets::Wrappers
