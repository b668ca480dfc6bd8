/*
 * Turns condition text into a ConditionExpression tree by recursive descent. ParseBooleanOr
 * descends through the and, negation, relation and literal levels, and the literal level loops
 * back to ParseBooleanOr for parentheses and method arguments. Two checks bound nesting.
 * DepthGuard counts recursive entries in the thread-local currentDepth, which parsers started
 * inside one another share. Checked refuses any new node whose height, added to the level its
 * parser started at, passes the limit. Method calls resolve through the item factory's condition
 * method factory, and RegisterConditionConversions plugs the parser into setting conversion and
 * into layout options.
 */
#include "logging/conditions/ConditionParser.h"

#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/LayoutParser.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Number.h"
#include "platform/TypeOf.h"

namespace Inkwell::Conditions {

namespace {

using Platform::Value;

constexpr const char* kNestedTooDeeply = "Condition nested too deeply: more than 100 levels";
// Ties the message text to the constant, so changing kMaxDepth fails to compile until the message
// matches.
static_assert(ConditionExpression::kMaxDepth == 100, "the message above names the limit");

// Nesting levels entered on this thread (parentheses, negations, argument lists), across parsers
// started inside one another: a condition in a layout option inside a quoted text starts here.
thread_local int currentDepth = 0;

// Scoped count for one recursive nesting level, held for as long as the nested parse runs.
class DepthGuard {
 public:
  DepthGuard() {
    // The check comes before the increment, and a constructor that throws runs no destructor, so a
    // refused level leaves the count unchanged. With 100 levels entered the next throws:
    // Parens(100) passes, Parens(101) fails on its last parenthesis.
    if (currentDepth >= ConditionExpression::kMaxDepth) throw ConditionParseException(kNestedTooDeeply);
    ++currentDepth;
  }
  // Also runs while an exception unwinds, so the thread's count is back where it started once a
  // parse ends, failed or not.
  ~DepthGuard() { --currentDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

bool TryRelationalOperator(ConditionTokenType type, ConditionRelationalOperator& op) {
  switch (type) {
    case ConditionTokenType::EqualTo: op = ConditionRelationalOperator::Equal; return true;
    case ConditionTokenType::NotEqual: op = ConditionRelationalOperator::NotEqual; return true;
    case ConditionTokenType::LessThan: op = ConditionRelationalOperator::Less; return true;
    case ConditionTokenType::GreaterThan: op = ConditionRelationalOperator::Greater; return true;
    case ConditionTokenType::LessThanOrEqualTo: op = ConditionRelationalOperator::LessOrEqual; return true;
    case ConditionTokenType::GreaterThanOrEqualTo: op = ConditionRelationalOperator::GreaterOrEqual; return true;
    default: return false;
  }
}

}  // namespace

// A parser built for a condition inside a quoted layout inside another condition starts at the
// outer level. Under 60 outer parentheses it has room for 40 more.
ConditionParser::ConditionParser(Internal::SimpleStringReader& reader, Config::ConfigurationItemFactory& factory)
    : factory_(factory), baseDepth_(currentDepth), tokenizer_(reader) {}

ConditionExpressionPtr ConditionParser::ParseExpression(std::string_view expressionText,
                                                        Config::ConfigurationItemFactory& factory) {
  Internal::SimpleStringReader reader{std::string(expressionText)};
  ConditionParser parser(reader, factory);
  ConditionExpressionPtr expression = parser.ParseBooleanOr();
  // In "1 == 1 == 1" the relation takes "1 == 1", and the second "==" is what remains.
  if (!parser.tokenizer_.IsEndOfInput()) {
    throw ConditionParseException("Unexpected token: " + parser.tokenizer_.TokenValue());
  }
  return expression;
}

ConditionExpressionPtr ConditionParser::ParseExpression(std::string_view expressionText) {
  return ParseExpression(expressionText, Config::ConfigurationItemFactory::Default());
}

// Operator chains are built in loops, not recursion, so DepthGuard never sees them and this height
// check bounds them instead. Each node is checked as it is built, so a long chain fails at its
// first too-high node. For example, 102 terms with baseDepth_ 0 reach height 101.
ConditionExpressionPtr ConditionParser::Checked(ConditionExpressionPtr expression) const {
  if (expression->Height() + baseDepth_ > ConditionExpression::kMaxDepth) {
    throw ConditionParseException(kNestedTooDeeply);
  }
  return expression;
}

ConditionExpressionPtr ConditionParser::ParseBooleanOr() {
  ConditionExpressionPtr expression = ParseBooleanAnd();
  // Each new operand is folded onto the tree so far, so chains are left-associative: "a or b or c"
  // becomes ((a or b) or c).
  while (tokenizer_.IsToken(ConditionTokenType::Or) || tokenizer_.IsKeyword("or")) {
    tokenizer_.GetNextToken();
    expression = Checked(std::make_shared<ConditionOrExpression>(std::move(expression), ParseBooleanAnd()));
  }
  return expression;
}

ConditionExpressionPtr ConditionParser::ParseBooleanAnd() {
  ConditionExpressionPtr expression = ParseBooleanPredicate();
  while (tokenizer_.IsToken(ConditionTokenType::And) || tokenizer_.IsKeyword("and")) {
    tokenizer_.GetNextToken();
    expression = Checked(std::make_shared<ConditionAndExpression>(std::move(expression), ParseBooleanPredicate()));
  }
  return expression;
}

ConditionExpressionPtr ConditionParser::ParseBooleanPredicate() {
  // Each negation recurses, so it takes a depth level.
  if (tokenizer_.IsToken(ConditionTokenType::Not) || tokenizer_.IsKeyword("not")) {
    DepthGuard guard;
    tokenizer_.GetNextToken();
    return Checked(std::make_shared<ConditionNotExpression>(ParseBooleanPredicate()));
  }
  return ParseBooleanRelation();
}

ConditionExpressionPtr ConditionParser::ParseBooleanRelation() {
  ConditionExpressionPtr left = ParseLiteralExpression();
  ConditionRelationalOperator op{};
  // At most one comparison per relation; with no operator the literal is returned as it is.
  if (!TryRelationalOperator(tokenizer_.TokenType(), op)) return left;
  tokenizer_.GetNextToken();
  ConditionExpressionPtr right = ParseLiteralExpression();
  return Checked(std::make_shared<ConditionRelationalExpression>(std::move(left), std::move(right), op));
}

ConditionExpressionPtr ConditionParser::ParseLiteralExpression() {
  switch (tokenizer_.TokenType()) {
    // Parentheses only group: the inner tree is returned without a node of its own, so they add no
    // height, but the guard counts them while the inner text is parsed.
    case ConditionTokenType::LeftParen: {
      DepthGuard guard;
      tokenizer_.GetNextToken();
      ConditionExpressionPtr expression = ParseBooleanOr();
      tokenizer_.Expect(ConditionTokenType::RightParen);
      return expression;
    }
    // Minus is only a sign on a number literal, not an operator on expressions.
    case ConditionTokenType::Minus:
      tokenizer_.GetNextToken();
      if (!tokenizer_.IsToken(ConditionTokenType::Number)) {
        throw ConditionParseException("Number expected, got " + ToString(tokenizer_.TokenType()));
      }
      return ParseNumber(true);
    case ConditionTokenType::Number: return ParseNumber(false);
    case ConditionTokenType::String: return ParseString();
    case ConditionTokenType::Keyword: {
      const std::string keyword = tokenizer_.EatKeyword();
      // Reserved names are tried before the method form, so a reserved name followed by "(" never
      // reaches ParseMethod.
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "level")) return std::make_shared<ConditionLevelExpression>();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "logger"))
        return std::make_shared<ConditionLoggerNameExpression>();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "message")) return std::make_shared<ConditionMessageExpression>();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "exception"))
        return std::make_shared<ConditionExceptionExpression>();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "true")) return ConditionLiteralExpression::True();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "false")) return ConditionLiteralExpression::False();
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "null")) return ConditionLiteralExpression::Null();
      // LogLevel::FromString's own error for an unknown name passes up unchanged.
      if (Platform::EqualsOrdinalIgnoreCase(keyword, "loglevel")) {
        tokenizer_.Expect(ConditionTokenType::Dot);
        const std::string levelName = tokenizer_.EatKeyword();
        return std::make_shared<ConditionLiteralExpression>(Value::From(LogLevel::FromString(levelName)));
      }
      // The "(" is consumed here, so ParseMethod starts at the first argument or at ")".
      if (tokenizer_.IsToken(ConditionTokenType::LeftParen)) {
        tokenizer_.GetNextToken();
        return ParseMethod(keyword);
      }
      // EatKeyword has already moved on, so the message names the token after the unknown word; at
      // end of input that value is empty.
      throw ConditionParseException("Unexpected token: " + tokenizer_.TokenValue());
    }
    default: throw ConditionParseException("Unexpected token: " + tokenizer_.TokenValue());
  }
}

ConditionExpressionPtr ConditionParser::ParseNumber(bool negative) {
  const std::string text = tokenizer_.TokenValue();
  tokenizer_.GetNextToken();
  // A '.' anywhere selects double parsing; "1.2.3" arrives as one number token, and the format
  // error passes out unwrapped.
  if (text.find('.') != std::string::npos) {
    const double value = Platform::Double::Parse(text);
    return std::make_shared<ConditionLiteralExpression>(Value(negative ? -value : value));
  }
  // The digits are parsed before the sign is applied, so "-2147483648" overflows.
  const int32_t value = Platform::Int32::Parse(text);
  return std::make_shared<ConditionLiteralExpression>(Value(negative ? -value : value));
}

ConditionExpressionPtr ConditionParser::ParseString() {
  const std::string& quoted = tokenizer_.TokenValue();
  std::string text;
  text.reserve(quoted.size());
  // Drops the outer quotes and keeps one quote of each doubled pair. For 'it''s' the loop copies i
  // and t, copies the quote at index 3, steps over the one at index 4, then copies s.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    text += quoted[i];
    if (quoted[i] == '\'' && i + 2 < quoted.size() && quoted[i + 1] == '\'') ++i;  // a doubled quote
  }
  tokenizer_.GetNextToken();
  if (text.empty()) return std::make_shared<ConditionLiteralExpression>(Value(std::string()));

  // A condition inside this layout goes on from the current level (see the constructor).
  auto layout = std::dynamic_pointer_cast<Layouts::SimpleLayout>(Layouts::Layout::FromString(text, &factory_));
  // Text with nothing to render, such as 'yes', becomes a string literal; '${logger}' stays a
  // layout rendered at evaluation.
  if (layout->IsFixedText()) return std::make_shared<ConditionLiteralExpression>(Value(*layout->FixedText()));
  return std::make_shared<ConditionLayoutExpression>(std::move(layout));
}

ConditionExpressionPtr ConditionParser::ParseMethod(const std::string& name) {
  std::vector<ConditionExpressionPtr> arguments;
  {
    // One guard covers the whole argument list, so each nested call costs one level however many
    // arguments it has.
    DepthGuard guard;
    while (!tokenizer_.IsEndOfInput() && !tokenizer_.IsToken(ConditionTokenType::RightParen)) {
      arguments.push_back(ParseBooleanOr());
      if (!tokenizer_.IsToken(ConditionTokenType::Comma)) break;
      tokenizer_.GetNextToken();
    }
    tokenizer_.Expect(ConditionTokenType::RightParen);
  }
  return Checked(CreateMethodExpression(name, std::move(arguments)));
}

ConditionExpressionPtr ConditionParser::CreateMethodExpression(const std::string& name,
                                                               std::vector<ConditionExpressionPtr> arguments) {
  try {
    Config::MethodFactory& methods = factory_.ConditionMethodFactory();
    // Counts 0 to 3 first try the fixed-arity form; a miss, or any larger count, falls through to
    // the variable form. That is how between(1, 2), registered only with 2 to 3 arguments,
    // resolves.
    switch (arguments.size()) {
      case 0:
        if (auto method = methods.TryCreateInstanceWithNoParameters(name)) {
          return ConditionMethodExpression::CreateMethodNoParameters(name, std::move(method));
        }
        break;
      case 1:
        if (auto method = methods.TryCreateInstanceWithOneParameter(name)) {
          return ConditionMethodExpression::CreateMethodOneParameter(name, std::move(method), std::move(arguments));
        }
        break;
      case 2:
        if (auto method = methods.TryCreateInstanceWithTwoParameters(name)) {
          return ConditionMethodExpression::CreateMethodTwoParameters(name, std::move(method), std::move(arguments));
        }
        break;
      case 3:
        if (auto method = methods.TryCreateInstanceWithThreeParameters(name)) {
          return ConditionMethodExpression::CreateMethodThreeParameters(name, std::move(method), std::move(arguments));
        }
        break;
      default: break;
    }
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool withLogEvent = false;
    auto method = methods.TryCreateInstanceWithManyParameters(name, minimum, maximum, withLogEvent);
    if (!method) throw ConditionParseException("Unknown condition method '" + name + "'");
    const auto count = static_cast<int32_t>(arguments.size());
    // Both limits are inclusive.
    if (count < minimum) {
      throw ConditionParseException("Condition method '" + name + "' requires minimum " + std::to_string(minimum) +
                                    " parameters, but passed " + std::to_string(count) + ".");
    }
    if (count > maximum) {
      throw ConditionParseException("Condition method '" + name + "' requires maximum " + std::to_string(maximum) +
                                    " parameters, but passed " + std::to_string(count) + ".");
    }
    return ConditionMethodExpression::CreateMethodManyParameters(name, std::move(method), std::move(arguments),
                                                                 withLogEvent);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Exceptions ExceptionHelper marks for immediate rethrow leave unchanged, without the warning.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "Failed to resolve condition method: '{0}'", name);
    throw ConditionParseException("Cannot resolve function '" + name + "'", error);
  }
}

// Setting conversion parses the whole text and rejects anything left over. The layout hook reads
// one or-expression from the layout parser's own reader, so the condition stops at ':' or '}' and
// leaves the rest to that parser.
void RegisterConditionConversions() {
  Config::PropertyConversionMapper::Instance().Register(
      Platform::TypeOf<ConditionExpression>(), [](std::string_view text, Config::ConfigurationItemFactory& factory) {
        return Value(ConditionParser::ParseExpression(text, factory));
      });
  // Starts from the default hook and replaces only its Parse member.
  Layouts::LayoutParser::ConditionOptionParser hook = Layouts::LayoutParser::DefaultConditionOptionParser();
  hook.Parse = [](Internal::SimpleStringReader& reader, Config::ConfigurationItemFactory& factory) {
    // Built during the layout parse, so its baseDepth_ takes the depth of any condition being
    // parsed around it.
    ConditionParser parser(reader, factory);
    return Value(parser.ParseBooleanOr());
  };
  Layouts::LayoutParser::SetConditionOptionParser(std::move(hook));
}

}  // namespace Inkwell::Conditions
