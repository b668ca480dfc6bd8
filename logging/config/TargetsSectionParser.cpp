// LoggingConfigurationParser: the targets section (targets, wrappers with their inner targets,
// groups, references, default wrappers, default parameters and the async switch).
#include <exception>
#include <typeinfo>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/LoggingConfigurationParser.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

using Internal::ExceptionHelper;
using Extensions = LoggingConfigurationElementExtensions;
using TargetPtr = std::shared_ptr<Targets::Target>;

using Targets::Wrappers::AsyncTargetWrapper;
using Targets::Wrappers::CompoundTargetBase;
using Targets::Wrappers::WrapperTargetBase;

// These are the names that declare an inline target inside a wrapper or compound target; a child
// with any other name falls through to the other checks.
bool IsTargetElement(const ILoggingConfigurationElement& element) {
  return Extensions::MatchesName(&element, "target") || Extensions::MatchesName(&element, "wrapper") ||
         Extensions::MatchesName(&element, "wrapper-target") || Extensions::MatchesName(&element, "compound-target");
}

// These reference names point at a target already added, looked up by the child's "name" value.
bool IsTargetRefElement(const ILoggingConfigurationElement& element) {
  return Extensions::MatchesName(&element, "target-ref") || Extensions::MatchesName(&element, "wrapper-target-ref") ||
         Extensions::MatchesName(&element, "compound-target-ref");
}

// The target's name, else its class name: the section name of messages about its children.
std::string GetName(const Targets::Target& target) {
  std::string name = target.Name();
  return name.empty() ? std::string(target.GetType().Name()) : name;
}

// Gives the element name, plus its name value when that is not blank, e.g. "target(Name=file)";
// used only in problem messages.
std::string DisplayName(const ILoggingConfigurationElement& element) {
  const std::optional<std::string> name = Extensions::GetOptionalValue(element, "name", std::nullopt);
  return Platform::IsNullOrWhiteSpace(name) ? element.Name() : element.Name() + "(Name=" + *name + ")";
}

}  // namespace

// Children are handled in order, so a default wrapper or default parameters affect only the
// targets that follow them. A later default wrapper replaces an earlier one, and later default
// parameters for the same type replace earlier ones.
void LoggingConfigurationParser::ParseTargetsElement(ValidatedConfigurationElement& targetsElement) {
  Extensions::AssertName(&targetsElement, {"targets", "appenders"});
  // When "async" is true, every target added from this section is wrapped in an
  // AsyncTargetWrapper.
  const bool asyncWrap =
      ParseBooleanValue("async", targetsElement.GetOptionalValue("async", "false").value_or("false"), false);
  ElementPtr defaultWrapper;
  std::optional<DefaultParameters> defaultParameters;
  for (std::size_t index = 0; index < targetsElement.ChildCount(); ++index) {
    const ElementPtr child = targetsElement.ValidatedChildAt(index);
    // Names are upper-cased first, so matching ignores case; "APPENDER" is accepted here but not
    // by IsTargetElement.
    const std::string name = Platform::ToUpperInvariant(child->Name());
    const bool isDefaultWrapper = name == "DEFAULT-WRAPPER" || name == "TARGETDEFAULTWRAPPER";
    const bool isDefaultParameters = name == "DEFAULT-TARGET-PARAMETERS" || name == "TARGETDEFAULTPARAMETERS";
    const bool isTarget = name == "TARGET" || name == "WRAPPER" || name == "APPENDER" || name == "WRAPPER-TARGET" ||
                          name == "COMPOUND-TARGET";
    // When RaiseProblem returns, the unknown child is skipped and the loop goes on.
    if (!isDefaultWrapper && !isDefaultParameters && !isTarget) {
      RaiseProblem("Unrecognized element '" + DisplayName(*child) + "' in section '" + targetsElement.Name() + "'");
      continue;
    }
    const std::string type = Extensions::GetConfigItemTypeAttribute(*child);
    // A child of any kind without a type is skipped after the problem is raised.
    if (!AssertNonEmptyValue(type, "type", DisplayName(*child), targetsElement.Name())) continue;
    if (isDefaultWrapper) {
      defaultWrapper = child;
    } else if (isDefaultParameters) {
      // The map is created only on first use, so targets before any defaults receive a null
      // pointer.
      if (!defaultParameters.has_value()) defaultParameters.emplace();
      (*defaultParameters)[type] = child;
    } else {
      AddNewTargetFromConfig(type, *child, asyncWrap, defaultParameters ? &*defaultParameters : nullptr, defaultWrapper);
    }
  }
}

// The steps run in order: create, configure, wrap async, wrap with the default wrapper, add. The
// default wrapper therefore ends up outermost, and only a fully built chain is registered.
void LoggingConfigurationParser::AddNewTargetFromConfig(const std::string& typeName,
                                                        ValidatedConfigurationElement& element, bool asyncWrap,
                                                        const DefaultParameters* defaultParameters,
                                                        const ElementPtr& defaultWrapperElement) {
  TargetPtr target;
  try {
    target = CreateTargetType(typeName);
    // When the factory returns no target, nothing is added and no problem is raised here.
    if (!target) return;
    ParseTargetElement(*target, element, defaultParameters);
    if (asyncWrap) target = WrapWithAsyncTargetWrapper(target);
    if (defaultWrapperElement) target = WrapWithDefaultWrapper(target, *defaultWrapperElement);
    AddTarget(target);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Configuration exceptions are rethrown when MustThrowConfigException says so, and are
    // otherwise dropped without another problem. Other errors become a problem that names the
    // target once it exists, else its type name.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    if (Platform::ExceptionIs<InkwellConfigurationException>(error)) {
      if (MustThrowConfigException(error)) throw;
      return;
    }
    RaiseProblem("Target '" + (target ? target->ToString() : typeName) + "' has invalid config. Error: " + Platform::ExceptionMessage(error),
                 error);
  }
}

TargetPtr LoggingConfigurationParser::CreateTargetType(std::string_view typeName) {
  return FactoryCreateInstanceAs<Targets::Target>(typeName, itemFactory_->TargetFactory());
}

void LoggingConfigurationParser::ParseTargetElement(Targets::Target& target, ValidatedConfigurationElement& element,
                                                    const DefaultParameters* defaultParameters) {
  // Defaults for the element's type are applied first, without passing the defaults again, so they
  // do not chain. Attributes set next override them.
  const std::string type = Extensions::GetConfigItemTypeAttribute(element, "targets");
  if (defaultParameters != nullptr) {
    const auto found = defaultParameters->find(type);
    if (found != defaultParameters->end()) ParseTargetElement(target, *found->second, nullptr);
  }
  ConfigureObjectFromAttributes(target, element, true);
  auto* compound = dynamic_cast<CompoundTargetBase*>(&target);
  auto* wrapper = dynamic_cast<WrapperTargetBase*>(&target);
  for (std::size_t index = 0; index < element.ChildCount(); ++index) {
    const ElementPtr child = element.ValidatedChildAt(index);
    // A compound target tries the child first, then a wrapper does; a child neither of them takes
    // is read as a property of the target.
    if (compound != nullptr && ParseCompoundTarget(*compound, *child, defaultParameters)) continue;
    if (wrapper != nullptr && ParseTargetWrapper(*wrapper, *child, defaultParameters)) continue;
    SetPropertyValuesFromElement(&target, *child, element);
  }
}

bool LoggingConfigurationParser::ParseTargetWrapper(Targets::Wrappers::WrapperTargetBase& wrapper, ValidatedConfigurationElement& child,
                                                    const DefaultParameters* defaultParameters) {
  // When the referenced name is missing and RaiseProblem returns, the wrapped target is set to
  // null.
  if (IsTargetRefElement(child)) {
    const std::string name = child.GetRequiredValue("name", GetName(wrapper));
    TargetPtr target = FindTargetByName(name);
    if (!target) RaiseProblem("Referenced target '" + name + "' not found.");
    wrapper.SetWrappedTarget(std::move(target));
    return true;
  }
  if (!IsTargetElement(child)) return false;

  const std::string type = Extensions::GetConfigItemTypeAttribute(child, GetName(wrapper));
  TargetPtr inner = CreateTargetType(type);
  if (inner) {
    ParseTargetElement(*inner, child, defaultParameters);
    // A named inner target is registered so that others can refer to it. An unnamed one takes the
    // wrapper's name, e.g. "db" gives "db_wrapped", but is not registered.
    if (!inner->Name().empty()) {
      AddTarget(inner->Name(), inner);
    } else if (!wrapper.Name().empty()) {
      inner->SetName(wrapper.Name() + "_wrapped");
    }
    // When RaiseProblem returns, the new inner target still replaces the earlier one.
    if (wrapper.WrappedTarget()) {
      RaiseProblem("Failed to assign wrapped target " + type + ", because target " + wrapper.Name() +
                   " already has one.");
    }
  }
  // If the factory gave no target, the wrapped target becomes null.
  wrapper.SetWrappedTarget(std::move(inner));
  return true;
}

bool LoggingConfigurationParser::ParseCompoundTarget(Targets::Wrappers::CompoundTargetBase& compound, ValidatedConfigurationElement& child,
                                                     const DefaultParameters* defaultParameters) {
  // A nested group is flattened into the same compound target; children the recursion does not
  // take are skipped without a problem.
  if (Extensions::MatchesName(&child, "targets") || Extensions::MatchesName(&child, "appenders")) {
    for (std::size_t index = 0; index < child.ChildCount(); ++index) {
      ParseCompoundTarget(compound, *child.ValidatedChildAt(index), defaultParameters);
    }
    return true;
  }
  if (IsTargetRefElement(child)) {
    const std::string name = child.GetRequiredValue("name", GetName(compound));
    TargetPtr target = FindTargetByName(name);
    // Unlike a wrapper, a compound target with a missing reference throws instead of raising a
    // problem.
    if (!target) throw InkwellConfigurationException("Referenced target '" + name + "' not found.");
    compound.AddTarget(std::move(target));
    return true;
  }
  if (!IsTargetElement(child)) return false;

  const std::string type = Extensions::GetConfigItemTypeAttribute(child, GetName(compound));
  if (TargetPtr inner = CreateTargetType(type)) {
    ParseTargetElement(*inner, child, defaultParameters);
    // An unnamed inline member is added as it is, without being renamed.
    if (!inner->Name().empty()) AddTarget(inner->Name(), inner);
    compound.AddTarget(std::move(inner));
  }
  return true;
}

TargetPtr LoggingConfigurationParser::WrapWithAsyncTargetWrapper(const TargetPtr& target) {
  // Exactly the asynchronous wrapper: a class derived from it is wrapped like any other target.
  const Targets::Target& kind = *target;
  if (typeid(kind) == typeid(AsyncTargetWrapper)) {
    InternalLogger::Debug("Skip wrapping target '{0}' with AsyncTargetWrapper", target->Name());
    return target;
  }
  auto wrapper = std::make_shared<AsyncTargetWrapper>();
  // The wrapper takes over the target's name so that lookups by that name reach it, e.g. "file"
  // becomes a wrapper "file" around "file_wrapped".
  wrapper->SetWrappedTarget(target);
  wrapper->SetName(target->Name());
  target->SetName(target->Name() + "_wrapped");
  InternalLogger::Debug("Wrapping target '{0}' with AsyncTargetWrapper and renaming to '{1}'", wrapper->Name(),
                        target->Name());
  return wrapper;
}

TargetPtr LoggingConfigurationParser::WrapWithDefaultWrapper(const TargetPtr& target,
                                                             ValidatedConfigurationElement& defaultWrapperElement) {
  const std::string type = Extensions::GetConfigItemTypeAttribute(defaultWrapperElement, "targets");
  // Each target gets its own wrapper, built from the same element, so no wrapper is shared between
  // targets.
  auto wrapper = std::dynamic_pointer_cast<WrapperTargetBase>(CreateTargetType(type));
  // This exception reaches the catch in AddNewTargetFromConfig like any other configuration
  // exception.
  if (!wrapper) throw InkwellConfigurationException("Target type '" + type + "' cannot be used as default target wrapper.");
  ParseTargetElement(*wrapper, defaultWrapperElement, nullptr);

  WrapperTargetBase* innermost = wrapper.get();
  // The element may nest wrappers, e.g. A containing B; the target is placed under the innermost
  // one, giving A, then B, then the target.
  while (TargetPtr next = innermost->WrappedTarget()) {
    auto* nested = dynamic_cast<WrapperTargetBase*>(next.get());
    if (nested == nullptr) {
      // A nested target that is not a wrapper would end up between the wrappers and the target, so
      // it is rejected.
      throw InkwellConfigurationException("Target type '" + type + "' with nested " +
                                          std::string(next->GetType().Name()) + " cannot be used as default target wrapper.");
    }
    innermost = nested;
  }
  innermost->SetWrappedTarget(target);
  wrapper->SetName(target->Name());
  target->SetName(target->Name() + "_wrapped");
  InternalLogger::Debug("Wrapping target '{0}' with '{1}' and renaming to '{2}'", wrapper->Name(), type, target->Name());
  return wrapper;
}

}  // namespace Inkwell::Config
