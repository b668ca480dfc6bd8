// The method-call target ("MethodCall"): calls a static function per event with values rendered
// from the event.
//
// MethodCallParameter (a configuration item of Parameters): Name (""), Layout (the shared empty
// layout), ParameterType and its older name Type (the value type; reads as the string type while
// unset), DefaultValue (a layout). RenderValue(event) is the value through its ValueTypeLayoutInfo.
//
// MethodCallTargetBase: Write renders one value per parameter (a failure is written at Warn
// "{0}: Failed to get parameter value {1}" and completes the event with it), then DoInvoke.
//
// MethodCallTarget: ClassName and MethodName name a static function described in the type registry
// (Platform::TypeRegistry::Find: a plain class name is looked up in the modules searched by default,
// "Class, Module" in that module only; the program registers none, tests do). Initialisation fails
// with InkwellConfigurationException "MethodCallTarget: Missing configuration of ClassName and
// MethodName" unless both are set or a call action was given in code, and with the Part-fixed
// texts for a class that is not found, a method that is not found and one that is not static.
// The call, for the values of the event's parameters:
//   - the function has more parameters than values: the missing ones get their default (optional
//     parameters) or MissingArgument(), the one shared missing-argument object (a registered
//     function recognises it by identity, Value::Identity());
//   - it has fewer parameters (but some) than values: ArgumentException "Parameter count mismatch.";
//   - in both cases a failure of the function itself is written at Warn "{0}: Failed to invoke
//     method - {1}" and thrown on;
//   - the same count (or no parameters, which gets none): a direct call; its failure passes on.
// The event's continuation gets no error after the call, or the call's failure (unless the
// exception policy throws it on). Without a call: Debug "{0}: No invoke because class/method was
// not found or set".
//
// Example:
//   auto target = std::make_shared<MethodCallTarget>("calls", [](const LogEventInfo&, std::span<const Platform::Value> values) { ... });
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "logging/targets/Target.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Targets {

class MethodCallParameter : public Platform::Object {
 public:
  MethodCallParameter();
  explicit MethodCallParameter(std::shared_ptr<Layouts::Layout> layout);
  MethodCallParameter(std::string name, std::shared_ptr<Layouts::Layout> layout);
  MethodCallParameter(std::string name, std::shared_ptr<Layouts::Layout> layout, const Platform::TypeInfo* type);

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return info_.Layout(); }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout) { info_.SetLayout(std::move(layout)); }
  // The value type; the string type while unset. Type is the same setting.
  const Platform::TypeInfo* ParameterType() const;
  void SetParameterType(const Platform::TypeInfo* type) { info_.SetValueType(type); }
  const Platform::TypeInfo* Type() const { return ParameterType(); }
  void SetType(const Platform::TypeInfo* type) { SetParameterType(type); }
  const std::shared_ptr<Layouts::Layout>& DefaultValue() const noexcept { return info_.DefaultValue(); }
  void SetDefaultValue(std::shared_ptr<Layouts::Layout> value) { info_.SetDefaultValue(std::move(value)); }

  // The value for the event; null for none.
  Platform::Value RenderValue(const LogEventInfo& logEvent) { return info_.RenderValue(logEvent); }

 private:
  std::string name_;
  Layouts::ValueTypeLayoutInfo info_;
};

class MethodCallTargetBase : public Target {
 public:
  using ParameterList = std::vector<std::shared_ptr<MethodCallParameter>>;

  const ParameterList& Parameters() const noexcept { return parameters_; }
  // Configuration time, before events flow.
  void SetParameters(ParameterList parameters) { parameters_ = std::move(parameters); }

 protected:
  MethodCallTargetBase() = default;

  using Target::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;
  // Calls with the values and completes the event's continuation.
  virtual void DoInvoke(std::vector<Platform::Value> parameters, const AsyncLogEventInfo& logEvent) = 0;

 private:
  ParameterList parameters_;
};

class MethodCallTarget : public MethodCallTargetBase {
 public:
  using CallAction = std::function<void(const LogEventInfo& logEvent, std::span<const Platform::Value> parameters)>;

  MethodCallTarget() = default;
  explicit MethodCallTarget(std::string name) { SetName(std::move(name)); }
  // A target that calls `action` (ClassName and MethodName may stay empty).
  MethodCallTarget(std::string name, CallAction action);

  const std::string& ClassName() const noexcept { return className_; }
  void SetClassName(std::string value) { className_ = std::move(value); }
  const std::string& MethodName() const noexcept { return methodName_; }
  void SetMethodName(std::string value) { methodName_ = std::move(value); }

  // The one shared missing-argument value (an object; compare by Identity()).
  static const Platform::Value& MissingArgument();

 protected:
  void InitializeTarget() override;
  void DoInvoke(std::vector<Platform::Value> parameters, const AsyncLogEventInfo& logEvent) override;

 private:
  CallAction BuildCallAction(const Platform::MethodDescriptor& method) const;

  std::string className_;
  std::string methodName_;
  CallAction codeAction_;  // given in code
  CallAction action_;      // what DoInvoke calls (under the target lock)
};

}  // namespace Inkwell::Targets
