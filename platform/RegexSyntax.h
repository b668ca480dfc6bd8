// Pattern and replacement syntax of Platform::Regex: translation of the original engine's pattern
// syntax into ICU's, and parsing of replacement texts. Used by Regex.cpp; tests go through Regex.
//
// What the translation changes (everything else reaches ICU as written):
// - every capturing group, named or not, becomes a plain ICU group; the names, the original engine's
//   group numbering (unnamed groups first, then named ones in order of first appearance) and names
//   that occur more than once are kept in the tables of the result;
// - "\1" and "\k<name>" are rewritten to ICU's group numbers;
// - "\v" becomes "\x0B" (ICU's "\v" is all vertical white space), "\b" inside a class a backspace,
//   "\0oo" octal escapes a "\xHH" escape;
// - "{" that does not start a quantifier and a lone "}" are literal, as are "[", "&" and other
//   punctuation inside a class (ICU reads "[" there as a nested set and "&&" as intersection);
// - "(?#...)" comments are dropped.
// Constructs ICU would read differently and that the Regex does not support (conditionals,
// balancing groups, class subtraction, numbered names, back references to a repeated name, the
// inline free-spacing option) are
// rejected with ArgumentException, as is every escape the original engine rejects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform::RegexSyntax {

struct Translation {
  std::string icuPattern;
  // For each byte of icuPattern, the byte offset in the source pattern it came from; one more
  // entry for the end (the source length).
  std::vector<size_t> origin;
  // By group number (0 is the whole match): its name ("0", "1", ... for unnamed groups) and the
  // ICU groups it collects, in pattern order (more than one for a name used more than once).
  std::vector<std::string> groupNames;
  std::vector<std::vector<int32_t>> icuGroups;
  std::unordered_map<std::string, int> groupNumbers;  // name -> number, named groups only
};

// Translates a pattern; raises ArgumentException ("Invalid pattern '...' at offset N. ...") for
// syntax the original engine rejects or this translation does not support.
Translation Translate(std::string_view pattern);

// The offset after the character at offset (offset < text.size()), stepping over ill-formed UTF-8
// as ICU does.
size_t NextCharacter(std::string_view text, size_t offset);


// Raises the ArgumentException of an invalid pattern; byteOffset is turned into UTF-16 units.
[[noreturn]] void ThrowInvalidPattern(std::string_view pattern, size_t byteOffset, std::string_view reason);

// One piece of a parsed replacement text.
struct ReplacementPiece {
  enum class Kind { Literal, Group, LeftPortion, RightPortion, LastGroup, WholeInput };
  Kind kind = Kind::Literal;
  std::string text;  // Literal
  int group = 0;     // Group
};

// Parses a replacement text in the original syntax: "$n" and "${n}" (n an existing group number),
// "${name}", "$$", "$&", "$`", "$'", "$+", "$_"; any other "$" and every backslash are literal.
// Adjacent literal text is merged into one piece.
std::vector<ReplacementPiece> ParseReplacement(std::string_view replacement, const Translation& groups);

}  // namespace Platform::RegexSyntax
