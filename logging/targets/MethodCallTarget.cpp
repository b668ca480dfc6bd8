/*
 * Implements the method-call target. For each event, every configured parameter renders one value,
 * and the resulting list goes to the call action chosen at initialisation. InitializeTarget must
 * run before events arrive. It resolves ClassName and MethodName through the type registry into a
 * wrapped static function, or else falls back to the action given in code. When both are present,
 * the named method wins. DoInvoke then runs that action and reports the outcome to the event's
 * continuation.
 */
#include "logging/targets/MethodCallTarget.h"

#include <exception>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Wordings.h"

namespace Inkwell::Targets {

using Internal::ExceptionHelper;

// ---- MethodCallParameter ----

MethodCallParameter::MethodCallParameter() : MethodCallParameter(std::string(), nullptr) {}

MethodCallParameter::MethodCallParameter(std::shared_ptr<Layouts::Layout> layout)
    : MethodCallParameter(std::string(), std::move(layout)) {}

MethodCallParameter::MethodCallParameter(std::string name, std::shared_ptr<Layouts::Layout> layout)
    : name_(std::move(name)) {
  info_.SetLayout(std::move(layout));  // null stores the shared empty layout
}

MethodCallParameter::MethodCallParameter(std::string name, std::shared_ptr<Layouts::Layout> layout,
                                         const Platform::TypeInfo* type)
    : MethodCallParameter(std::move(name), std::move(layout)) {
  info_.SetValueType(type);
}

const Platform::TypeInfo* MethodCallParameter::ParameterType() const {
  const Platform::TypeInfo* type = info_.ValueType();
  // Only this getter substitutes the string type; info_ keeps the null setting.
  return type != nullptr ? type : &Platform::TypeOf<std::string>();
}

// ---- MethodCallTargetBase ----

void MethodCallTargetBase::Write(const AsyncLogEventInfo& logEvent) {
  std::vector<Platform::Value> values;
  values.reserve(parameters_.size());
  for (const std::shared_ptr<MethodCallParameter>& parameter : parameters_) {
    try {
      values.push_back(parameter->RenderValue(*logEvent.LogEvent()));
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // Errors that must be rethrown immediately skip the warning. Every error is rethrown, so no
      // value list is built and DoInvoke is not reached for this event.
      if (!ExceptionHelper::MustBeRethrownImmediately(error)) {
        InternalLogger::Warn(error, "{0}: Failed to get parameter value {1}", *this, parameter->Name());
      }
      throw;
    }
  }
  DoInvoke(std::move(values), logEvent);
}

// ---- MethodCallTarget ----

namespace {

// The object behind MissingArgument(): nothing but its identity.
class MissingArgumentObject final : public Platform::Object {
 public:
  std::string ToString() const override { return "System.Reflection.Missing"; }
};

}  // namespace

const Platform::Value& MethodCallTarget::MissingArgument() {
  // Allocated once and never deleted, so the returned reference stays valid until the program
  // ends, including during static destruction. Identity is the only property that matters.
  static const Platform::Value* const missing =
      new Platform::Value(std::shared_ptr<Platform::Object>(std::make_shared<MissingArgumentObject>()));
  return *missing;
}

MethodCallTarget::MethodCallTarget(std::string name, CallAction action) : codeAction_(std::move(action)) {
  SetName(std::move(name));
}

void MethodCallTarget::InitializeTarget() {
  MethodCallTargetBase::InitializeTarget();
  // Both names must be non-empty for the registry path. With either one missing, the code action
  // is used if present.
  if (!className_.empty() && !methodName_.empty()) {
    // The lookup uses the trimmed class name, while the error texts show the name as configured.
    const std::string className(Platform::Trim(className_));
    const Platform::TypeInfo* type = Platform::TypeRegistry::Instance().Find(className);
    if (type == nullptr) {
      throw InkwellConfigurationException("MethodCallTarget: failed to get type from ClassName=" + className_);
    }
    const Platform::MethodDescriptor* method = type->FindMethod(methodName_);
    if (method == nullptr) {
      throw InkwellConfigurationException("MethodCallTarget: MethodName=" + methodName_ +
                                          " not found in ClassName=" + className_ + " - and must be static method");
    }
    if (!method->IsStatic()) {
      throw InkwellConfigurationException("MethodCallTarget: MethodName=" + methodName_ +
                                          " found in ClassName=" + className_ + " - but not static method");
    }
    action_ = BuildCallAction(*method);
  } else if (codeAction_) {
    action_ = codeAction_;
  } else {
    throw InkwellConfigurationException("MethodCallTarget: Missing configuration of ClassName and MethodName");
  }
}

MethodCallTarget::CallAction MethodCallTarget::BuildCallAction(const Platform::MethodDescriptor& method) const {
  // Descriptors of a registered module never change or go away.
  const Platform::MethodDescriptor* described = &method;
  // The action keeps a raw pointer to this target for warning context, so it must not outlive the
  // target.
  const MethodCallTarget* self = this;
  // The path with padded or surplus values: a failure of the function itself is written and thrown on.
  const auto callChecked = [self, described](std::span<const Platform::Value> values) {
    // Only the surplus-values branch can reach this, because the padded list always has exactly
    // the parameter count.
    if (values.size() > described->Parameters().size()) {
      throw Platform::ArgumentException(Platform::Wordings::ParameterCountMismatch);
    }
    try {
      described->Invoke(values);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Warn(error, "{0}: Failed to invoke method - {1}", *self, Platform::ExceptionMessage(error));
      throw;
    }
  };
  return [described, callChecked](const LogEventInfo&, std::span<const Platform::Value> values) {
    const std::span<const Platform::ParameterInfo> parameters = described->Parameters();
    if (parameters.size() > values.size()) {
      std::vector<Platform::Value> padded(values.begin(), values.end());
      for (std::size_t index = values.size(); index < parameters.size(); ++index) {
        // Example: a function with three parameters, the last optional with default 0, receives
        // one value. Index 1 gets MissingArgument() and index 2 gets 0.
        padded.push_back(parameters[index].IsOptional() ? *parameters[index].DefaultValue : MissingArgument());
      }
      callChecked(padded);
    } else if (parameters.size() < values.size() && !parameters.empty()) {
      // Surplus values go to callChecked, which throws the count mismatch before any call.
      callChecked(values);
    } else {
      // Covers equal counts, and a function with no parameters, which drops every value. No
      // warning is written on this path, so failures go straight to DoInvoke.
      described->Invoke(parameters.empty() ? std::span<const Platform::Value>() : values);
    }
  };
}

void MethodCallTarget::DoInvoke(std::vector<Platform::Value> parameters, const AsyncLogEventInfo& logEvent) {
  try {
    if (action_) {
      action_(*logEvent.LogEvent(), parameters);
    } else {
      InternalLogger::Debug("{0}: No invoke because class/method was not found or set", *this);
    }
    logEvent.Continuation()(nullptr);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // Errors that the target's exception policy marks for rethrow propagate. Any other failure is
    // handed to the continuation instead of being thrown.
    if (ExceptionMustBeRethrown(error, "DoInvoke")) throw;
    logEvent.Continuation()(error);
  }
}

}  // namespace Inkwell::Targets
