// The attributes that mark how a configuration item's class and properties are configured, as
// attribute records of the type registry (Platform::Attribute: a full type name and arguments).
//
//   ArrayParameter(itemType, elementName)  on a collection property whose items are written as
//                                           child elements named elementName
//   DefaultParameter()                      on the layout renderer property set by an option
//                                           written without a name ("${message:true}")
//   ConfigurationIgnoreProperty()           on a property the configuration never sets
//   ConfigurationItem()                     on a class whose properties may be configured although
//                                           it does not implement ISupportsInitialize
//
// Example:
//   module.Class<MyTarget>("My.MyTarget")
//       .Attribute(Inkwell::Config::kInkwellConfigurationItemAttribute)
//       .Property("Fields", &MyTarget::Fields, &MyTarget::SetFields,
//                 {Inkwell::Config::ArrayParameter(Platform::TypeOf<Field>(), "field")});
#pragma once

#include <string>

#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"
#include "platform/Value.h"

namespace Inkwell::Config {

inline constexpr const char* kArrayParameterAttribute = "Inkwell.Config.ArrayParameterAttribute";
inline constexpr const char* kDefaultParameterAttribute = "Inkwell.Config.DefaultParameterAttribute";
inline constexpr const char* kInkwellConfigurationIgnorePropertyAttribute =
    "Inkwell.Config.InkwellConfigurationIgnorePropertyAttribute";
inline constexpr const char* kInkwellConfigurationItemAttribute = "Inkwell.Config.InkwellConfigurationItemAttribute";

// Positional arguments: the item type (a System.Type value) and the element name.
inline Platform::Attribute ArrayParameter(const Platform::TypeInfo& itemType, std::string elementName) {
  return Platform::Attribute(kArrayParameterAttribute,
                             {Platform::ValueTraits<const Platform::TypeInfo*>::Box(&itemType),
                              Platform::Value(std::move(elementName))});
}
// The element name of an ArrayParameter attribute ("" when it has none).
inline std::string ArrayParameterElementName(const Platform::Attribute& attribute) {
  const Platform::Value& name = attribute.Argument(1);
  return name.IsNull() ? std::string() : name.ToString();
}
inline Platform::Attribute DefaultParameter() { return Platform::Attribute(kDefaultParameterAttribute); }
inline Platform::Attribute ConfigurationIgnoreProperty() {
  return Platform::Attribute(kInkwellConfigurationIgnorePropertyAttribute);
}
inline Platform::Attribute ConfigurationItem() { return Platform::Attribute(kInkwellConfigurationItemAttribute); }

}  // namespace Inkwell::Config
