// JSON string escaping shared by the JSON layouts and the json-encode wrapper.
//
// A character needs escaping when it is below U+0020, the double quote or the backslash, or (with
// escapeUnicode) above U+007F. The double quote and the backslash get a backslash before them;
// backspace, tab, line feed, form feed and carriage return are written as \b \t \n \f \r; every
// other escaped character as "\u" and four lower-case hexadecimal digits, a character above U+FFFF
// as the escapes of its two UTF-16 units ("\ud83d\ude00"). The forward slash is never escaped.
// Each ill-formed UTF-8 sequence (per maximal subpart) is written as U+FFFD, so the output is
// always valid UTF-8.
//
// Example:
//   std::string out;
//   Inkwell::Layouts::AppendStringEscape(out, "say \"é\"", true);   // say \"\u00e9\"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Inkwell::Layouts {

// Whether `character` is written escaped.
constexpr bool RequiresJsonEscape(char32_t character, bool escapeUnicode) noexcept {
  return character < 32 || character == U'"' || character == U'\\' || (escapeUnicode && character > 127);
}

// Appends `text` escaped to `builder`: unchanged when nothing in it needs escaping or repair,
// else the part before the first such character as it is and the rest escaped.
void AppendStringEscape(std::string& builder, std::string_view text, bool escapeUnicode);

// Escapes the builder's tail from byte `start` on in place when any character in it needs
// escaping or repair; the part before the first such character stays as it is.
void PerformJsonEscapeWhenNeeded(std::string& builder, std::size_t start, bool escapeUnicode);

}  // namespace Inkwell::Layouts
