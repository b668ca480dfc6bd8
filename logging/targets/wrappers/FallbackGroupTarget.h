// FallbackGroupTarget ("FallbackGroup"): writes each event to the current member; when that member
// fails, to the next one, until one succeeds or every member has been tried.
//
// - The current member's index is shared by all events (64-bit, read and changed atomically; the
//   group takes no target lock): once a member failed, later events start at the next one, until a
//   success with ReturnToFirstOnSuccess sets it back to 0. A failure moves the index on only when
//   it still points at the failed member (compare-and-exchange), so two threads failing on one
//   member move it once.
// - Before the first write every other member precalculates the event's volatile layouts, so a
//   later fallback renders what was captured on the logging thread.
// - Every failure but the last is written at Warn "{0}: Target '{1}' failed. Fallback to next:
//   `{2}`"; the last one, "{0}: Target '{1}' failed. Fallback not possible", reaches the event's
//   continuation. A group without members completes every event at once.
// - EnableBatchWrite (true): a batch goes whole to the current member; otherwise event by event.
// - The continuations handed to members keep the group alive (when it is owned by a shared_ptr).
//
// Example:
//   auto group = std::make_shared<FallbackGroupTarget>(FallbackGroupTarget::TargetList{primary, spare});
//   group->SetReturnToFirstOnSuccess(true);
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class FallbackGroupTarget : public CompoundTargetBase {
 public:
  FallbackGroupTarget() = default;
  explicit FallbackGroupTarget(TargetList targets) : CompoundTargetBase(std::move(targets)) {}

  bool ReturnToFirstOnSuccess() const noexcept { return returnToFirstOnSuccess_.load(std::memory_order_relaxed); }
  void SetReturnToFirstOnSuccess(bool value) noexcept { returnToFirstOnSuccess_.store(value, std::memory_order_relaxed); }
  bool EnableBatchWrite() const noexcept { return enableBatchWrite_.load(std::memory_order_relaxed); }
  void SetEnableBatchWrite(bool value) noexcept { enableBatchWrite_.store(value, std::memory_order_relaxed); }

  // The index of the member the next event starts at.
  int64_t CurrentTarget() const noexcept { return currentTarget_.load(); }

 protected:
  using CompoundTargetBase::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) override;
  void WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents) override;

 private:
  // The event with a continuation that falls back from member `index` to the next ones.
  AsyncLogEventInfo WrapForFallback(const AsyncLogEventInfo& logEvent, const std::shared_ptr<const TargetList>& members,
                                    int64_t index);

  struct FallbackState;
  // The continuation of one event's tries; each member tried gets a copy over the same state.
  static AsyncContinuation FallbackContinuation(std::shared_ptr<FallbackState> state);

  std::atomic<int64_t> currentTarget_{0};
  std::atomic<bool> returnToFirstOnSuccess_{false};
  std::atomic<bool> enableBatchWrite_{true};
};

}  // namespace Inkwell::Targets::Wrappers
