// FilteringRule: one "when" rule of the post-filtering wrapper: when Exists holds for an event of
// a batch, the batch is filtered with Filter. Both are required (checked by the wrapper at
// initialisation). A configuration item ("Inkwell.Targets.Wrappers.FilteringRule").
#pragma once

#include <memory>

#include "logging/conditions/ConditionExpression.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/Object.h"

namespace Inkwell::Targets::Wrappers {

class FilteringRule : public Platform::Object {
 public:
  FilteringRule() = default;
  FilteringRule(std::shared_ptr<Conditions::ConditionExpression> whenExists,
                std::shared_ptr<Conditions::ConditionExpression> filter)
      : exists_(std::move(whenExists)), filter_(std::move(filter)) {}

  std::shared_ptr<Conditions::ConditionExpression> Exists() const { return exists_.Load(); }
  void SetExists(std::shared_ptr<Conditions::ConditionExpression> value) { exists_.Store(std::move(value)); }
  std::shared_ptr<Conditions::ConditionExpression> Filter() const { return filter_.Load(); }
  void SetFilter(std::shared_ptr<Conditions::ConditionExpression> value) { filter_.Store(std::move(value)); }

 private:
  Internal::PublishedPointer<Conditions::ConditionExpression> exists_;
  Internal::PublishedPointer<Conditions::ConditionExpression> filter_;
};

}  // namespace Inkwell::Targets::Wrappers
