/*
 * Sends each event to one member of the group, picked by an atomic turn counter.
 */
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"

#include <memory>

namespace Inkwell::Targets::Wrappers {

void RoundRobinGroupTarget::WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) { Write(logEvent); }

void RoundRobinGroupTarget::Write(const AsyncLogEventInfo& logEvent) {
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  if (members->empty()) {
    logEvent.Continuation()(nullptr);
    return;
  }
  // The first turn wraps UINT32_MAX to 0; with 3 members, events then go to members 0, 1, 2, 0.
  const uint32_t turn = currentTarget_.fetch_add(1) + 1;  // unsigned: wraps from the largest value to 0
  (*members)[turn % members->size()]->WriteAsyncLogEvent(logEvent);
}

}  // namespace Inkwell::Targets::Wrappers
