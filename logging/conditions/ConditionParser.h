// ConditionParser: recursive descent over ConditionTokenizer's tokens into a ConditionExpression
// tree. Grammar, lowest precedence first (keywords and reserved words ignore case):
//   or-expression   and-expression { ("||" | or) and-expression }       left-associative
//   and-expression  predicate { ("&&" | and) predicate }                 left-associative
//   predicate       ("!" | not) predicate | relation
//   relation        literal [ ("==" "=" "!=" "<>" "<" ">" "<=" ">=") literal ]
//   literal         "(" or-expression ")" | "-" number | number | 'text' | level | logger | message
//                   | exception | true | false | null | loglevel "." name | name "(" arguments ")"
// Numbers without '.' are int32, with '.' double (invariant; the platform's format and overflow
// errors pass unwrapped). Quoted text compiles as a layout with the parser's item factory: fixed
// text becomes a literal, anything else a layout node. Methods resolve through the item factory's
// condition method factory: the exact argument count (0 to 3) first, then the variable form with
// its limits; a failure is ConditionParseException "Cannot resolve function 'name'" around the
// cause, after Warn "Failed to resolve condition method: 'name'".
//
// Depth: at most ConditionExpression::kMaxDepth (100) nested parentheses, negations and argument
// lists, and no tree higher than that; else "Condition nested too deeply: more than 100 levels".
// The count is kept per thread, so a condition parsed inside a layout option inside a condition
// goes on from the outer one's level.
//
// Example:
//   auto tree = ConditionParser::ParseExpression("level >= LogLevel.Warn and starts-with(logger, 'Net')");
//   tree->ToString();   // "((level >= Warn) and starts-with(logger, 'Net'))"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParseException.h"
#include "logging/conditions/ConditionTokenizer.h"

namespace Inkwell::Config {
class ConfigurationItemFactory;
}  // namespace Inkwell::Config

namespace Inkwell::Conditions {

class ConditionParser {
 public:
  // A parser over a reader the caller holds (the layout parser's own, for options).
  ConditionParser(Internal::SimpleStringReader& reader, Config::ConfigurationItemFactory& factory);

  // The whole text as one condition; "Unexpected token: <value>" when something follows it.
  static ConditionExpressionPtr ParseExpression(std::string_view expressionText,
                                                Config::ConfigurationItemFactory& factory);
  // The same with the shared item registry.
  static ConditionExpressionPtr ParseExpression(std::string_view expressionText);

  // One or-expression from the current position, without the end check; the reader is left at the
  // first '}' or ':' (unread) when the condition ends there.
  ConditionExpressionPtr ParseBooleanOr();

 private:
  ConditionExpressionPtr ParseBooleanAnd();
  ConditionExpressionPtr ParseBooleanPredicate();
  ConditionExpressionPtr ParseBooleanRelation();
  ConditionExpressionPtr ParseLiteralExpression();
  ConditionExpressionPtr ParseNumber(bool negative);
  ConditionExpressionPtr ParseString();
  ConditionExpressionPtr ParseMethod(const std::string& name);
  ConditionExpressionPtr CreateMethodExpression(const std::string& name, std::vector<ConditionExpressionPtr> arguments);
  // Refuses a tree that, counted from the level this parser started at, is too high.
  ConditionExpressionPtr Checked(ConditionExpressionPtr expression) const;

  Config::ConfigurationItemFactory& factory_;
  int baseDepth_;
  ConditionTokenizer tokenizer_;
};

// Adds ConditionExpression to the property conversion and fills the layout parser's condition
// hook. Called once by the library's registration.
void RegisterConditionConversions();

}  // namespace Inkwell::Conditions
