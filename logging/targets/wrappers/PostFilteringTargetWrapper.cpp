/*
 * Picks one filter per batch through EvaluateAllRules, then forwards only the events that filter
 * accepts. The rule list is kept as an immutable vector snapshot that SetRules swaps as a whole,
 * so each write and each initialisation reads one consistent list even while the rules are
 * replaced. A single event goes through the same batch path.
 */
#include "logging/targets/wrappers/PostFilteringTargetWrapper.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "platform/Value.h"

namespace Inkwell::Targets::Wrappers {

namespace {

// Only a result equal to Platform::Value(true) counts; any other value counts as false.
bool IsTrue(const Conditions::ConditionExpression& condition, const LogEventInfo& logEvent) {
  return condition.Evaluate(logEvent) == Platform::Value(true);
}

}  // namespace

// Starts with an empty list, and SetRules always stores a fresh one, so dereferencing
// rules_.Load() always finds a list.
PostFilteringTargetWrapper::PostFilteringTargetWrapper()
    : rules_(std::make_shared<const std::vector<std::shared_ptr<FilteringRule>>>()) {}

PostFilteringTargetWrapper::PostFilteringTargetWrapper(std::shared_ptr<Target> wrappedTarget)
    : PostFilteringTargetWrapper() {
  SetWrappedTarget(std::move(wrappedTarget));
}

PostFilteringTargetWrapper::~PostFilteringTargetWrapper() = default;

// Returns a copy; changing it does not affect the wrapper until it is passed to SetRules.
std::vector<std::shared_ptr<FilteringRule>> PostFilteringTargetWrapper::Rules() const { return *rules_.Load(); }

void PostFilteringTargetWrapper::SetRules(std::vector<std::shared_ptr<FilteringRule>> rules) {
  rules_.Store(std::make_shared<const std::vector<std::shared_ptr<FilteringRule>>>(std::move(rules)));
}

void PostFilteringTargetWrapper::InitializeTarget() {
  // Base initialisation runs first; the first bad rule then throws.
  WrapperTargetBase::InitializeTarget();
  for (const auto& rule : *rules_.Load()) {
    // A null rule entry is reported as a missing Exists.
    if (!rule || !rule->Exists()) {
      throw InkwellConfigurationException("PostFilteringTargetWrapper When-Rules with unassigned Exists-property.");
    }
    if (!rule->Filter()) {
      throw InkwellConfigurationException("PostFilteringTargetWrapper When-Rules with unassigned Filter-property.");
    }
  }
}

void PostFilteringTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  // A one-element batch, so a single event goes through the same rule choice and filtering as a
  // batch.
  std::vector<AsyncLogEventInfo> single{logEvent};
  Write(single);
}

std::shared_ptr<Conditions::ConditionExpression> PostFilteringTargetWrapper::EvaluateAllRules(
    const std::vector<AsyncLogEventInfo>& logEvents) const {
  // Loaded once, so every event in the batch is tested against the same rules.
  const auto rules = rules_.Load();
  if (rules->empty()) return DefaultFilter();
  // Events form the outer loop and rules the inner one. Example: with rules r1, r2 and events e1,
  // e2, if r2 holds for e1 and r1 only for e2, r2's filter wins.
  for (const AsyncLogEventInfo& logEvent : logEvents) {
    for (const auto& rule : *rules) {
      // A rule without Exists is skipped here rather than rejected.
      const auto exists = rule->Exists();
      if (exists && IsTrue(*exists, *logEvent.LogEvent())) {
        InternalLogger::Trace("{0}: Rule matched: {1}", *this, *exists);
        return rule->Filter();
      }
    }
  }
  return DefaultFilter();
}

void PostFilteringTargetWrapper::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  InternalLogger::Trace("{0}: Running on {1} events", *this, static_cast<int32_t>(logEvents.size()));
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  const auto filter = EvaluateAllRules(logEvents);
  // No filter at all: the batch goes on as it is.
  if (!filter) {
    wrapped->WriteAsyncLogEvents(logEvents);
    return;
  }
  InternalLogger::Trace("{0}: Filter to apply: {1}", *this, *filter);
  std::vector<AsyncLogEventInfo> kept;
  kept.reserve(logEvents.size());
  for (const AsyncLogEventInfo& logEvent : logEvents) {
    if (IsTrue(*filter, *logEvent.LogEvent())) {
      kept.push_back(logEvent);
    } else {
      // Dropped events complete here; kept ones complete through the wrapped target.
      logEvent.Continuation()(nullptr);
    }
  }
  InternalLogger::Trace("{0}: After filtering: {1} events.", *this, static_cast<int32_t>(kept.size()));
  // When every event is dropped, the wrapped target is not called at all.
  if (kept.empty()) return;
  InternalLogger::Trace("{0}: Sending to {1}", *this, *wrapped);
  wrapped->WriteAsyncLogEvents(kept);
}

}  // namespace Inkwell::Targets::Wrappers
