// ReflectionHelpers: the few operations on type descriptors (platform/TypeInfo.h) that the item
// registry, the property setter and the renderers share.
//
//   if (ReflectionHelpers::IsValidPublicProperty(type.FindProperty("Name"))) ...
//   auto call = ReflectionHelpers::CreateLateBoundMethod(*type.FindMethod("Now"));
//   Platform::Value now = call(nullptr, {});
//   const Platform::Attribute* a = ReflectionHelpers::GetFirstCustomAttribute(type, kTargetAttribute);
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

class ReflectionHelpers {
 public:
  ReflectionHelpers() = delete;

  // A function taking the target object (absent for a static function) and the arguments, one per
  // parameter, returning the function's result (null for none).
  using LateBoundMethod = std::function<Platform::Value(Platform::Object* target, std::span<const Platform::Value> arguments)>;

  // True when the property is present, readable and not indexed.
  static bool IsValidPublicProperty(const Platform::PropertyDescriptor* property) noexcept;

  // Calls the method through its invoker. The method's own exception reaches the caller as it was
  // thrown; a method registered without an invoker raises the platform's InvalidOperationException
  // "Non-static method requires a target.". The descriptor must outlive the function (descriptors
  // of registered types live for the process).
  static LateBoundMethod CreateLateBoundMethod(const Platform::MethodDescriptor& method);

  // The first attribute of that type name on the class (inherited ones count: the class's own
  // first, then its bases'), or nullptr.
  static const Platform::Attribute* GetFirstCustomAttribute(const Platform::TypeInfo& type,
                                                            std::string_view attributeTypeName) {
    return type.FindAttribute(attributeTypeName, true);
  }
  // The first attribute of that type name on the property, or nullptr.
  static const Platform::Attribute* GetFirstCustomAttribute(const Platform::PropertyDescriptor& property,
                                                            std::string_view attributeTypeName) noexcept {
    return property.FindAttribute(attributeTypeName);
  }
  // Every attribute of that type name on the class (with inherit, also its bases', the class's own
  // first).
  static std::vector<const Platform::Attribute*> GetCustomAttributes(const Platform::TypeInfo& type,
                                                                    std::string_view attributeTypeName, bool inherit) {
    return type.GetAttributes(attributeTypeName, inherit);
  }
};

}  // namespace Inkwell::Config
