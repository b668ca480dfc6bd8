// PostFilteringTargetWrapper ("PostFilteringWrapper"): chooses one filter per batch from the
// batch's content, then keeps the events that filter accepts. The first event (in order) for which
// some rule's Exists holds picks that rule's Filter (rules tried in order per event); without a
// match, DefaultFilter; with neither, the batch goes on unfiltered. Dropped events complete at once
// with no error; the kept ones go on as one list. A single event is a batch of one.
// Initialisation fails for a rule without Exists or Filter.
#pragma once

#include <memory>
#include <vector>

#include "logging/conditions/ConditionExpression.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/targets/wrappers/FilteringRule.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class PostFilteringTargetWrapper : public WrapperTargetBase {
 public:
  PostFilteringTargetWrapper();
  explicit PostFilteringTargetWrapper(std::shared_ptr<Target> wrappedTarget);
  ~PostFilteringTargetWrapper() override;

  std::shared_ptr<Conditions::ConditionExpression> DefaultFilter() const { return defaultFilter_.Load(); }
  void SetDefaultFilter(std::shared_ptr<Conditions::ConditionExpression> value) { defaultFilter_.Store(std::move(value)); }
  // The rules, in order (a snapshot; SetRules replaces them as a whole).
  std::vector<std::shared_ptr<FilteringRule>> Rules() const;
  void SetRules(std::vector<std::shared_ptr<FilteringRule>> rules);

 protected:
  void InitializeTarget() override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;
  using WrapperTargetBase::Write;

 private:
  std::shared_ptr<Conditions::ConditionExpression> EvaluateAllRules(const std::vector<AsyncLogEventInfo>& logEvents) const;

  Internal::PublishedPointer<Conditions::ConditionExpression> defaultFilter_;
  Internal::PublishedPointer<const std::vector<std::shared_ptr<FilteringRule>>> rules_;
};

}  // namespace Inkwell::Targets::Wrappers
