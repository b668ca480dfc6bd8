// ConditionMethods: the functions every condition may call, registered by the library under the
// names "length", "equals", "strequals", "contains", "starts-with" and "ends-with" (unless the
// application registered a function of that name first).
//
// The text form of an argument is its value's text (null stays null). Ordinal comparisons work
// on the UTF-8 bytes, which on valid text agrees with comparing UTF-16 units for equality and
// containment. An ignore-case flag holds unless it is the boolean false. A null haystack gives
// false; a null needle is ArgumentNullException ("needle").
//
// Example:
//   ConditionMethods::Contains(Value("an error here"), Value("ERROR"), Value(true));   // true
#pragma once

#include <cstdint>

#include "platform/Value.h"

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Conditions {

class ConditionMethods {
 public:
  ConditionMethods() = delete;

  // UTF-16 length of the text form; 0 for null.
  static int32_t Length(const Platform::Value& value);
  // Ordinal equality of the text forms (two nulls are equal).
  static bool Equals(const Platform::Value& first, const Platform::Value& second);
  // As Equals, ignoring case unless ignoreCase is the boolean false.
  static bool StrEquals(const Platform::Value& first, const Platform::Value& second, const Platform::Value& ignoreCase);
  static bool Contains(const Platform::Value& haystack, const Platform::Value& needle,
                       const Platform::Value& ignoreCase);
  static bool StartsWith(const Platform::Value& haystack, const Platform::Value& needle,
                         const Platform::Value& ignoreCase);
  static bool EndsWith(const Platform::Value& haystack, const Platform::Value& needle,
                       const Platform::Value& ignoreCase);
};

// Describes the condition expression classes, the parse and evaluation failures and
// ConditionMethods (with its static methods) to the type registry.
void DescribeConditions(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Conditions
