// IPropertyTypeConverter: the service that turns a configuration value (usually text) into the
// type of the property it is assigned to. The library registers its PropertyTypeConverter with
// every service repository; applications may register another.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Format.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

class IPropertyTypeConverter {
 public:
  virtual ~IPropertyTypeConverter() = default;

  // Convert: propertyValue as propertyType (null: returned unchanged), read with the optional
  // format under formatProvider (null: the converter's choice). Conversion failures propagate.
  virtual Platform::Value Convert(const Platform::Value& propertyValue, const Platform::TypeInfo* propertyType,
                                  std::optional<std::string_view> format,
                                  const Platform::FormatProvider* formatProvider) = 0;

 protected:
  IPropertyTypeConverter() = default;
  IPropertyTypeConverter(const IPropertyTypeConverter&) = default;
  IPropertyTypeConverter& operator=(const IPropertyTypeConverter&) = default;
};

}  // namespace Inkwell::Config
