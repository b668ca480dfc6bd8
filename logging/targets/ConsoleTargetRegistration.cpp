/*
 * Describes the console targets and their highlighting rules to the reflection module, so that
 * configuration can create them by alias and set their properties by name. ConsoleTarget is
 * registered under the target alias "Console" and ColoredConsoleTarget under "ColoredConsole".
 * Both derive from TargetWithLayoutHeaderAndFooter, while the two rule classes are configuration
 * items held in the coloured target's rule lists. Each Property pairs a public name with a getter
 * and a setter, given either as member pointers or as small lambdas that move the value into the
 * setter. ConsoleTargetTest's factory test shows this metadata at work: "Console" creates a
 * ConsoleTarget, and names such as "stdErr" or "writeBuffer" resolve to the properties below.
 */
#include <memory>
#include <string>
#include <vector>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/targets/ColoredConsoleTarget.h"
#include "logging/targets/ConsoleHighlightingRules.h"
#include "logging/targets/ConsoleOutputColor.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/Target.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"

namespace Inkwell::Targets {

// Only adds descriptions to the module it is given. The three aliases are the value types that the
// lambda setters receive.
void DescribeConsoleTargets(Platform::ModuleBuilder& module) {
  using BoolLayoutPtr = std::shared_ptr<Layouts::TypedLayout<bool>>;
  using EncodingPtr = std::shared_ptr<const Platform::Encoding>;
  using ConditionPtr = std::shared_ptr<Conditions::ConditionExpression>;

  // Registers the colour enum. Unlike the classes below, it is given no explicit type name.
  module.Enum<ConsoleOutputColor>();

  // Error is the fixed form of StdErr: setting it true makes StdErr a fixed layout, and it reads
  // false once StdErr is rendered per event, as ErrorIsTheFixedValueOfStdErr checks.
  // ForceWriteLine and WriteBuffer are inverse views of one setting, so writing writeBuffer=false
  // reads back as ForceWriteLine true.
  module.Class<ConsoleTarget>("Inkwell.Targets.ConsoleTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {"Console"})
      .Property("StdErr", &ConsoleTarget::StdErr, [](ConsoleTarget& target, BoolLayoutPtr value) {
        // The layout pointer is moved into the setter. FlushAndAutoFlushReachTheChosenWriterOnly
        // shows that a null value leaves only standard output in use.
        target.SetStdErr(std::move(value));
      })
      .Property("Error", &ConsoleTarget::Error, &ConsoleTarget::SetError)
      .Property(
          "Encoding", [](const ConsoleTarget& target) { return target.Encoding(); },
          [](ConsoleTarget& target, EncodingPtr value) { target.SetEncoding(std::move(value)); })
      .Property("DetectConsoleAvailable", &ConsoleTarget::DetectConsoleAvailable,
                &ConsoleTarget::SetDetectConsoleAvailable)
      .Property("AutoFlush", &ConsoleTarget::AutoFlush, &ConsoleTarget::SetAutoFlush)
      .Property("ForceWriteLine", &ConsoleTarget::ForceWriteLine, &ConsoleTarget::SetForceWriteLine)
      .Property("WriteBuffer", &ConsoleTarget::WriteBuffer, &ConsoleTarget::SetWriteBuffer);

  // A configuration item rather than a target: it carries no target alias and is reached through
  // the coloured target's RowHighlightingRules list.
  module.Class<ConsoleRowHighlightingRule>("Inkwell.Targets.ConsoleRowHighlightingRule")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property(
          "Condition", [](const ConsoleRowHighlightingRule& rule) { return rule.Condition(); },
          [](ConsoleRowHighlightingRule& rule, ConditionPtr value) { rule.SetCondition(std::move(value)); })
      .Property("ForegroundColor", &ConsoleRowHighlightingRule::ForegroundColor,
                &ConsoleRowHighlightingRule::SetForegroundColor)
      .Property("BackgroundColor", &ConsoleRowHighlightingRule::BackgroundColor,
                &ConsoleRowHighlightingRule::SetBackgroundColor);

  // Besides the two colours, a word rule holds a Condition, a single Text, a Words list and the
  // WholeWords and IgnoreCase switches. Text and Words are taken by value and moved into the rule.
  module.Class<ConsoleWordHighlightingRule>("Inkwell.Targets.ConsoleWordHighlightingRule")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property(
          "Condition", [](const ConsoleWordHighlightingRule& rule) { return rule.Condition(); },
          [](ConsoleWordHighlightingRule& rule, ConditionPtr value) { rule.SetCondition(std::move(value)); })
      .Property(
          "Text", [](const ConsoleWordHighlightingRule& rule) { return rule.Text(); },
          [](ConsoleWordHighlightingRule& rule, std::string value) { rule.SetText(std::move(value)); })
      .Property(
          "Words", [](const ConsoleWordHighlightingRule& rule) { return rule.Words(); },
          [](ConsoleWordHighlightingRule& rule, std::vector<std::string> value) { rule.SetWords(std::move(value)); })
      .Property("WholeWords", &ConsoleWordHighlightingRule::WholeWords, &ConsoleWordHighlightingRule::SetWholeWords)
      .Property("IgnoreCase", &ConsoleWordHighlightingRule::IgnoreCase, &ConsoleWordHighlightingRule::SetIgnoreCase)
      .Property("ForegroundColor", &ConsoleWordHighlightingRule::ForegroundColor,
                &ConsoleWordHighlightingRule::SetForegroundColor)
      .Property("BackgroundColor", &ConsoleWordHighlightingRule::BackgroundColor,
                &ConsoleWordHighlightingRule::SetBackgroundColor);

  // Shares StdErr, Encoding, DetectConsoleAvailable and AutoFlush with ConsoleTarget and adds the
  // colouring options. Its two rule lists are array parameters whose configuration elements are
  // named highlight-row and highlight-word.
  module.Class<ColoredConsoleTarget>("Inkwell.Targets.ColoredConsoleTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {"ColoredConsole"})
      .Property("StdErr", &ColoredConsoleTarget::StdErr, [](ColoredConsoleTarget& target, BoolLayoutPtr value) {
        // Same lambda form as ConsoleTarget's StdErr setter, with the value's type given
        // explicitly as a bool layout pointer.
        target.SetStdErr(std::move(value));
      })
      .Property("ErrorStream", &ColoredConsoleTarget::ErrorStream, &ColoredConsoleTarget::SetErrorStream)
      .Property("UseDefaultRowHighlightingRules", &ColoredConsoleTarget::UseDefaultRowHighlightingRules,
                &ColoredConsoleTarget::SetUseDefaultRowHighlightingRules)
      .Property(
          "Encoding", [](const ColoredConsoleTarget& target) { return target.Encoding(); },
          [](ColoredConsoleTarget& target, EncodingPtr value) { target.SetEncoding(std::move(value)); })
      .Property("DetectConsoleAvailable", &ColoredConsoleTarget::DetectConsoleAvailable,
                &ColoredConsoleTarget::SetDetectConsoleAvailable)
      .Property("DetectOutputRedirected", &ColoredConsoleTarget::DetectOutputRedirected,
                &ColoredConsoleTarget::SetDetectOutputRedirected)
      .Property("AutoFlush", &ColoredConsoleTarget::AutoFlush, &ColoredConsoleTarget::SetAutoFlush)
      .Property("EnableAnsiOutput", &ColoredConsoleTarget::EnableAnsiOutput, &ColoredConsoleTarget::SetEnableAnsiOutput)
      .Property("NoColor", &ColoredConsoleTarget::NoColor, [](ColoredConsoleTarget& target, BoolLayoutPtr value) {
        // NoColor is a bool layout rather than a plain flag and is set through the same lambda
        // form.
        target.SetNoColor(std::move(value));
      })
      .Property("RowHighlightingRules", &ColoredConsoleTarget::RowHighlightingRules,
                &ColoredConsoleTarget::SetRowHighlightingRules,
                {Config::ArrayParameter(Platform::TypeOf<ConsoleRowHighlightingRule>(), "highlight-row")})
      .Property("WordHighlightingRules", &ColoredConsoleTarget::WordHighlightingRules,
                &ColoredConsoleTarget::SetWordHighlightingRules,
                {Config::ArrayParameter(Platform::TypeOf<ConsoleWordHighlightingRule>(), "highlight-word")});
}

}  // namespace Inkwell::Targets
