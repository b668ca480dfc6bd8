// Condition expressions: the tree a parsed condition ("level >= LogLevel.Warn and
// starts-with(logger, 'Net')") becomes, evaluated against one log event.
//
// Values are Platform::Values: a bool, an int32, a double, text, a LogLevel, an exception or null
// (other kinds only from methods registered by code). Evaluate wraps EvaluateNode: any failure
// other than the fatal kinds writes Warn "Exception occurred when evaluating condition" and leaves
// as a ConditionEvaluationException with that message and the failure inside. Nodes evaluate their
// operands through Evaluate, so a failure deep in a tree is wrapped (and written) once per level.
//
// Relational nodes promote the two values to a common type (ranks: date-time, double, single,
// decimal, int64, int32, boolean, level, text, anything else), converting under the invariant
// culture, then compare them ordinally (null smallest, texts by UTF-16 units, otherwise the left
// value's own ordering, in which NaN equals NaN and lies below every number).
//
// Each node knows its height (a leaf is 0, any other node one above its highest operand); the
// parser refuses trees higher than kMaxDepth, so the recursive walks (Evaluate, ToString,
// destruction) stay shallow.
//
// Threads: trees are immutable once built and evaluated from any number of threads. The layout
// node's one pooled buffer is taken and returned with atomic exchanges.
//
// Example:
//   auto tree = ConditionParser::ParseExpression("contains(message, 'error')");
//   bool hit = tree->Evaluate(*event) == Platform::Value(true);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/MethodFactory.h"
#include "logging/layouts/Layout.h"
#include "platform/Exception.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell::Conditions {

PLATFORM_DECLARE_EXCEPTION(ConditionEvaluationException, Platform::Exception,
                           "Inkwell.Conditions.ConditionEvaluationException", "Condition evaluation failed.");

class ConditionExpression : public Platform::Object {
 public:
  // The deepest nesting the parser accepts (see ConditionParser.h).
  static constexpr int kMaxDepth = 100;

  ~ConditionExpression() override = default;
  ConditionExpression(const ConditionExpression&) = delete;
  ConditionExpression& operator=(const ConditionExpression&) = delete;

  // EvaluateNode with the failure handling described at the top of this file.
  Platform::Value Evaluate(const LogEventInfo& logEvent) const;
  std::string ToString() const override = 0;
  int Height() const noexcept { return height_; }

 protected:
  explicit ConditionExpression(int height = 0) noexcept : height_(height) {}
  virtual Platform::Value EvaluateNode(const LogEventInfo& logEvent) const = 0;

  // An operand's value taken as a boolean: null is false, a value that is not a boolean fails.
  static bool EvaluateAsBoolean(const ConditionExpression& expression, const LogEventInfo& logEvent);
  static int HeightAbove(std::initializer_list<const ConditionExpression*> operands) noexcept;

 private:
  int height_;
};

using ConditionExpressionPtr = std::shared_ptr<ConditionExpression>;

// The shared boxed booleans the logical nodes return.
const Platform::Value& BoxedTrue();
const Platform::Value& BoxedFalse();
inline const Platform::Value& Boxed(bool value) { return value ? BoxedTrue() : BoxedFalse(); }

class ConditionAndExpression final : public ConditionExpression {
 public:
  ConditionAndExpression(ConditionExpressionPtr left, ConditionExpressionPtr right);
  const ConditionExpressionPtr& Left() const noexcept { return left_; }
  const ConditionExpressionPtr& Right() const noexcept { return right_; }
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;

 private:
  ConditionExpressionPtr left_;
  ConditionExpressionPtr right_;
};

class ConditionOrExpression final : public ConditionExpression {
 public:
  ConditionOrExpression(ConditionExpressionPtr left, ConditionExpressionPtr right);
  const ConditionExpressionPtr& LeftExpression() const noexcept { return left_; }
  const ConditionExpressionPtr& RightExpression() const noexcept { return right_; }
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;

 private:
  ConditionExpressionPtr left_;
  ConditionExpressionPtr right_;
};

class ConditionNotExpression final : public ConditionExpression {
 public:
  explicit ConditionNotExpression(ConditionExpressionPtr expression);
  const ConditionExpressionPtr& Expression() const noexcept { return expression_; }
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;

 private:
  ConditionExpressionPtr expression_;
};

enum class ConditionRelationalOperator : int32_t {
  Equal = 0,
  NotEqual = 1,
  Less = 2,
  Greater = 3,
  LessOrEqual = 4,
  GreaterOrEqual = 5,
};

class ConditionRelationalExpression final : public ConditionExpression {
 public:
  // NotSupportedException "Relational operator {0} is not supported." for a value outside the enum.
  ConditionRelationalExpression(ConditionExpressionPtr left, ConditionExpressionPtr right,
                                ConditionRelationalOperator relationalOperator);
  const ConditionExpressionPtr& LeftExpression() const noexcept { return left_; }
  const ConditionExpressionPtr& RightExpression() const noexcept { return right_; }
  ConditionRelationalOperator RelationalOperator() const noexcept { return operator_; }
  std::string ToString() const override;

  // The comparison of two values under an operator (promotion, then the ordinal comparison).
  // ConditionEvaluationException "Cannot find common type for 'L' and 'R'." when no conversion
  // works; ArgumentException when the values have no ordering.
  static bool Compare(const Platform::Value& left, const Platform::Value& right,
                      ConditionRelationalOperator relationalOperator);

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;

 private:
  ConditionExpressionPtr left_;
  ConditionExpressionPtr right_;
  ConditionRelationalOperator operator_;
};

class ConditionLiteralExpression final : public ConditionExpression {
 public:
  explicit ConditionLiteralExpression(Platform::Value literalValue) : literalValue_(std::move(literalValue)) {}
  static const std::shared_ptr<ConditionLiteralExpression>& Null();
  static const std::shared_ptr<ConditionLiteralExpression>& True();
  static const std::shared_ptr<ConditionLiteralExpression>& False();

  const Platform::Value& LiteralValue() const noexcept { return literalValue_; }
  // "null"; a text in single quotes; a character "'c'"; otherwise the invariant text form.
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo&) const override { return literalValue_; }

 private:
  Platform::Value literalValue_;
};

class ConditionLayoutExpression final : public ConditionExpression {
 public:
  // ArgumentNullException ("layout") for null.
  explicit ConditionLayoutExpression(std::shared_ptr<Layouts::SimpleLayout> layout);
  ~ConditionLayoutExpression() override;
  const std::shared_ptr<Layouts::SimpleLayout>& Layout() const noexcept { return layout_; }
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;

 private:
  std::shared_ptr<Layouts::SimpleLayout> layout_;
  mutable std::atomic<std::string*> pooledBuffer_{nullptr};
};

class ConditionLevelExpression final : public ConditionExpression {
 public:
  std::string ToString() const override { return "level"; }

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;
};

class ConditionLoggerNameExpression final : public ConditionExpression {
 public:
  std::string ToString() const override { return "logger"; }

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;
};

class ConditionMessageExpression final : public ConditionExpression {
 public:
  std::string ToString() const override { return "message"; }

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;
};

class ConditionExceptionExpression final : public ConditionExpression {
 public:
  std::string ToString() const override { return "exception"; }

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override;
};

class ConditionMethodExpression final : public ConditionExpression {
 public:
  // Calls the method for an event (the parameters already bound).
  using Evaluator = std::function<Platform::Value(const LogEventInfo& logEvent)>;

  // Factories: argument-null errors name "methodName" (empty name), "method" (empty function),
  // "methodParameters" (too few parameters for the form) and "methodParameter" /
  // "methodParameterArg1" to "methodParameterArg3" (a null parameter).
  static std::shared_ptr<ConditionMethodExpression> CreateMethodNoParameters(
      std::string methodName, Config::MethodFactory::NoParametersFunction method);
  static std::shared_ptr<ConditionMethodExpression> CreateMethodNoParameters(
      std::string methodName, std::function<bool(const Platform::Value& logEvent)> method);
  static std::shared_ptr<ConditionMethodExpression> CreateMethodOneParameter(
      std::string methodName, Config::MethodFactory::OneParameterFunction method,
      std::vector<ConditionExpressionPtr> methodParameters);
  static std::shared_ptr<ConditionMethodExpression> CreateMethodTwoParameters(
      std::string methodName, Config::MethodFactory::TwoParametersFunction method,
      std::vector<ConditionExpressionPtr> methodParameters);
  static std::shared_ptr<ConditionMethodExpression> CreateMethodThreeParameters(
      std::string methodName, Config::MethodFactory::ThreeParametersFunction method,
      std::vector<ConditionExpressionPtr> methodParameters);
  // A method over an argument array ("inputParameters"): the event first when withLogEvent, then
  // each parameter's value in order.
  static std::shared_ptr<ConditionMethodExpression> CreateMethodManyParameters(
      std::string methodName, Config::MethodFactory::ManyParametersFunction method,
      std::vector<ConditionExpressionPtr> inputParameters, bool withLogEvent);

  const std::string& MethodName() const noexcept { return methodName_; }
  const std::vector<ConditionExpressionPtr>& MethodParameters() const noexcept { return methodParameters_; }
  // name(p1, p2, ...)
  std::string ToString() const override;

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override { return evaluator_(logEvent); }

 private:
  ConditionMethodExpression(std::string methodName, std::vector<ConditionExpressionPtr> methodParameters,
                            Evaluator evaluator);

  std::string methodName_;
  std::vector<ConditionExpressionPtr> methodParameters_;
  Evaluator evaluator_;
};

// The event as the boxed value condition methods receive first (it does not own the event, which
// outlives the call).
Platform::Value BoxLogEvent(const LogEventInfo& logEvent);

}  // namespace Inkwell::Conditions
