// AutoFlushTargetWrapper ("AutoFlushWrapper"): flushes the wrapped target after every event, or
// after the events for which Condition is true.
//
// Options: Condition (none: every event), AsyncFlush (true unless set; at initialisation an unset
// AsyncFlush becomes false when the wrapped target is a BufferingTargetWrapper),
// FlushOnConditionOnly (false: an explicit flush also flushes the wrapped target; true: it only waits
// for the pending writes).
//
// Pending writes are counted (Internal::AsyncOperationCounter): a flush of this wrapper completes
// once the writes pending when it was asked for have completed. With AsyncFlush a write's flush
// starts when the write completes without an error; without it the flush follows the write at once.
// Close starts a fresh count; flushes waiting on the old one still complete with the writes they
// wait for.
//
// Example:
//   auto wrapper = std::make_shared<AutoFlushTargetWrapper>(fileTarget);
//   wrapper->SetCondition(ConditionParser::ParseExpression("level >= LogLevel.Error"));
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "logging/conditions/ConditionExpression.h"
#include "logging/internal/AsyncOperationCounter.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class AutoFlushTargetWrapper : public WrapperTargetBase {
 public:
  AutoFlushTargetWrapper();
  explicit AutoFlushTargetWrapper(std::shared_ptr<Target> wrappedTarget);
  ~AutoFlushTargetWrapper() override;

  std::shared_ptr<Conditions::ConditionExpression> Condition() const { return condition_.Load(); }
  void SetCondition(std::shared_ptr<Conditions::ConditionExpression> condition) { condition_.Store(std::move(condition)); }
  bool AsyncFlush() const noexcept { return asyncFlush_.load(std::memory_order_acquire) != 0; }
  void SetAsyncFlush(bool value) noexcept { asyncFlush_.store(value ? 1 : 0, std::memory_order_release); }
  bool FlushOnConditionOnly() const noexcept { return flushOnConditionOnly_.load(std::memory_order_acquire); }
  void SetFlushOnConditionOnly(bool value) noexcept { flushOnConditionOnly_.store(value, std::memory_order_release); }

  // Writes counted as pending now.
  int32_t PendingOperations() const { return counter_.Load()->PendingOperations(); }

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  using WrapperTargetBase::Write;

 private:
  Internal::PublishedPointer<Conditions::ConditionExpression> condition_;
  std::atomic<int8_t> asyncFlush_{-1};  // -1 unset (reads as true)
  std::atomic<bool> flushOnConditionOnly_{false};
  Internal::PublishedPointer<Internal::AsyncOperationCounter> counter_;
};

}  // namespace Inkwell::Targets::Wrappers
