/*
 * Implements the built-in text functions for conditions. DescribeConditions registers the
 * condition exceptions, the node classes and these functions with the module builder. Every
 * function works on a value's ToString form and keeps null apart from any text. The ignoreCase
 * flag defaults to true at registration, and anything other than a stored false leaves case
 * folding on. The read-only operand properties registered for the nodes are what a configuration
 * scan follows to the layouts inside a tree.
 */
#include "logging/conditions/ConditionMethods.h"

#include <optional>
#include <string>

#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParseException.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"

namespace Inkwell::Conditions {

namespace {

using Platform::Value;

// Null becomes no text at all, so Equals treats null as matching only null and never any text.
std::optional<std::string> TextForm(const Value& value) {
  if (value.IsNull()) return std::nullopt;
  return value.ToString();
}

// Only a boolean false turns folding off; null, a number or the text 'no' leave it on, so
// contains(message, 'ERROR', 'no') still matches "an error here".
bool IgnoresCase(const Value& ignoreCase) {
  const bool* flag = ignoreCase.TryGet<bool>();
  return flag == nullptr || *flag;
}

// The haystack and needle of a search; false when the haystack is null.
bool SearchTexts(const Value& haystack, const Value& needle, std::string& haystackText, std::string& needleText) {
  // The needle is checked first, so a null needle fails even when the haystack is null;
  // contains(message, null) raises on every event.
  if (needle.IsNull()) throw Platform::ArgumentNullException("needle");
  if (haystack.IsNull()) return false;
  haystackText = haystack.ToString();
  needleText = needle.ToString();
  return true;
}

}  // namespace

// Counts UTF-16 units of the text form, so null gives 0 and "an error here" gives 13.
int32_t ConditionMethods::Length(const Value& value) {
  const std::optional<std::string> text = TextForm(value);
  return text ? static_cast<int32_t>(Platform::Utf16Length(*text)) : 0;
}

// Ordinal and case-sensitive: equals(logger, 'net.http') is false for "Net.Http".
bool ConditionMethods::Equals(const Value& first, const Value& second) { return TextForm(first) == TextForm(second); }

bool ConditionMethods::StrEquals(const Value& first, const Value& second, const Value& ignoreCase) {
  if (!IgnoresCase(ignoreCase)) return Equals(first, second);
  const std::optional<std::string> a = TextForm(first);
  const std::optional<std::string> b = TextForm(second);
  // One null side gives false and two null sides give true, matching Equals.
  if (!a || !b) return !a && !b;
  return Platform::EqualsOrdinalIgnoreCase(*a, *b);
}

bool ConditionMethods::Contains(const Value& haystack, const Value& needle, const Value& ignoreCase) {
  std::string text;
  std::string part;
  if (!SearchTexts(haystack, needle, text, part)) return false;
  if (IgnoresCase(ignoreCase)) return Platform::IndexOfIgnoreCase(text, part) != std::string::npos;
  // Without folding the search is exact, so contains(message, 'ERROR', false) misses "an error
  // here".
  return text.find(part) != std::string::npos;
}

bool ConditionMethods::StartsWith(const Value& haystack, const Value& needle, const Value& ignoreCase) {
  std::string text;
  std::string part;
  if (!SearchTexts(haystack, needle, text, part)) return false;
  if (IgnoresCase(ignoreCase)) return Platform::StartsWithIgnoreCase(text, part);
  return text.starts_with(part);
}

bool ConditionMethods::EndsWith(const Value& haystack, const Value& needle, const Value& ignoreCase) {
  std::string text;
  std::string part;
  if (!SearchTexts(haystack, needle, text, part)) return false;
  if (IgnoresCase(ignoreCase)) return Platform::EndsWithIgnoreCase(text, part);
  return text.ends_with(part);
}

// Registers each condition exception and node type under its full name, marks the abstract base as
// a configuration item, and publishes the functions with their parameter names and defaults.
void DescribeConditions(Platform::ModuleBuilder& module) {
  module.Class<ConditionParseException>("Inkwell.Conditions.ConditionParseException").Base<Platform::Exception>();
  module.Class<ConditionEvaluationException>("Inkwell.Conditions.ConditionEvaluationException")
      .Base<Platform::Exception>();

  module.Class<ConditionExpression>("Inkwell.Conditions.ConditionExpression")
      .Base<Platform::Object>()
      .Abstract()
      .Attribute(Config::kInkwellConfigurationItemAttribute);
  // Operands are read-only properties, so a scan of the configuration reaches the layouts inside.
  module.Class<ConditionAndExpression>("Inkwell.Conditions.ConditionAndExpression")
      .Base<ConditionExpression>()
      .ReadOnly("Left", [](const ConditionAndExpression& e) { return e.Left(); })
      .ReadOnly("Right", [](const ConditionAndExpression& e) { return e.Right(); });
  module.Class<ConditionOrExpression>("Inkwell.Conditions.ConditionOrExpression")
      .Base<ConditionExpression>()
      .ReadOnly("LeftExpression", [](const ConditionOrExpression& e) { return e.LeftExpression(); })
      .ReadOnly("RightExpression", [](const ConditionOrExpression& e) { return e.RightExpression(); });
  module.Class<ConditionNotExpression>("Inkwell.Conditions.ConditionNotExpression")
      .Base<ConditionExpression>()
      .ReadOnly("Expression", [](const ConditionNotExpression& e) { return e.Expression(); });
  module.Class<ConditionRelationalExpression>("Inkwell.Conditions.ConditionRelationalExpression")
      .Base<ConditionExpression>()
      .ReadOnly("LeftExpression", [](const ConditionRelationalExpression& e) { return e.LeftExpression(); })
      .ReadOnly("RightExpression", [](const ConditionRelationalExpression& e) { return e.RightExpression(); });
  module.Class<ConditionLiteralExpression>("Inkwell.Conditions.ConditionLiteralExpression")
      .Base<ConditionExpression>()
      .ReadOnly("LiteralValue", [](const ConditionLiteralExpression& e) { return e.LiteralValue(); });
  module.Class<ConditionLayoutExpression>("Inkwell.Conditions.ConditionLayoutExpression")
      .Base<ConditionExpression>()
      .ReadOnly("Layout", [](const ConditionLayoutExpression& e) { return e.Layout(); });
  // Leaf nodes hold no operands, so they register no properties.
  module.Class<ConditionLevelExpression>("Inkwell.Conditions.ConditionLevelExpression").Base<ConditionExpression>();
  module.Class<ConditionLoggerNameExpression>("Inkwell.Conditions.ConditionLoggerNameExpression")
      .Base<ConditionExpression>();
  module.Class<ConditionMessageExpression>("Inkwell.Conditions.ConditionMessageExpression").Base<ConditionExpression>();
  module.Class<ConditionExceptionExpression>("Inkwell.Conditions.ConditionExceptionExpression")
      .Base<ConditionExpression>();
  // Exposing the parameters lets the scan reach layouts used as arguments, as in
  // contains('${logger}', 'x').
  module.Class<ConditionMethodExpression>("Inkwell.Conditions.ConditionMethodExpression")
      .Base<ConditionExpression>()
      .ReadOnly("MethodName", [](const ConditionMethodExpression& e) { return e.MethodName(); })
      .ReadOnly("MethodParameters", [](const ConditionMethodExpression& e) { return e.MethodParameters(); });

  // Every ignoreCase parameter shares this one default, so leaving the third argument out folds
  // case and contains(message, 'ERROR') matches.
  const Value ignoreCaseDefault(true);
  module.Class<ConditionMethods>("Inkwell.Conditions.ConditionMethods")
      .StaticMethod("Length", &ConditionMethods::Length, {"value"})
      .StaticMethod("Equals", &ConditionMethods::Equals, {{"firstValue"}, {"secondValue"}})
      .StaticMethod("StrEquals", &ConditionMethods::StrEquals,
                    {{"firstValue"}, {"secondValue"}, {"ignoreCase", ignoreCaseDefault}})
      .StaticMethod("Contains", &ConditionMethods::Contains,
                    {{"haystack"}, {"needle"}, {"ignoreCase", ignoreCaseDefault}})
      .StaticMethod("StartsWith", &ConditionMethods::StartsWith,
                    {{"haystack"}, {"needle"}, {"ignoreCase", ignoreCaseDefault}})
      .StaticMethod("EndsWith", &ConditionMethods::EndsWith,
                    {{"haystack"}, {"needle"}, {"ignoreCase", ignoreCaseDefault}});
}

}  // namespace Inkwell::Conditions
