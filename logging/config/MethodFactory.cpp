/*
 * Keeps, for each condition-function name, an immutable record of up to five callable forms, and
 * hands them out to callers. Every registration copies the current record, changes one form and
 * swaps the pointer under mutex_, so a reader that already holds a record never sees it change.
 * Lookups copy that pointer under the lock and return the functions; the many-argument lookup
 * builds an array-taking wrapper from the largest fixed form when none was registered.
 * RegisterType scans a described class for attributed static methods, and RegisterDefinition turns
 * each one's parameter list into the forms it allows.
 */
#include "logging/config/MethodFactory.h"

#include <utility>
#include <vector>

#include "logging/config/ConfigurationItemFactory.h"
#include "platform/Exception.h"
#include "platform/TypeRegistry.h"
#include "platform/Wordings.h"

namespace Inkwell::Config {

using Platform::Value;

// The stored full name is what IsLogEventType compares against and what IsLogEvent looks up in the
// type registry.
MethodFactory::MethodFactory(std::string logEventTypeName) : logEventTypeName_(std::move(logEventTypeName)) {}

void MethodFactory::Initialize(const RegistrationFunction& registration) {
  // SyncRoot is taken before mutex_ here, matching the lock order the rest of the configuration
  // code uses.
  std::lock_guard syncRoot(ConfigurationItemFactory::SyncRoot());
  // Checked under SyncRoot, so concurrent callers run the registration at most once.
  if (Initialized()) return;
  bool empty = false;
  {
    // mutex_ is held only to read whether the map is empty and is released before the registration
    // runs, because the registration calls the Register methods, which lock mutex_ themselves.
    std::lock_guard lock(mutex_);
    empty = nameMap_.empty();
  }
  try {
    if (registration) registration(empty);
  } catch (...) {
    // A failing registration still marks the factory initialised before rethrowing, so a later
    // Initialize does not run it again.
    initialized_.store(true, std::memory_order_release);
    throw;
  }
  initialized_.store(true, std::memory_order_release);
}

template <typename Change>
void MethodFactory::Update(std::string_view name, const Platform::MethodDescriptor* methodInfo, Change&& change) {
  std::lock_guard lock(mutex_);
  auto found = nameMap_.find(name);
  // Copies the existing record, or starts an empty one, so forms already registered under the name
  // survive and readers holding the old pointer keep an unchanged record.
  auto details = found != nameMap_.end() ? std::make_shared<MethodDetails>(*found->second)
                                         : std::make_shared<MethodDetails>();
  // A null method keeps whatever MethodInfo the name had before.
  if (methodInfo != nullptr) details->MethodInfo = methodInfo;
  change(*details);
  if (found != nameMap_.end()) {
    found->second = std::move(details);
  } else {
    nameMap_.emplace(std::string(name), std::move(details));
  }
}

void MethodFactory::RegisterNoParameters(std::string_view name, NoParametersFunction function,
                                         const Platform::MethodDescriptor* methodInfo) {
  // Capturing by reference is sound because Update runs the change before returning.
  Update(name, methodInfo, [&](MethodDetails& details) { details.NoParameters = std::move(function); });
}

void MethodFactory::RegisterOneParameter(std::string_view name, OneParameterFunction function,
                                         const Platform::MethodDescriptor* methodInfo) {
  Update(name, methodInfo, [&](MethodDetails& details) { details.OneParameter = std::move(function); });
}

void MethodFactory::RegisterTwoParameters(std::string_view name, TwoParametersFunction function,
                                          const Platform::MethodDescriptor* methodInfo) {
  Update(name, methodInfo, [&](MethodDetails& details) { details.TwoParameters = std::move(function); });
}

void MethodFactory::RegisterThreeParameters(std::string_view name, ThreeParametersFunction function,
                                            const Platform::MethodDescriptor* methodInfo) {
  Update(name, methodInfo, [&](MethodDetails& details) { details.ThreeParameters = std::move(function); });
}

void MethodFactory::RegisterManyParameters(std::string_view name, ManyParametersFunction function,
                                           int32_t minParameterCount, int32_t maxParameterCount, bool withLogEvent,
                                           const Platform::MethodDescriptor* methodInfo) {
  Update(name, methodInfo, [&](MethodDetails& details) {
    // The many form is the only one that carries counts and an event flag, so all four are
    // replaced together.
    details.ManyParameters = std::move(function);
    details.ManyParameterMinCount = minParameterCount;
    details.ManyParameterMaxCount = maxParameterCount;
    details.ManyParameterWithLogEvent = withLogEvent;
  });
}

std::shared_ptr<const MethodFactory::MethodDetails> MethodFactory::TryGetMethodDetails(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = nameMap_.find(name);
  // Returns a shared pointer so the caller can use the record after the lock is released.
  return found != nameMap_.end() ? found->second : nullptr;
}

MethodFactory::NoParametersFunction MethodFactory::TryCreateInstanceWithNoParameters(std::string_view name) const {
  const auto details = TryGetMethodDetails(name);
  return details ? details->NoParameters : NoParametersFunction();
}

MethodFactory::OneParameterFunction MethodFactory::TryCreateInstanceWithOneParameter(std::string_view name) const {
  const auto details = TryGetMethodDetails(name);
  return details ? details->OneParameter : OneParameterFunction();
}

MethodFactory::TwoParametersFunction MethodFactory::TryCreateInstanceWithTwoParameters(std::string_view name) const {
  const auto details = TryGetMethodDetails(name);
  return details ? details->TwoParameters : TwoParametersFunction();
}

MethodFactory::ThreeParametersFunction MethodFactory::TryCreateInstanceWithThreeParameters(
    std::string_view name) const {
  const auto details = TryGetMethodDetails(name);
  return details ? details->ThreeParameters : ThreeParametersFunction();
}

// An exact full-name comparison, used when the event type is not registered and for parameter
// types in RegisterDefinition.
bool MethodFactory::IsLogEventType(const Platform::TypeInfo& type) const { return type.FullName() == logEventTypeName_; }

bool MethodFactory::IsLogEvent(const Platform::Value& value) const {
  const Platform::TypeInfo* type = value.GetType();
  if (type == nullptr) return false;
  // When the event type is registered, any value whose type is assignable to it counts as an
  // event, including derived types; otherwise only an exact name match does.
  if (const Platform::TypeInfo* eventType = Platform::TypeRegistry::Instance().Find(logEventTypeName_)) {
    return type->IsAssignableTo(*eventType);
  }
  return IsLogEventType(*type);
}

MethodFactory::ManyParametersFunction MethodFactory::TryCreateInstanceWithManyParameters(
    std::string_view name, int32_t& minParameterCount, int32_t& maxParameterCount, bool& withLogEvent) const {
  // The outputs are reset first, so a missing name or a record with no callable form reports 0, 0
  // and false.
  minParameterCount = 0;
  maxParameterCount = 0;
  withLogEvent = false;
  const auto details = TryGetMethodDetails(name);
  if (!details) return {};
  // A registered many form always wins over a wrapper built from fixed forms.
  if (details->ManyParameters) {
    minParameterCount = details->ManyParameterMinCount;
    maxParameterCount = details->ManyParameterMaxCount;
    withLogEvent = details->ManyParameterWithLogEvent;
    return details->ManyParameters;
  }
  // Made from the largest fixed form: the array holds the log event, then the arguments.
  auto checkedEvent = [this](std::span<const Value> arguments, std::size_t count) -> const Value& {
    if (arguments.size() < count + 1) throw Platform::IndexOutOfRangeException();
    if (arguments[0].IsNull()) throw Platform::ArgumentNullException("LogEventInfo");
    if (!IsLogEvent(arguments[0])) {
      throw Platform::InvalidCastException(std::string("Unable to cast object of type '") +
                                           arguments[0].GetType()->FullName() + "' to type '" + logEventTypeName_ +
                                           "'.");
    }
    return arguments[0];
  };
  if (details->ThreeParameters) {
    maxParameterCount = 3;
    // The minimum looks only one form down: with forms for two and three it is 2, with only three
    // it is 3.
    minParameterCount = details->TwoParameters ? 2 : 3;
    withLogEvent = true;
    // The wrapper captures a copy of the fixed function and, through checkedEvent, this factory,
    // which must therefore outlive it; it always calls the three-argument form.
    return [checkedEvent, function = details->ThreeParameters](std::span<const Value> arguments) {
      const Value& logEvent = checkedEvent(arguments, 3);
      return function(logEvent, arguments[1], arguments[2], arguments[3]);
    };
  }
  if (details->TwoParameters) {
    maxParameterCount = 2;
    minParameterCount = details->OneParameter ? 1 : 2;
    withLogEvent = true;
    return [checkedEvent, function = details->TwoParameters](std::span<const Value> arguments) {
      const Value& logEvent = checkedEvent(arguments, 2);
      return function(logEvent, arguments[1], arguments[2]);
    };
  }
  if (details->OneParameter) {
    maxParameterCount = 1;
    minParameterCount = details->NoParameters ? 0 : 1;
    withLogEvent = true;
    return [checkedEvent, function = details->OneParameter](std::span<const Value> arguments) {
      const Value& logEvent = checkedEvent(arguments, 1);
      return function(logEvent, arguments[1]);
    };
  }
  // With only the no-argument form, both counts stay 0 and the array needs just the event.
  if (details->NoParameters) {
    withLogEvent = true;
    return [checkedEvent, function = details->NoParameters](std::span<const Value> arguments) {
      return function(checkedEvent(arguments, 0));
    };
  }
  return {};
}

void MethodFactory::RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) {
  // Only classes carrying the methods attribute are scanned, and only their static methods.
  if (type.Category() != Platform::TypeCategory::Class) return;
  if (type.GetAttributes(kMethodsAttribute, false).empty()) return;
  for (const Platform::MethodDescriptor& method : type.Methods()) {
    if (!method.IsStatic()) continue;
    for (const Platform::Attribute& attribute : method.Attributes()) {
      if (attribute.TypeName() != kMethodAttribute) continue;
      // A method attribute whose first argument is not a string is skipped; a method with several
      // attributes is registered under each name, with the prefix glued on directly ("my." and
      // "length" give "my.length").
      const std::string* name = attribute.Argument(0).TryGet<std::string>();
      if (name == nullptr) continue;
      RegisterDefinition(itemNamePrefix.empty() ? *name : std::string(itemNamePrefix) + *name, method);
    }
  }
}

void MethodFactory::RegisterDefinition(std::string_view name, const Platform::MethodDescriptor& method) {
  const std::span<const Platform::ParameterInfo> parameters = method.Parameters();
  const auto parameterCount = static_cast<int32_t>(parameters.size());
  int32_t maximum = parameterCount;
  int32_t minimum = 0;
  // One slot per parameter: optional slots hold their default value, required slots stay
  // default-constructed until a call fills them.
  auto defaults = std::make_shared<std::vector<Value>>(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].IsOptional()) {
      (*defaults)[i] = *parameters[i].DefaultValue;
    } else {
      ++minimum;
    }
  }
  // A first parameter of the event type receives the event and is left out of both counts. For
  // (LogEventInfo e, string a, int b = 5): three parameters, two required, so the range becomes
  // 1..2.
  const bool withLogEvent = !parameters.empty() && IsLogEventType(parameters[0].ParameterType());
  if (withLogEvent) {
    --maximum;
    if (minimum > 0) --minimum;
  }
  const Platform::MethodDescriptor* methodInfo = &method;

  // A fixed form: the defaults, with the event first when the method takes it, then the arguments.
  auto call = [methodInfo, defaults, withLogEvent](const Value& logEvent, std::initializer_list<Value> arguments) {
    std::vector<Value> values = *defaults;
    std::size_t index = 0;
    if (withLogEvent) values[index++] = logEvent;
    for (const Value& argument : arguments) values[index++] = argument;
    return methodInfo->Invoke(values);
  };

  // The many form receives the whole parameter array, event included when the method takes it.
  if (maximum > 0) {
    RegisterManyParameters(
        name,
        [methodInfo, defaults](std::span<const Value> arguments) {
          // An exact-length array is passed straight to the invoker, a longer one is rejected, and
          // a shorter one fills the leading slots and keeps defaults for the rest: three
          // parameters with two values leave the third at its default.
          if (arguments.size() == defaults->size()) return methodInfo->Invoke(arguments);
          if (arguments.size() > defaults->size()) {
            throw Platform::ArgumentException(Platform::Wordings::ParameterCountMismatch);
          }
          std::vector<Value> values = *defaults;
          std::copy(arguments.begin(), arguments.end(), values.begin());
          return methodInfo->Invoke(values);
        },
        minimum, maximum, withLogEvent, methodInfo);
  }
  // A no-argument form exists only when every parameter other than the event is optional.
  if (minimum == 0) {
    RegisterNoParameters(name, [call](const Value& logEvent) { return call(logEvent, {}); }, methodInfo);
  }
  // Each fixed form is registered when its argument count lies within minimum..maximum; methods
  // needing more than three arguments are reachable only through the many form.
  if (minimum <= 1 && maximum >= 1) {
    RegisterOneParameter(
        name, [call](const Value& logEvent, const Value& a) { return call(logEvent, {a}); }, methodInfo);
  }
  if (minimum <= 2 && maximum >= 2) {
    RegisterTwoParameters(
        name, [call](const Value& logEvent, const Value& a, const Value& b) { return call(logEvent, {a, b}); },
        methodInfo);
  }
  if (minimum <= 3 && maximum >= 3) {
    RegisterThreeParameters(
        name,
        [call](const Value& logEvent, const Value& a, const Value& b, const Value& c) {
          return call(logEvent, {a, b, c});
        },
        methodInfo);
  }
}

}  // namespace Inkwell::Config
