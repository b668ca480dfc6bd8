// IFormattable: the hook by which a value type takes part in composite formatting (Format.h) with
// its own formats: a hole "{0:xyz}" calls ToString("xyz", culture) on the argument.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

class CultureInfo;

class IFormattable {
 public:
  virtual ~IFormattable() = default;
  // The value's text in `format` ("" when the hole names none) under `culture`. A format the type
  // does not know should raise FormatException.
  virtual std::string ToString(std::string_view format, const CultureInfo& culture) const = 0;

 protected:
  IFormattable() = default;
  IFormattable(const IFormattable&) = default;
  IFormattable& operator=(const IFormattable&) = default;
};

}  // namespace Platform
