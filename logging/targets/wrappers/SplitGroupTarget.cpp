/*
 * Sends each event, alone or in a list, to every member of a snapshot of the group. With several
 * members, each event's continuation is wrapped by CountedContinuation. That wrapper waits for one
 * report from each member and then passes their combined errors to the event's own continuation.
 */
#include "logging/targets/wrappers/SplitGroupTarget.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/internal/AsyncHelpers.h"
#include "platform/Exception.h"

namespace Inkwell::Targets::Wrappers {

AsyncContinuation SplitGroupTarget::CountedContinuation(AsyncContinuation asyncContinuation, int32_t count) {
  struct State {
    AsyncContinuation outer;
    std::mutex mutex;
    std::vector<std::exception_ptr> errors;
    std::atomic<int32_t> pending;
  };
  // Shared by every copy of the returned continuation; the outer continuation runs only when
  // exactly count calls have been made.
  auto state = std::make_shared<State>();
  state->outer = std::move(asyncContinuation);
  state->pending.store(count);
  return AsyncContinuation([state](const std::exception_ptr& error) {
    if (error) {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->errors.push_back(error);
    }
    // The error is stored before the decrement, so the call that brings pending to 0 finds every
    // error in the list. With count 2 and one failing member, the second call passes the combined
    // result on.
    const int32_t remaining = state->pending.fetch_sub(1) - 1;
    if (remaining == 0) {
      std::exception_ptr combined;
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        combined = Internal::AsyncHelpers::GetCombinedException(state->errors);
      }
      if (InternalLogger::IsTraceEnabled()) {
        InternalLogger::Trace("SplitGroup: Combined exception: {0}",
                              combined ? Platform::ExceptionToString(combined) : std::string());
      }
      state->outer(combined);
    } else {
      InternalLogger::Trace("SplitGroup: {0} remaining.", remaining);
    }
  });
}

void SplitGroupTarget::Write(const AsyncLogEventInfo& logEvent) {
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  if (members->empty()) {
    logEvent.Continuation()(nullptr);
    return;
  }
  AsyncLogEventInfo forwarded = logEvent;
  // With one member, its report goes straight to the event's own continuation.
  if (members->size() > 1) {
    forwarded = AsyncLogEventInfo(logEvent.LogEvent(),
                                  CountedContinuation(logEvent.Continuation(), static_cast<int32_t>(members->size())));
  }
  for (const std::shared_ptr<Target>& member : *members) member->WriteAsyncLogEvent(forwarded);
}

void SplitGroupTarget::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  InternalLogger::Trace("{0}: Writing {1} events", *this, static_cast<int32_t>(logEvents.size()));
  if (logEvents.size() == 1) {
    Write(logEvents.front());
    return;
  }
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  if (members->empty() || logEvents.empty()) {
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(nullptr);
    return;
  }
  // Each event's continuation is wrapped once and shared by all members, so it counts one report
  // per member.
  if (members->size() > 1) {
    for (AsyncLogEventInfo& logEvent : logEvents) {
      logEvent = AsyncLogEventInfo(logEvent.LogEvent(), CountedContinuation(logEvent.Continuation(),
                                                                            static_cast<int32_t>(members->size())));
    }
  }
  for (std::size_t index = 0; index < members->size(); ++index) {
    const std::shared_ptr<Target>& member = (*members)[index];
    InternalLogger::Trace("{0}: Sending {1} events to {2}", *this, static_cast<int32_t>(logEvents.size()), *member);
    if (index + 1 < members->size()) {
      // Every member but the last gets a copy, since WriteAsyncLogEvents takes the list by
      // non-const reference; the last member gets the original.
      std::vector<AsyncLogEventInfo> copy = logEvents;
      member->WriteAsyncLogEvents(copy);
    } else {
      member->WriteAsyncLogEvents(logEvents);
    }
  }
}

}  // namespace Inkwell::Targets::Wrappers
