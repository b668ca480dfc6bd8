/*
 * Routes each event through the members of a fallback group. WrapForFallback replaces the event's
 * continuation with one that owns a shared FallbackState. When a member reports,
 * FallbackContinuation either finishes the original continuation or hands the same state to the
 * next member. The group-wide currentTarget_ picks the starting member; a failure moves it on, and
 * a success resets it to 0 when ReturnToFirstOnSuccess is set. Because the state holds its own
 * snapshot of the members, every try of one event stays on the same list even if the members are
 * replaced meanwhile.
 */
#include "logging/targets/wrappers/FallbackGroupTarget.h"

#include <memory>
#include <utility>

#include "logging/InternalLogger.h"

namespace Inkwell::Targets::Wrappers {

// One state per event. Members are tried one after the other (each try starts from the previous
// one's continuation), so the counters never change on two threads at once.
struct FallbackGroupTarget::FallbackState {
  // weak_from_this is empty when no shared_ptr owns the group; then only the raw pointer below
  // refers to it.
  std::shared_ptr<FallbackGroupTarget> keepAlive;  // null for a group no shared_ptr owns
  FallbackGroupTarget* group = nullptr;
  std::shared_ptr<const TargetList> members;
  AsyncLogEventInfo original;
  std::atomic<int64_t> targetToInvoke{0};
  std::atomic<int64_t> tryCounter{0};
};

void FallbackGroupTarget::WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) { Write(logEvent); }

// A one-event list goes through Write. With batching on, every event gets its own state, but the
// whole batch starts at a single member.
void FallbackGroupTarget::WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents) {
  if (logEvents.size() == 1) {
    Write(logEvents.front());
    return;
  }
  if (!EnableBatchWrite()) {
    for (const AsyncLogEventInfo& logEvent : logEvents) Write(logEvent);
    return;
  }
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  if (members->empty()) {
    // With no members, each event completes at once with no error.
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(nullptr);
    return;
  }
  const int64_t index = currentTarget_.load() % static_cast<int64_t>(members->size());
  for (AsyncLogEventInfo& logEvent : logEvents) logEvent = WrapForFallback(logEvent, members, index);
  (*members)[static_cast<std::size_t>(index)]->WriteAsyncLogEvents(logEvents);
}

void FallbackGroupTarget::Write(const AsyncLogEventInfo& logEvent) {
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  if (members->empty()) {
    logEvent.Continuation()(nullptr);
    return;
  }
  // The modulo keeps the index valid when the members were replaced by fewer.
  const int64_t index = currentTarget_.load() % static_cast<int64_t>(members->size());
  (*members)[static_cast<std::size_t>(index)]->WriteAsyncLogEvent(WrapForFallback(logEvent, members, index));
}

AsyncLogEventInfo FallbackGroupTarget::WrapForFallback(const AsyncLogEventInfo& logEvent,
                                                       const std::shared_ptr<const TargetList>& members,
                                                       int64_t index) {
  // Example: with three members and a start index of 1, members 0 and 2 precalculate.
  for (std::size_t other = 0; other < members->size(); ++other) {
    if (static_cast<int64_t>(other) != index) (*members)[other]->PrecalculateVolatileLayouts(*logEvent.LogEvent());
  }

  auto state = std::make_shared<FallbackState>();
  state->keepAlive = std::static_pointer_cast<FallbackGroupTarget>(weak_from_this().lock());
  state->group = this;
  state->members = members;
  state->original = logEvent;
  state->targetToInvoke.store(index);
  return AsyncLogEventInfo(logEvent.LogEvent(), FallbackContinuation(std::move(state)));
}

AsyncContinuation FallbackGroupTarget::FallbackContinuation(std::shared_ptr<FallbackState> state) {
  return AsyncContinuation([state = std::move(state)](const std::exception_ptr& error) {
    FallbackGroupTarget& group = *state->group;
    const TargetList& targets = *state->members;
    const int64_t count = static_cast<int64_t>(targets.size());
    const int64_t inUse = state->targetToInvoke.load();
    // inUse is always a valid index, since it came from a modulo over this same snapshot or from
    // (inUse + 1) % count.
    const Target& used = *targets[static_cast<std::size_t>(inUse)];
    if (!error) {
      if (group.ReturnToFirstOnSuccess() && group.currentTarget_.load() != 0) {
        InternalLogger::Debug("{0}: Target '{1}' succeeded. Returning to the first one.", group, used);
        group.currentTarget_.store(0);
      }
      state->original.Continuation()(nullptr);
      return;
    }
    // tryCounter counts failures. With three members, failures 1 and 2 move on to the next member;
    // the third (tries == 3) ends the event with its error.
    const int64_t tries = state->tryCounter.fetch_add(1) + 1;
    const int64_t next = (inUse + 1) % count;
    int64_t expected = inUse;
    // If another event already moved the index, expected no longer matches and the index is left
    // as it is.
    group.currentTarget_.compare_exchange_strong(expected, next);
    if (tries < count) {
      const std::shared_ptr<Target>& nextTarget = targets[static_cast<std::size_t>(next)];
      InternalLogger::Warn(error, "{0}: Target '{1}' failed. Fallback to next: `{2}`", group, used, *nextTarget);
      state->targetToInvoke.store(next);
      // The new continuation shares the same state, so tryCounter keeps counting across members.
      nextTarget->WriteAsyncLogEvent(AsyncLogEventInfo(state->original.LogEvent(), FallbackContinuation(state)));
      return;
    }
    InternalLogger::Warn(error, "{0}: Target '{1}' failed. Fallback not possible", group, used);
    state->original.Continuation()(error);
  });
}

}  // namespace Inkwell::Targets::Wrappers
