/*
 * Evaluates condition expression trees against a log event. Each node's public Evaluate wraps its
 * own EvaluateNode: failures go to the internal log as a warning and are rethrown as
 * ConditionEvaluationException. The and/or nodes short-circuit on the boolean value of their
 * children. Relational nodes first promote both values to a common type by rank, then compare them
 * ordinally. Layout nodes can render into one atomically pooled buffer shared by concurrent
 * evaluations. Method nodes wrap factory functions in lambdas that evaluate the parameter nodes in
 * order, then call the function with the boxed event first.
 */
#include "logging/conditions/ConditionExpression.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/ChangeType.h"
#include "platform/CultureInfo.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Conditions {

namespace {

using Platform::Value;

const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

std::string InvariantText(const Value& value) { return value.ToString("", Invariant()); }

// ---- Promotion ----------------------------------------------------------------------------------

constexpr int kOtherRank = 9;

// A lower rank is the preferred common type. PromoteTypes first tries converting the higher-ranked
// side to the lower-ranked side's type: Int32 (5) against Double (1) converts the Int32 to double.
// Objects other than LogLevel, and any unlisted kind, get kOtherRank, which is never a conversion
// target.
int RankOf(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::DateTime: return 0;
    case Value::Kind::Double: return 1;
    case Value::Kind::Single: return 2;
    case Value::Kind::Decimal: return 3;
    case Value::Kind::Int64: return 4;
    case Value::Kind::Int32: return 5;
    case Value::Kind::Boolean: return 6;
    case Value::Kind::String: return 8;
    case Value::Kind::Object:
      if (value.AsObjectOf<LogLevel>() != nullptr) return 7;
      return kOtherRank;
    default: return kOtherRank;
  }
}

// Only ranks 0 to 6 reach this function, because TryConvert handles 7, 8 and kOtherRank itself, so
// the default case serves rank 6.
const Platform::TypeInfo& TypeOfRank(int rank) {
  switch (rank) {
    case 0: return Platform::TypeOf<Platform::DateTime>();
    case 1: return Platform::TypeOf<double>();
    case 2: return Platform::TypeOf<float>();
    case 3: return Platform::TypeOf<Platform::Decimal>();
    case 4: return Platform::TypeOf<int64_t>();
    case 5: return Platform::TypeOf<int32_t>();
    default: return Platform::TypeOf<bool>();
  }
}

// Converts `value` to the type of `like` (whose rank is `rank`); false when that fails.
bool TryConvert(const Value& value, const Value& like, int rank, Value& result) {
  // `like` supplies only the type name for the Debug message. The target type comes from `rank`.
  if (rank == kOtherRank) return false;  // only the listed types are targets
  try {
    // A LogLevel target parses the other value's invariant text, so the string "Warn" compared
    // with a level becomes that level.
    if (rank == 7) {
      result = Value::From(LogLevel::FromString(InvariantText(value)));
    } else if (rank == 8) {
      result = Value(InvariantText(value));
    } else {
      // Through the value type's own conversion hooks too (a level gives its ordinal as an integer).
      result = Platform::ChangeType(value, TypeOfRank(rank), Invariant());
    }
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Debug("conversion of {0} to {1} failed - {2}", InvariantText(value), like.GetType()->FullName(),
                          Platform::ExceptionMessage(error));
    return false;
  }
}

bool SameType(const Value& left, const Value& right) {
  if (left.GetKind() != right.GetKind()) return false;
  // For the scalar kinds the kind alone fixes the type. Objects and enums must also have the same
  // runtime type.
  if (left.GetKind() != Value::Kind::Object && left.GetKind() != Value::Kind::Enum) return true;
  return left.GetType() == right.GetType();
}

void PromoteTypes(Value& left, Value& right) {
  // A null side is left as is, and CompareOrdinalObjects orders null below any value.
  if (left.IsNull() || right.IsNull()) return;
  if (left.Identity() != nullptr && left.Identity() == right.Identity()) return;
  if (SameType(left, right)) return;
  const int leftRank = RankOf(left);
  const int rightRank = RankOf(right);
  Value converted;
  // The side with the higher or equal rank is converted first. For String (8) against Int32 (5),
  // the text "12" becomes 12. Text such as "abc" fails that conversion, so the integer becomes
  // text instead.
  if (leftRank >= rightRank) {
    if (TryConvert(left, right, rightRank, converted)) {
      left = std::move(converted);
      return;
    }
    if (TryConvert(right, left, leftRank, converted)) {
      right = std::move(converted);
      return;
    }
  } else {
    if (TryConvert(right, left, leftRank, converted)) {
      right = std::move(converted);
      return;
    }
    if (TryConvert(left, right, rightRank, converted)) {
      left = std::move(converted);
      return;
    }
  }
  // Reached when both directions fail, for example when both sides rank as kOtherRank with
  // different types.
  throw ConditionEvaluationException("Cannot find common type for '" + left.GetType()->FullName() + "' and '" +
                                     right.GetType()->FullName() + "'.");
}

int CompareOrdinalObjects(const Value& left, const Value& right) {
  if (left.IsNull() && right.IsNull()) return 0;
  // The same identity counts as equal before any type-based comparison.
  if (left.Identity() != nullptr && left.Identity() == right.Identity()) return 0;
  if (left.IsNull()) return -1;
  if (right.IsNull()) return 1;
  const std::string* leftText = left.TryGet<std::string>();
  const std::string* rightText = right.TryGet<std::string>();
  // When both sides are strings the comparison is ordinal, not culture-aware, so "B" orders before
  // "a".
  if (leftText != nullptr && rightText != nullptr) return Platform::CompareOrdinal(*leftText, *rightText);
  if (std::optional<int> order = left.CompareTo(right)) return *order;
  // Values that are neither strings nor able to compare themselves with the other side make the
  // whole condition fail with this exception.
  throw Platform::ArgumentException("At least one object must implement IComparable.");
}

const char* OperatorText(ConditionRelationalOperator relationalOperator) {
  switch (relationalOperator) {
    case ConditionRelationalOperator::Equal: return "==";
    case ConditionRelationalOperator::NotEqual: return "!=";
    case ConditionRelationalOperator::Less: return "<";
    case ConditionRelationalOperator::Greater: return ">";
    case ConditionRelationalOperator::LessOrEqual: return "<=";
    case ConditionRelationalOperator::GreaterOrEqual: return ">=";
  }
  // Reached only for values outside the enum. The constructor and Compare use this to reject such
  // operators.
  throw Platform::NotSupportedException(
      "Relational operator " + std::to_string(static_cast<int32_t>(relationalOperator)) + " is not supported.");
}

std::shared_ptr<ConditionLiteralExpression> MakeShared(Value value) {
  return std::make_shared<ConditionLiteralExpression>(std::move(value));
}

}  // namespace

// ---- Base ---------------------------------------------------------------------------------------

// Never destroyed: conditions are evaluated while the process exits.
const Value& BoxedTrue() {
  static const auto* const value = new Value(true);
  return *value;
}

const Value& BoxedFalse() {
  static const auto* const value = new Value(false);
  return *value;
}

// Child nodes are also evaluated through Evaluate, so an exception from a deep node can be logged
// and wrapped again at each ancestor unless ExceptionHelper marks it for immediate rethrow.
Value ConditionExpression::Evaluate(const LogEventInfo& logEvent) const {
  try {
    return EvaluateNode(logEvent);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "Exception occurred when evaluating condition");
    throw ConditionEvaluationException("Exception occurred when evaluating condition", error);
  }
}

bool ConditionExpression::EvaluateAsBoolean(const ConditionExpression& expression, const LogEventInfo& logEvent) {
  const Value value = expression.Evaluate(logEvent);
  // A null result, such as a missing exception, counts as false rather than failing the conversion
  // to bool.
  if (value.IsNull()) return false;
  return value.As<bool>();
}

// Null operands are skipped so that constructors can compute the height before their own null
// checks throw. Operands of height 2 and 0 give 3.
int ConditionExpression::HeightAbove(std::initializer_list<const ConditionExpression*> operands) noexcept {
  int height = 0;
  for (const ConditionExpression* operand : operands) {
    if (operand != nullptr) height = std::max(height, operand->Height());
  }
  return height + 1;
}

// The Value does not own the event, so method functions must not keep it beyond the call that
// received it.
Value BoxLogEvent(const LogEventInfo& logEvent) {
  // Aliasing a null owner: a non-owning pointer to an event that outlives the call.
  return Value(std::shared_ptr<Platform::Object>(std::shared_ptr<void>(),
                                                 const_cast<LogEventInfo*>(&logEvent)));  // NOLINT
}

// ---- Logical nodes ------------------------------------------------------------------------------

ConditionAndExpression::ConditionAndExpression(ConditionExpressionPtr left, ConditionExpressionPtr right)
    : ConditionExpression(HeightAbove({left.get(), right.get()})), left_(std::move(left)), right_(std::move(right)) {
  if (!left_) throw Platform::ArgumentNullException("left");
  if (!right_) throw Platform::ArgumentNullException("right");
}

std::string ConditionAndExpression::ToString() const {
  return "(" + left_->ToString() + " and " + right_->ToString() + ")";
}

Value ConditionAndExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  // When the left side is false the right side is never evaluated, so its methods and any
  // exceptions it would raise are skipped.
  if (!EvaluateAsBoolean(*left_, logEvent)) return BoxedFalse();
  return Boxed(EvaluateAsBoolean(*right_, logEvent));
}

ConditionOrExpression::ConditionOrExpression(ConditionExpressionPtr left, ConditionExpressionPtr right)
    : ConditionExpression(HeightAbove({left.get(), right.get()})), left_(std::move(left)), right_(std::move(right)) {
  if (!left_) throw Platform::ArgumentNullException("left");
  if (!right_) throw Platform::ArgumentNullException("right");
}

std::string ConditionOrExpression::ToString() const {
  return "(" + left_->ToString() + " or " + right_->ToString() + ")";
}

Value ConditionOrExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  // When the left side is true the right side is never evaluated.
  if (EvaluateAsBoolean(*left_, logEvent)) return BoxedTrue();
  return Boxed(EvaluateAsBoolean(*right_, logEvent));
}

ConditionNotExpression::ConditionNotExpression(ConditionExpressionPtr expression)
    : ConditionExpression(HeightAbove({expression.get()})), expression_(std::move(expression)) {
  if (!expression_) throw Platform::ArgumentNullException("expression");
}

std::string ConditionNotExpression::ToString() const { return "(not " + expression_->ToString() + ")"; }

Value ConditionNotExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  return Boxed(!EvaluateAsBoolean(*expression_, logEvent));
}

// ---- Relations ----------------------------------------------------------------------------------

ConditionRelationalExpression::ConditionRelationalExpression(ConditionExpressionPtr left, ConditionExpressionPtr right,
                                                             ConditionRelationalOperator relationalOperator)
    : ConditionExpression(HeightAbove({left.get(), right.get()})),
      left_(std::move(left)),
      right_(std::move(right)),
      operator_(relationalOperator) {
  if (!left_) throw Platform::ArgumentNullException("left");
  if (!right_) throw Platform::ArgumentNullException("right");
  OperatorText(operator_);  // refuses values outside the enum
}

std::string ConditionRelationalExpression::ToString() const {
  return "(" + left_->ToString() + " " + OperatorText(operator_) + " " + right_->ToString() + ")";
}

bool ConditionRelationalExpression::Compare(const Value& leftValue, const Value& rightValue,
                                            ConditionRelationalOperator relationalOperator) {
  // Copies are promoted, so the caller's values keep their original types.
  Value left = leftValue;
  Value right = rightValue;
  PromoteTypes(left, right);
  const int order = CompareOrdinalObjects(left, right);
  switch (relationalOperator) {
    case ConditionRelationalOperator::Equal: return order == 0;
    case ConditionRelationalOperator::NotEqual: return order != 0;
    case ConditionRelationalOperator::Less: return order < 0;
    case ConditionRelationalOperator::Greater: return order > 0;
    case ConditionRelationalOperator::LessOrEqual: return order <= 0;
    case ConditionRelationalOperator::GreaterOrEqual: return order >= 0;
  }
  // Throws NotSupportedException for any operator the switch did not handle.
  OperatorText(relationalOperator);
  return false;
}

Value ConditionRelationalExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  // Both sides are always evaluated, left first, before any promotion.
  const Value left = left_->Evaluate(logEvent);
  const Value right = right_->Evaluate(logEvent);
  return Boxed(Compare(left, right, operator_));
}

// ---- Literals and event facts -------------------------------------------------------------------

const std::shared_ptr<ConditionLiteralExpression>& ConditionLiteralExpression::Null() {
  // The literal node is created on first use, never freed, and the same node is returned by every
  // call.
  static const auto* const literal = new std::shared_ptr<ConditionLiteralExpression>(MakeShared(Value()));
  return *literal;
}

const std::shared_ptr<ConditionLiteralExpression>& ConditionLiteralExpression::True() {
  static const auto* const literal = new std::shared_ptr<ConditionLiteralExpression>(MakeShared(BoxedTrue()));
  return *literal;
}

const std::shared_ptr<ConditionLiteralExpression>& ConditionLiteralExpression::False() {
  static const auto* const literal = new std::shared_ptr<ConditionLiteralExpression>(MakeShared(BoxedFalse()));
  return *literal;
}

std::string ConditionLiteralExpression::ToString() const {
  if (literalValue_.IsNull()) return "null";
  // Strings and chars are quoted so the text reads like condition syntax; any other value uses
  // invariant-culture text.
  if (const std::string* text = literalValue_.TryGet<std::string>()) return "'" + *text + "'";
  if (literalValue_.GetKind() == Value::Kind::Char) return "'" + InvariantText(literalValue_) + "'";
  return InvariantText(literalValue_);
}

Value ConditionLevelExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  return Value::From(logEvent.Level());
}

Value ConditionLoggerNameExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  return Value(logEvent.LoggerName());
}

Value ConditionMessageExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  return Value(logEvent.FormattedMessage());
}

Value ConditionExceptionExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  // No exception gives a null Value, so comparing with the null literal works without promotion.
  if (!logEvent.Exception()) return Value();
  return Value(logEvent.Exception());
}

// ---- Layout node --------------------------------------------------------------------------------

ConditionLayoutExpression::ConditionLayoutExpression(std::shared_ptr<Layouts::SimpleLayout> layout)
    : layout_(std::move(layout)) {
  if (!layout_) throw Platform::ArgumentNullException("layout");
}

// Frees whichever buffer is parked in the slot; buffers in use belong to their evaluating thread
// until it returns them.
ConditionLayoutExpression::~ConditionLayoutExpression() { delete pooledBuffer_.exchange(nullptr); }

std::string ConditionLayoutExpression::ToString() const { return "'" + layout_->Text() + "'"; }

Value ConditionLayoutExpression::EvaluateNode(const LogEventInfo& logEvent) const {
  const auto renderers = layout_->Renderers();
  // Fixed text, or a single renderer that offers a string value, is rendered straight into a new
  // string without the pool.
  const bool directText =
      layout_->IsFixedText() || (renderers.size() == 1 && renderers.front() && renderers.front()->OffersStringValue());
  // Only thread-agnostic layouts use the pooled buffer; all other layouts render into a fresh
  // string.
  if (directText || !layout_->ThreadAgnostic()) return Value(layout_->Render(logEvent));

  // Taking the buffer sets the slot to null, so a concurrent call finds it empty and allocates its
  // own buffer instead of sharing this one.
  std::unique_ptr<std::string> buffer(pooledBuffer_.exchange(nullptr, std::memory_order_acq_rel));
  if (!buffer) buffer = std::make_unique<std::string>();
  // The guard returns the buffer even when Render throws, and clears it first so the next user
  // starts with empty text.
  struct Return {
    std::unique_ptr<std::string>& buffer;
    std::atomic<std::string*>& slot;
    ~Return() {
      buffer->clear();
      // Another thread may have put a buffer back meanwhile: keep one, free the other.
      delete slot.exchange(buffer.release(), std::memory_order_acq_rel);
    }
  } giveBack{buffer, pooledBuffer_};
  layout_->Render(logEvent, *buffer);
  // The text is copied out because the returned value is built before the guard clears the buffer
  // and hands it back.
  return Value(std::string(*buffer));
}

// ---- Methods ------------------------------------------------------------------------------------

namespace {

// Unlike HeightAbove, no parameters give height 0. Parameters of heights 0 and 2 give 3.
int ParametersHeight(const std::vector<ConditionExpressionPtr>& parameters) {
  int height = 0;
  for (const ConditionExpressionPtr& parameter : parameters) {
    if (parameter) height = std::max(height, parameter->Height() + 1);
  }
  return height;
}

void CheckParameters(const std::vector<ConditionExpressionPtr>& parameters, std::size_t count,
                     std::initializer_list<const char*> names) {
  // Too few parameters throw under the name "methodParameters". Each of the first `count` entries
  // is then checked for null under its own name, and entries beyond `count` are not checked.
  if (parameters.size() < count) throw Platform::ArgumentNullException("methodParameters");
  std::size_t index = 0;
  for (const char* name : names) {
    if (index < count && !parameters[index]) throw Platform::ArgumentNullException(name);
    ++index;
  }
}

}  // namespace

// The constructor performs no checks of its own; the factories below validate the name, the
// function and the parameters first.
ConditionMethodExpression::ConditionMethodExpression(std::string methodName,
                                                     std::vector<ConditionExpressionPtr> methodParameters,
                                                     Evaluator evaluator)
    : ConditionExpression(ParametersHeight(methodParameters)),
      methodName_(std::move(methodName)),
      methodParameters_(std::move(methodParameters)),
      evaluator_(std::move(evaluator)) {}

std::string ConditionMethodExpression::ToString() const {
  std::string text = methodName_ + "(";
  for (std::size_t i = 0; i < methodParameters_.size(); ++i) {
    if (i > 0) text += ", ";
    text += methodParameters_[i]->ToString();
  }
  return text + ")";
}

// Returns the function's Value result unchanged, while the other overload boxes a bool result.
std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodNoParameters(
    std::string methodName, Config::MethodFactory::NoParametersFunction method) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  return std::shared_ptr<ConditionMethodExpression>(new ConditionMethodExpression(
      std::move(methodName), {},
      [method = std::move(method)](const LogEventInfo& logEvent) { return method(BoxLogEvent(logEvent)); }));
}

std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodNoParameters(
    std::string methodName, std::function<bool(const Value& logEvent)> method) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  return std::shared_ptr<ConditionMethodExpression>(new ConditionMethodExpression(
      std::move(methodName), {},
      [method = std::move(method)](const LogEventInfo& logEvent) { return Boxed(method(BoxLogEvent(logEvent))); }));
}

std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodOneParameter(
    std::string methodName, Config::MethodFactory::OneParameterFunction method,
    std::vector<ConditionExpressionPtr> methodParameters) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  CheckParameters(methodParameters, 1, {"methodParameter"});
  // The parameter is copied out before the vector is moved into the node, so the lambda holds its
  // own reference.
  ConditionExpressionPtr p1 = methodParameters[0];
  return std::shared_ptr<ConditionMethodExpression>(
      new ConditionMethodExpression(std::move(methodName), std::move(methodParameters),
                                    [method = std::move(method), p1 = std::move(p1)](const LogEventInfo& logEvent) {
                                      // The parameter is evaluated on every call, before the
                                      // function runs.
                                      const Value a = p1->Evaluate(logEvent);
                                      return method(BoxLogEvent(logEvent), a);
                                    }));
}

std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodTwoParameters(
    std::string methodName, Config::MethodFactory::TwoParametersFunction method,
    std::vector<ConditionExpressionPtr> methodParameters) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  CheckParameters(methodParameters, 2, {"methodParameterArg1", "methodParameterArg2"});
  ConditionExpressionPtr p1 = methodParameters[0];
  ConditionExpressionPtr p2 = methodParameters[1];
  return std::shared_ptr<ConditionMethodExpression>(new ConditionMethodExpression(
      std::move(methodName), std::move(methodParameters),
      [method = std::move(method), p1 = std::move(p1), p2 = std::move(p2)](const LogEventInfo& logEvent) {
        // Separate statements fix the order: the first parameter is evaluated before the second.
        const Value a = p1->Evaluate(logEvent);
        const Value b = p2->Evaluate(logEvent);
        return method(BoxLogEvent(logEvent), a, b);
      }));
}

std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodThreeParameters(
    std::string methodName, Config::MethodFactory::ThreeParametersFunction method,
    std::vector<ConditionExpressionPtr> methodParameters) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  CheckParameters(methodParameters, 3, {"methodParameterArg1", "methodParameterArg2", "methodParameterArg3"});
  ConditionExpressionPtr p1 = methodParameters[0];
  ConditionExpressionPtr p2 = methodParameters[1];
  ConditionExpressionPtr p3 = methodParameters[2];
  return std::shared_ptr<ConditionMethodExpression>(
      new ConditionMethodExpression(std::move(methodName), std::move(methodParameters),
                                    [method = std::move(method), p1 = std::move(p1), p2 = std::move(p2),
                                     p3 = std::move(p3)](const LogEventInfo& logEvent) {
                                      // Parameters are evaluated left to right before the function
                                      // is called.
                                      const Value a = p1->Evaluate(logEvent);
                                      const Value b = p2->Evaluate(logEvent);
                                      const Value c = p3->Evaluate(logEvent);
                                      return method(BoxLogEvent(logEvent), a, b, c);
                                    }));
}

std::shared_ptr<ConditionMethodExpression> ConditionMethodExpression::CreateMethodManyParameters(
    std::string methodName, Config::MethodFactory::ManyParametersFunction method,
    std::vector<ConditionExpressionPtr> inputParameters, bool withLogEvent) {
  if (methodName.empty()) throw Platform::ArgumentNullException("methodName");
  if (!method) throw Platform::ArgumentNullException("method");
  // Every parameter must be non-null; there is no fixed count to check here.
  for (const ConditionExpressionPtr& parameter : inputParameters) {
    if (!parameter) throw Platform::ArgumentNullException("inputParameters");
  }
  // The lambda needs its own copy because the input vector is moved into the node for ToString.
  std::vector<ConditionExpressionPtr> parameters = inputParameters;
  return std::shared_ptr<ConditionMethodExpression>(new ConditionMethodExpression(
      std::move(methodName), std::move(inputParameters),
      [method = std::move(method), parameters = std::move(parameters), withLogEvent](const LogEventInfo& logEvent) {
        std::vector<Value> arguments;
        arguments.reserve(parameters.size() + (withLogEvent ? 1 : 0));
        // With withLogEvent, the event comes first: two parameters give three arguments, with the
        // event at index 0.
        if (withLogEvent) arguments.push_back(BoxLogEvent(logEvent));
        for (const ConditionExpressionPtr& parameter : parameters) arguments.push_back(parameter->Evaluate(logEvent));
        // The span points into the local vector, so it is valid only during this call.
        return method(std::span<const Value>(arguments));
      }));
}

}  // namespace Inkwell::Conditions
