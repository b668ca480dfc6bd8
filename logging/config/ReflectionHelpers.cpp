/*
 * Holds the two helpers not defined inline: the readable, non-indexed property check and the
 * wrapper that makes a method descriptor callable.
 */
#include "logging/config/ReflectionHelpers.h"

namespace Inkwell::Config {

bool ReflectionHelpers::IsValidPublicProperty(const Platform::PropertyDescriptor* property) noexcept {
  return property != nullptr && property->CanRead() && !property->IsIndexed();
}

ReflectionHelpers::LateBoundMethod ReflectionHelpers::CreateLateBoundMethod(const Platform::MethodDescriptor& method) {
  const Platform::MethodDescriptor* described = &method;
  // The target argument is dropped, and only the arguments reach Invoke.
  return [described](Platform::Object*, std::span<const Platform::Value> arguments) {
    return described->Invoke(arguments);
  };
}

}  // namespace Inkwell::Config
