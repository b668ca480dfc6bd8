/*
 * Describes the target wrappers to a ModuleBuilder so they can be found by type name and
 * configured by property. The abstract WrapperTargetBase is described first with the WrappedTarget
 * property; each concrete wrapper names it as its base. Each concrete wrapper then gets a target
 * attribute carrying its configuration name and IsWrapper set to true, plus getter/setter pairs
 * for its options. FilteringRule is described as a configuration item rather than a target, and it
 * is used as the element type of PostFilteringTargetWrapper's Rules array.
 */
#include "logging/targets/wrappers/WrapperRegistration.h"

#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "logging/targets/Target.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/AutoFlushTargetWrapper.h"
#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "logging/targets/wrappers/FilteringRule.h"
#include "logging/targets/wrappers/FilteringTargetWrapper.h"
#include "logging/targets/wrappers/GroupByTargetWrapper.h"
#include "logging/targets/wrappers/LimitingTargetWrapper.h"
#include "logging/targets/wrappers/PostFilteringTargetWrapper.h"
#include "logging/targets/wrappers/RepeatingTargetWrapper.h"
#include "logging/targets/wrappers/RetryingTargetWrapper.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Targets::Wrappers {

// Only adds descriptions to the given builder and registers nothing itself. The three aliases are
// the value types the property lambdas below take, so each setter can move its argument into the
// wrapper.
void DescribeTargetWrappers(Platform::ModuleBuilder& module) {
  using TargetPtr = std::shared_ptr<Target>;
  using ConditionPtr = std::shared_ptr<Conditions::ConditionExpression>;
  using IntLayout = std::shared_ptr<Layouts::TypedLayout<int32_t>>;

  // Marked Abstract and given no target attribute, so no configuration name maps to the base
  // itself. The lambda setter moves the shared pointer into SetWrappedTarget, which also drops the
  // cached text form.
  module.Class<WrapperTargetBase>("Inkwell.Targets.Wrappers.WrapperTargetBase")
      .Base<Target>()
      .Abstract()
      .Property(
          "WrappedTarget", [](const WrapperTargetBase& wrapper) { return wrapper.WrappedTarget(); },
          [](WrapperTargetBase& wrapper, TargetPtr target) { wrapper.SetWrappedTarget(std::move(target)); });

  // The overflow enum is described just before the class whose OverflowAction property has that
  // type.
  module.Enum<AsyncTargetWrapperOverflowAction>();
  // "AsyncWrapper" is the registered name that the text form starts with, e.g.
  // "AsyncWrapper_FileTarget(Name=logfile)". These properties bind member-function pointers
  // directly because each getter/setter pair already has the right shape.
  module.Class<AsyncTargetWrapper>("Inkwell.Targets.Wrappers.AsyncTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("AsyncWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property("BatchSize", &AsyncTargetWrapper::BatchSize, &AsyncTargetWrapper::SetBatchSize)
      .Property("TimeToSleepBetweenBatches", &AsyncTargetWrapper::TimeToSleepBetweenBatches,
                &AsyncTargetWrapper::SetTimeToSleepBetweenBatches)
      .Property("OverflowAction", &AsyncTargetWrapper::OverflowAction, &AsyncTargetWrapper::SetOverflowAction)
      .Property("QueueLimit", &AsyncTargetWrapper::QueueLimit, &AsyncTargetWrapper::SetQueueLimit)
      .Property("FullBatchSizeWriteLimit", &AsyncTargetWrapper::FullBatchSizeWriteLimit,
                &AsyncTargetWrapper::SetFullBatchSizeWriteLimit)
      .Property("ForceLockingQueue", &AsyncTargetWrapper::ForceLockingQueue, &AsyncTargetWrapper::SetForceLockingQueue);

  // Condition needs lambdas to move a ConditionPtr into the setter; the two flags bind member
  // pointers directly.
  module.Class<AutoFlushTargetWrapper>("Inkwell.Targets.Wrappers.AutoFlushTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("AutoFlushWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "Condition", [](const AutoFlushTargetWrapper& wrapper) { return wrapper.Condition(); },
          [](AutoFlushTargetWrapper& wrapper, ConditionPtr value) { wrapper.SetCondition(std::move(value)); })
      .Property("AsyncFlush", &AutoFlushTargetWrapper::AsyncFlush, &AutoFlushTargetWrapper::SetAsyncFlush)
      .Property("FlushOnConditionOnly", &AutoFlushTargetWrapper::FlushOnConditionOnly,
                &AutoFlushTargetWrapper::SetFlushOnConditionOnly);

  // Described just before BufferingTargetWrapper, whose OverflowAction property has this enum
  // type.
  module.Enum<BufferingTargetWrapperOverflowAction>();
  // BufferSize and FlushTimeout are typed int32 layouts rather than plain integers, so their
  // property type is IntLayout. SlidingTimeout and OverflowAction are plain values bound through
  // member pointers.
  module.Class<BufferingTargetWrapper>("Inkwell.Targets.Wrappers.BufferingTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("BufferingWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "BufferSize", [](const BufferingTargetWrapper& wrapper) { return wrapper.BufferSize(); },
          [](BufferingTargetWrapper& wrapper, IntLayout value) { wrapper.SetBufferSize(std::move(value)); })
      .Property(
          "FlushTimeout", [](const BufferingTargetWrapper& wrapper) { return wrapper.FlushTimeout(); },
          [](BufferingTargetWrapper& wrapper, IntLayout value) { wrapper.SetFlushTimeout(std::move(value)); })
      .Property("SlidingTimeout", &BufferingTargetWrapper::SlidingTimeout, &BufferingTargetWrapper::SetSlidingTimeout)
      .Property("OverflowAction", &BufferingTargetWrapper::OverflowAction, &BufferingTargetWrapper::SetOverflowAction);

  // Takes both a Condition and a Filter object as separate properties, each set through a moving
  // lambda.
  module.Class<FilteringTargetWrapper>("Inkwell.Targets.Wrappers.FilteringTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("FilteringWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "Condition", [](const FilteringTargetWrapper& wrapper) { return wrapper.Condition(); },
          [](FilteringTargetWrapper& wrapper, ConditionPtr value) { wrapper.SetCondition(std::move(value)); })
      .Property(
          "Filter", [](const FilteringTargetWrapper& wrapper) { return wrapper.Filter(); },
          [](FilteringTargetWrapper& wrapper, std::shared_ptr<Filters::Filter> value) {
            wrapper.SetFilter(std::move(value));
          });

  // Key is a general Layout, not a typed one, so any rendered text can serve as the grouping key.
  module.Class<GroupByTargetWrapper>("Inkwell.Targets.Wrappers.GroupByTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("GroupByWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "Key", [](const GroupByTargetWrapper& wrapper) { return wrapper.Key(); },
          [](GroupByTargetWrapper& wrapper, std::shared_ptr<Layouts::Layout> value) { wrapper.SetKey(std::move(value)); });

  // MessageLimit is an int layout and Interval uses the wrapper's own TimeSpanLayout type.
  // MessagesWrittenCount is ReadOnly, so configuration can read it but never set it.
  module.Class<LimitingTargetWrapper>("Inkwell.Targets.Wrappers.LimitingTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("LimitingWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "MessageLimit", [](const LimitingTargetWrapper& wrapper) { return wrapper.MessageLimit(); },
          [](LimitingTargetWrapper& wrapper, IntLayout value) { wrapper.SetMessageLimit(std::move(value)); })
      .Property(
          "Interval", [](const LimitingTargetWrapper& wrapper) { return wrapper.Interval(); },
          [](LimitingTargetWrapper& wrapper, LimitingTargetWrapper::TimeSpanLayout value) {
            wrapper.SetInterval(std::move(value));
          })
      .ReadOnly("MessagesWrittenCount", &LimitingTargetWrapper::MessagesWrittenCount);

  // A configuration item with Platform::Object as base and no target attribute, so it cannot be
  // configured as a target. Both Exists and Filter are conditions.
  module.Class<FilteringRule>("Inkwell.Targets.Wrappers.FilteringRule")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property(
          "Exists", [](const FilteringRule& rule) { return rule.Exists(); },
          [](FilteringRule& rule, ConditionPtr value) { rule.SetExists(std::move(value)); })
      .Property(
          "Filter", [](const FilteringRule& rule) { return rule.Filter(); },
          [](FilteringRule& rule, ConditionPtr value) { rule.SetFilter(std::move(value)); });

  // The Rules setter takes the whole vector by value and moves it in.
  module.Class<PostFilteringTargetWrapper>("Inkwell.Targets.Wrappers.PostFilteringTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("PostFilteringWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "DefaultFilter", [](const PostFilteringTargetWrapper& wrapper) { return wrapper.DefaultFilter(); },
          [](PostFilteringTargetWrapper& wrapper, ConditionPtr value) { wrapper.SetDefaultFilter(std::move(value)); })
      .Property(
          "Rules", [](const PostFilteringTargetWrapper& wrapper) { return wrapper.Rules(); },
          [](PostFilteringTargetWrapper& wrapper, std::vector<std::shared_ptr<FilteringRule>> rules) {
            wrapper.SetRules(std::move(rules));
          },
          {Config::ArrayParameter(Platform::TypeOf<FilteringRule>(), "when")});

  // RepeatCount is a plain value bound through member pointers, unlike the layout-typed counts on
  // the other wrappers.
  module.Class<RepeatingTargetWrapper>("Inkwell.Targets.Wrappers.RepeatingTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("RepeatingWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property("RepeatCount", &RepeatingTargetWrapper::RepeatCount, &RepeatingTargetWrapper::SetRepeatCount);

  // RetryCount and RetryDelayMilliseconds are int layouts set through moving lambdas;
  // EnableBatchWrite is a plain flag.
  module.Class<RetryingTargetWrapper>("Inkwell.Targets.Wrappers.RetryingTargetWrapper")
      .Base<WrapperTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("RetryingWrapper")}, {{"IsWrapper", Platform::Value(true)}})
      .Property(
          "RetryCount", [](const RetryingTargetWrapper& wrapper) { return wrapper.RetryCount(); },
          [](RetryingTargetWrapper& wrapper, IntLayout value) { wrapper.SetRetryCount(std::move(value)); })
      .Property(
          "RetryDelayMilliseconds", [](const RetryingTargetWrapper& wrapper) { return wrapper.RetryDelayMilliseconds(); },
          [](RetryingTargetWrapper& wrapper, IntLayout value) { wrapper.SetRetryDelayMilliseconds(std::move(value)); })
      .Property("EnableBatchWrite", &RetryingTargetWrapper::EnableBatchWrite, &RetryingTargetWrapper::SetEnableBatchWrite);
}

}  // namespace Inkwell::Targets::Wrappers
