// TemplateEnumerator: parses a message template into literal parts and holes, one item per
// MoveNext() (items: LiteralHole.h).
//
// Syntax: text is copied; "{{" and "}}" stand for one brace; a hole is
// "{" [ "@" | "$" ] name [ "," alignment ] [ ":" format ] "}". A name starting with a digit is a
// positional index when only blanks stand between its digits and the next ',', ':' or '}' (with
// blanks the name keeps them: "{0 }" has index 0 and name "0 "); any other name is taken whole up
// to the next '}', ':' or ','. The alignment is an integer (a leading '-' allowed) with blanks
// around it; the format runs to the closing brace, with "{{" and "}}" inside it standing for one
// brace.
//
// Errors raise TemplateParserException with the byte offset where parsing stopped:
//   "Unexpected '}}' "                       a single '}' (text as written, doubled brace included)
//   "Unexpected end of template."            the template ends inside a hole
//   "Reached end of template while expecting one of '}', ':', ','."   a name never closed
//   "Reached end of template while expecting one of '{', '}'."        a format never closed
//   "Expected ':' or '}' but found 'x' instead."                       after an alignment
//   "Expected '{' but found 'x' instead in format."                    a single '{' in a format
//   "An integer is expected"                 an index or alignment that is no number, runs over 12
//                                            characters, does not fit 32 bits, or (alignment) is
//                                            1,000,000 or more in absolute value
//
// The enumerator views the template: the text must outlive it.
//
// Example:
//   TemplateEnumerator items("User {user} took {ms,5} ms");
//   while (items.MoveNext()) Use(items.Current());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logging/message_templates/LiteralHole.h"
#include "logging/message_templates/TemplateParserException.h"

namespace Inkwell::MessageTemplates {

class TemplateEnumerator {
 public:
  explicit TemplateEnumerator(std::string_view templateText) noexcept : template_(templateText) {}

  // Parses the next item; false at the end of the template.
  bool MoveNext();
  // The item parsed by the last successful MoveNext().
  const LiteralHole& Current() const noexcept { return current_; }

  // The largest alignment magnitude a hole may ask for, plus one.
  static constexpr int64_t kAlignmentLimit = 1000000;

 private:
  struct EndOfTemplate {};

  char Peek() const {
    if (position_ >= template_.size()) throw EndOfTemplate{};
    return template_[position_];
  }
  char Read() {
    const char c = Peek();
    ++position_;
    return c;
  }
  void SkipSpaces() {
    while (Peek() == ' ') ++position_;
  }

  void ParseTextPart();
  void ParseOpenBracketPart();
  void ParseCloseBracketPart();
  void ParseHole(CaptureType captureType, std::size_t holeStart);
  std::string ParseName(int32_t& parameterIndex);
  int32_t ParseAlignment();
  std::string ParseFormat();
  int32_t ReadInt();
  std::string_view ReadUntil(std::string_view delimiters);
  void AddLiteral();
  // The character at the position as text (a whole UTF-8 sequence), for messages.
  std::string CharacterAt(std::size_t position) const;
  [[noreturn]] void Fail(std::string message, std::size_t index) const;

  std::string_view template_;
  std::size_t position_ = 0;
  std::size_t literalLength_ = 0;
  LiteralHole current_;
};

}  // namespace Inkwell::MessageTemplates
