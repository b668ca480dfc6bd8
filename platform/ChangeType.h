// ChangeType: the original runtime's general conversion of a boxed value to a type code or a type.
//
// To a type code (the rules of the original's Convert):
//   Object                       the value unchanged (also null)
//   null                         to String (and Empty) stays null; to any other code
//                                InvalidCastException "Null object cannot be converted to a value type."
//   DBNull                       to String is ""; to another code InvalidCastException "Object cannot
//                                be cast from DBNull to other types."
//   to String                    any value's text under the culture (Value::ToString("", culture))
//   integer to integer           range-checked: OverflowException "Value was either too large or too
//                                small for an Int32." and the like
//   float/double/Decimal to integer   rounded half to even, then range-checked (NaN overflows)
//   bool to a number             1 or 0; a number to bool: non-zero
//   text to a number             parsed under the culture (Number.h, Decimal::Parse)
//   text to bool                 "True"/"False" trimmed, in any case; else FormatException "String
//                                '<text>' was not recognized as a valid Boolean."
//   text to Char                 exactly one character; else FormatException "String must be
//                                exactly one character long."
//   integer to Char              code points 0 to 0x10FFFF (else OverflowException)
//   double to Decimal            15 significant digits (float 7); Decimal to double the nearest
//   enumeration values           as their underlying integer (to String: their name)
//   text to DateTime             not yet: InvalidCastException (see ChangeType.cpp)
//   other pairs                  InvalidCastException "Invalid cast from 'System.Boolean' to
//                                'System.DateTime'."; values of code Object (TimeSpan, Guid, objects)
//                                to codes other than String and Object "Object must implement
//                                IConvertible."; to Empty "Object cannot be cast to Empty.", to DBNull
//                                "Object cannot be cast to DBNull."
//
// To a type: System.Object and types the value is already assignable to keep the value; null
// stays null for reference types and nullables (InvalidCastException for other value types); a
// nullable converts to its element type; an enumeration parses text (EnumInfo::Parse, case
// sensitive) and takes integers as its pattern; the target's FromValue (and, for text, FromText)
// hook, then the value type's ToValue hook are asked; a target with a type code of its own goes
// through the rules above; anything else is InvalidCastException.
#pragma once

#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/TypeCode.h"
#include "platform/Value.h"

namespace Platform {

class TypeInfo;

Value ChangeType(const Value& value, TypeCode target, const CultureInfo& culture);
Value ChangeType(const Value& value, TypeCode target, const FormatProvider& provider);
Value ChangeType(const Value& value, const TypeInfo& target, const CultureInfo& culture);
Value ChangeType(const Value& value, const TypeInfo& target, const FormatProvider& provider);

}  // namespace Platform
