// RetryingTargetWrapper ("RetryingWrapper"): writes an event again after a failed write, up to
// RetryCount tries in all (3), sleeping RetryDelayMilliseconds (100) before a retry, in slices of
// at most 100 ms; when the wrapper is closed meanwhile the retries stop ("{0}): Target closed.
// Aborting."). Each failure writes Warn "{0}: Error while writing to '{1}'. Try {2}/{3}"; the last
// one "{0}: Too many retries. Aborting." and the event's continuation gets that error.
//
// Writes reach the wrapped target under the retry lock (a recursive mutex, in place of the target
// lock). With EnableBatchWrite (true) a list goes on as one list and only the first failing event of
// the batch sleeps before its first retry (later tries always sleep); without it the events go on
// one by one. A retry runs on the thread that reports the failure, and the delay blocks that thread.
// A try that fails during the call that made it is retried from the loop of the first call, not from
// inside its continuation, so many retries do not grow the stack.
//
// The sleeper (std::this_thread::sleep_for by default) can be replaced for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class RetryingTargetWrapper : public WrapperTargetBase, public std::enable_shared_from_this<RetryingTargetWrapper> {
 public:
  using IntLayout = std::shared_ptr<Layouts::TypedLayout<int32_t>>;
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  RetryingTargetWrapper();
  RetryingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t retryCount, int32_t retryDelayMilliseconds);
  ~RetryingTargetWrapper() override;

  IntLayout RetryCount() const { return retryCount_.Load(); }
  void SetRetryCount(IntLayout value) { retryCount_.Store(std::move(value)); }
  IntLayout RetryDelayMilliseconds() const { return retryDelayMilliseconds_.Load(); }
  void SetRetryDelayMilliseconds(IntLayout value) { retryDelayMilliseconds_.Store(std::move(value)); }
  bool EnableBatchWrite() const noexcept { return enableBatchWrite_.load(std::memory_order_acquire); }
  void SetEnableBatchWrite(bool value) noexcept { enableBatchWrite_.store(value, std::memory_order_release); }

  // Null restores the real sleep.
  void SetSleeper(Sleeper sleeper);

 protected:
  void Write(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents) override;
  using WrapperTargetBase::Write;

 private:
  struct RetryState;
  // Whether to sleep before retrying after the given failed try.
  using RetryRule = std::function<bool(int32_t tryNumber)>;

  // The event with a continuation that retries it by `rule`; its first write is the caller's.
  std::shared_ptr<RetryState> MakeRetryState(const AsyncLogEventInfo& logEvent, RetryRule rule);
  // Writes the event and goes on retrying while its tries fail during the call.
  static void RunTries(const std::shared_ptr<RetryState>& state);
  // One failure: true to try again; false when the event's continuation got the error.
  bool HandleFailure(RetryState& state, const std::exception_ptr& error);
  void Sleep(std::chrono::milliseconds duration) const;

  Internal::PublishedPointer<Layouts::TypedLayout<int32_t>> retryCount_;
  Internal::PublishedPointer<Layouts::TypedLayout<int32_t>> retryDelayMilliseconds_;
  std::atomic<bool> enableBatchWrite_{true};
  std::recursive_mutex retryLock_;
  Internal::PublishedPointer<const Sleeper> sleeper_;
};

}  // namespace Inkwell::Targets::Wrappers
