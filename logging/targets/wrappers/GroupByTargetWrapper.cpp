/*
 * Splits each batch by rendered key before handing it to the wrapped target, while single events
 * bypass the key. The key starts as the shared empty layout, and InitializeTarget rejects both
 * that layout and null.
 */
#include "logging/targets/wrappers/GroupByTargetWrapper.h"

#include <string>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/internal/SortHelpers.h"
#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::Targets::Wrappers {

GroupByTargetWrapper::GroupByTargetWrapper() : key_(Layouts::Layout::Empty()) {}

GroupByTargetWrapper::GroupByTargetWrapper(std::shared_ptr<Target> wrappedTarget, std::shared_ptr<Layouts::Layout> key)
    : GroupByTargetWrapper() {
  SetWrappedTarget(std::move(wrappedTarget));
  SetKey(std::move(key));
}

GroupByTargetWrapper::~GroupByTargetWrapper() = default;

void GroupByTargetWrapper::InitializeTarget() {
  const std::shared_ptr<Layouts::Layout> key = Key();
  // The empty layout is recognised by pointer identity with the shared instance.
  if (!key || key == std::static_pointer_cast<Layouts::Layout>(Layouts::Layout::Empty())) {
    throw InkwellConfigurationException(
        "GroupByTargetWrapper Key-property must be assigned. Group LogEvents using blank Key not supported.");
  }
  WrapperTargetBase::InitializeTarget();
}

void GroupByTargetWrapper::Write(const AsyncLogEventInfo& logEvent) { WrappedTarget()->WriteAsyncLogEvent(logEvent); }

void GroupByTargetWrapper::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  // The key and the wrapped target are loaded once per batch, so all groups of one batch use the
  // same pair.
  const std::shared_ptr<Layouts::Layout> key = Key();
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  // Example: events with keys a, b, a become [e1, e3] and then [e2].
  auto buckets = Internal::SortHelpers::BucketSort(
      logEvents, [&](const AsyncLogEventInfo& logEvent) { return RenderLogEvent(key, *logEvent.LogEvent()); });
  for (const auto& bucket : buckets) {
    std::vector<AsyncLogEventInfo> group(bucket.Value);
    wrapped->WriteAsyncLogEvents(group);
  }
}

}  // namespace Inkwell::Targets::Wrappers
