// XmlHelper: text operations for writing XML — escaping element content and attribute values,
// removing characters XML does not allow, culture-independent XML text of values, element names
// made from arbitrary text, and CDATA sections.
//
// Text is UTF-8. Characters are code points; an ill-formed UTF-8 sequence counts as one character
// that XML does not allow per maximal ill-formed subpart (valid UTF-8 holds no surrogates, so a
// character outside the basic plane is always allowed). Every operation that removes characters
// therefore also leaves valid UTF-8 behind.
//
// Builder forms work on the tail of a std::string from a byte position `start`, so a renderer can
// write first and escape afterwards without a second buffer; they copy only from the first byte
// that needs a change.
//
// Example:
//   XmlHelper::EscapeXmlString("a<b", false);                     // "a&lt;b" (a copy)
//   XmlHelper::EscapeXmlString("plain", false).IsCopy();         // false: the input itself
//   XmlHelper::XmlConvertToString(Platform::Value(1.0));         // "1.0"
//   XmlHelper::XmlConvertToElementName("1abc");                  // "_1abc"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "logging/internal/TextResult.h"
#include "platform/DateTime.h"
#include "platform/Decimal.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

class XmlHelper {
 public:
  XmlHelper() = delete;

  // Texts of at most this many bytes that need no escape come back without a copy.
  static constexpr std::size_t MaxInPlaceEscapeLength = 4095;

  // EscapeXmlString: the text with '<', '>', '&', apostrophe and double quote written as entities
  // ("&lt;", "&gt;", "&amp;", "&apos;", "&quot;") and, when xmlEncodeNewlines, line feed and
  // carriage return as "&#10;" and "&#13;". A text of at most MaxInPlaceEscapeLength bytes without
  // any of those characters comes back as itself; anything else is copied.
  static TextResult EscapeXmlString(std::string_view text, bool xmlEncodeNewlines);
  // EscapeXmlString with a target builder: appends the escaped text to target.
  static void EscapeXmlString(std::string_view text, bool xmlEncodeNewlines, std::string& target);
  // RequiresXmlEscape: whether builder holds a character to escape from byte `start` on (line
  // breaks count only when xmlEncodeNewlines).
  static bool RequiresXmlEscape(const std::string& builder, std::size_t start, bool xmlEncodeNewlines) noexcept;
  // PerformXmlEscapeWhenNeeded: escapes builder's tail from `start` in place when it needs it.
  static void PerformXmlEscapeWhenNeeded(std::string& builder, std::size_t start, bool xmlEncodeNewlines);

  // IsXmlChar: tab, line feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD and
  // U+10000..U+10FFFF.
  static bool IsXmlChar(char32_t c) noexcept;
  // RemoveInvalidXmlChars: the text without the characters XML does not allow (ill-formed UTF-8
  // included). Returns the text itself when every character is allowed.
  static TextResult RemoveInvalidXmlChars(std::string_view text);
  // RemoveInvalidXmlIfNeeded: removes, from byte `start` on, the characters XML does not allow.
  static void RemoveInvalidXmlIfNeeded(std::string& builder, std::size_t start);

  // XmlConvertToString: a text value as it is; any other value as XmlConvertToString(value, false).
  static std::string XmlConvertToString(const Platform::Value& value);
  // XmlConvertToString with the clean flag: "null" for null; "true"/"false"; characters and texts
  // as they are (cleaned with RemoveInvalidXmlChars when clean); integers (enumerations by their
  // number) as invariant decimal digits; floating numbers, decimals and dates by the overloads
  // below; other values by XmlConvertToStringInvariant. A failure gives "".
  static std::string XmlConvertToString(const Platform::Value& value, bool clean);
  // XmlConvertToStringInvariant: the value's invariant-culture text, cleaned when asked; a failure
  // gives "".
  static std::string XmlConvertToStringInvariant(const Platform::Value& value, bool clean);
  // Floating numbers: NaN, "Infinity", "-Infinity" for those values, else EnsureDecimalPlace of the
  // shortest round-trip text ("1.0", "1.5E+20").
  static std::string XmlConvertToString(float value);
  static std::string XmlConvertToString(double value);
  // Decimals: EnsureDecimalPlace of the invariant general text ("2.0", "2.50").
  static std::string XmlConvertToString(const Platform::Decimal& value);
  // Dates in UTC (an unspecified kind is taken as UTC, a local time converted) in the form
  // "yyyy-MM-ddTHH:mm:ss.FFFFFFFK": "2024-06-14T10:20:30.5Z".
  static std::string XmlConvertToString(Platform::DateTime value);

  // EnsureDecimalPlace: a text holding '.', 'e' or 'E' as it is; a single digit from a fixed
  // table ("7.0"); any other text with ".0" appended.
  static TextResult EnsureDecimalPlace(std::string_view text);

  // XmlConvertToElementName: the text made into an XML element name. Characters XML does not allow
  // are removed; then letters (A-Z, a-z, and above U+007F the Unicode letters an XML name may
  // hold), '_', and (except as the first character, where '_' goes before them) '-', '.' and
  // decimal digits stay; one ':' stays when it is not first; every other character becomes '_'.
  // Returns the text itself when nothing changed; "" stays "".
  static TextResult XmlConvertToElementName(std::string_view text);

  // EscapeCData: "<![CDATA[" + text + "]]>", every "]]>" inside written as "]]]]><![CDATA[>".
  static std::string EscapeCData(std::string_view text);
  // EscapeCDataIfNeeded: rewrites every "]]>" of builder's tail from `start` as above; the caller
  // writes the delimiters.
  static void EscapeCDataIfNeeded(std::string& builder, std::size_t start);
};

}  // namespace Inkwell::Internal
