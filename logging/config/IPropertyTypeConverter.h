// IPropertyTypeConverter: the service that turns a configuration value (usually text) into the type
// of the property it is assigned to. The library's implementation is PropertyTypeConverter.
#pragma once

#include <string_view>

#include "platform/Format.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

class IPropertyTypeConverter {
 public:
  virtual ~IPropertyTypeConverter() = default;
  // The value converted to propertyType, with an optional format (empty: none) and format provider
  // (null: the current culture). A value or type that is absent is returned unchanged.
  virtual Platform::Value Convert(const Platform::Value& propertyValue, const Platform::TypeInfo* propertyType,
                                  std::string_view format, const Platform::FormatProvider* formatProvider) const = 0;

 protected:
  IPropertyTypeConverter() = default;
  IPropertyTypeConverter(const IPropertyTypeConverter&) = default;
  IPropertyTypeConverter& operator=(const IPropertyTypeConverter&) = default;
};

}  // namespace Inkwell::Config
