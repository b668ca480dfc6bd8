// FormatHelper: the plain text of a value for typed layouts.
#pragma once

#include <string>
#include <string_view>

#include "platform/Format.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

class FormatHelper {
 public:
  FormatHelper() = delete;

  // TryFormatToString: a formattable value in format under the provider's culture; any other value
  // with a type code its text under that culture; null, collections and dictionaries ""; anything
  // else its own text. A null provider means the current culture.
  static std::string TryFormatToString(const Platform::Value& value, std::string_view format,
                                       const Platform::FormatProvider* formatProvider);
};

}  // namespace Inkwell::Internal
