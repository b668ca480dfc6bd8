/*
 * Splits a message template into items on demand: each MoveNext call scans from position_ and adds
 * plain text to literalLength_ until it meets a brace. It then stores one item in current_, either
 * a literal-only item (for a doubled brace or the text left at the end) or a literal plus a hole.
 * ParseHole reads the name, then an optional alignment, then an optional format, in that order.
 * Each of these helpers leaves position_ in front of the next delimiter, so ParseHole can step
 * over the closing brace. Peek throws the private EndOfTemplate marker when reading runs past the
 * text, and MoveNext turns it into a TemplateParserException at that offset; every other error is
 * raised through Fail.
 */
#include "logging/message_templates/TemplateEnumerator.h"

#include <string>
#include <utility>

#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Inkwell::MessageTemplates {

namespace {

// The characters that end a hole's name; when none follows, ReadUntil fails with their quoted
// list.
constexpr std::string_view kHoleDelimiters = "}:,";
// What ends plain text or a segment of a format: either brace.
constexpr std::string_view kTextDelimiters = "{}";

bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// "'}', ':', ','": each delimiter in single quotes, joined by ", ".
std::string QuotedList(std::string_view delimiters) {
  std::string text;
  for (char c : delimiters) {
    if (!text.empty()) text += ", ";
    text += '\'';
    text += c;
    text += '\'';
  }
  return text;
}

}  // namespace

bool TemplateEnumerator::MoveNext() {
  try {
    // Text runs are not returned by themselves: their length is folded into literalLength_ until a
    // brace turns them into an item together with the hole or doubled brace that follows.
    while (position_ < template_.size()) {
      const char c = template_[position_];
      if (c == '{') {
        ParseOpenBracketPart();
        return true;
      }
      if (c == '}') {
        ParseCloseBracketPart();
        return true;
      }
      ParseTextPart();
    }
    // Text after the last brace becomes a final literal-only item; an empty remainder ends the
    // enumeration with false.
    if (literalLength_ != 0) {
      AddLiteral();
      return true;
    }
    return false;
  } catch (const EndOfTemplate&) {
    Fail("Unexpected end of template.", position_);
  }
}

void TemplateEnumerator::ParseTextPart() {
  const std::size_t next = template_.find_first_of(kTextDelimiters, position_);
  const std::size_t end = next == std::string_view::npos ? template_.size() : next;
  // Only the length grows here; a reader finds the characters again by cutting the template at
  // Literal.Print.
  literalLength_ += end - position_;
  position_ = end;
}

void TemplateEnumerator::ParseOpenBracketPart() {
  const std::size_t holeStart = position_;
  ++position_;  // '{'
  switch (Peek()) {
    // Print ends just after the first brace, so a reader cutting by Print must step one byte over
    // the second one, as Describe in the tests does.
    case '{':
      ++position_;
      ++literalLength_;
      AddLiteral();
      return;
    // The '@' or '$' marker is consumed before the name, but holeStart stays on the '{' so Skip
    // still covers the marker.
    case '@':
      ++position_;
      ParseHole(CaptureType::Serialize, holeStart);
      return;
    case '$':
      ++position_;
      ParseHole(CaptureType::Stringify, holeStart);
      return;
    default:
      ParseHole(CaptureType::Normal, holeStart);
      return;
  }
}

void TemplateEnumerator::ParseCloseBracketPart() {
  const std::size_t bracket = position_;
  ++position_;  // '}'
  // A lone '}' is reported at its own offset: "a } b" gives index 2.
  if (position_ >= template_.size() || template_[position_] != '}') Fail("Unexpected '}}' ", bracket);
  ++position_;
  ++literalLength_;
  AddLiteral();
}

void TemplateEnumerator::ParseHole(CaptureType captureType, std::size_t holeStart) {
  // -1 marks a named hole; ParseName overwrites it only for a positional name.
  int32_t parameterIndex = -1;
  std::string name = ParseName(parameterIndex);
  int32_t alignment = 0;
  std::optional<std::string> format;
  // An alignment may only come before a format; ParseAlignment itself rejects anything but ':' or
  // '}' after its number.
  if (Peek() != '}') {
    if (Peek() == ',') alignment = ParseAlignment();
    if (Peek() == ':') format = ParseFormat();
  }
  ++position_;  // '}': ParseName, ParseAlignment and ParseFormat all stop in front of it
  // Print is the text before the hole and Skip the whole hole with braces and marker: "Hello
  // {name}!" gives Print 6 and Skip 6.
  current_.Literal = Literal{literalLength_, position_ - holeStart};
  current_.Hole = Hole{std::move(name), std::move(format), captureType, parameterIndex, alignment};
  literalLength_ = 0;
}

std::string TemplateEnumerator::ParseName(int32_t& parameterIndex) {
  parameterIndex = -1;
  // A leading digit tries the positional form; in every other outcome position_ rewinds and the
  // whole name is read as text.
  if (IsAsciiDigit(Peek())) {
    const std::size_t start = position_;
    // ReadInt can fail here, so a digit name of 12 or more digits, or beyond 32 bits, is an error
    // rather than a named hole.
    const int32_t parsedIndex = ReadInt();
    char c = Peek();
    if (c == '}' || c == ':' || c == ',') {
      parameterIndex = parsedIndex;
      // The name is the number printed again, so leading zeros vanish: "{007}" is named "7".
      return std::to_string(parsedIndex);
    }
    if (c == ' ') {
      SkipSpaces();
      c = Peek();
      // Blanks before the delimiter still set the index, but the rewind below keeps the blanks in
      // the name.
      if (c == '}' || c == ':' || c == ',') parameterIndex = parsedIndex;
    }
    position_ = start;
  }
  return std::string(ReadUntil(kHoleDelimiters));
}

int32_t TemplateEnumerator::ParseAlignment() {
  ++position_;  // ','
  SkipSpaces();
  const std::size_t start = position_;
  // start lies after the leading blanks, so errors point at the number itself: "{a,x}" reports
  // index 3.
  const int32_t alignment = ReadInt();
  // A width beyond what composite formatting accepts would pad to a size taken from the text.
  if (alignment <= -kAlignmentLimit || alignment >= kAlignmentLimit) Fail("An integer is expected", start);
  SkipSpaces();
  const char next = Peek();
  if (next != ':' && next != '}') {
    Fail(Platform::Format(Platform::CultureInfo::InvariantCulture(), "Expected ':' or '}}' but found '{0}' instead.",
                          CharacterAt(position_)),
         position_);
  }
  return alignment;
}

std::string TemplateEnumerator::ParseFormat() {
  ++position_;  // ':'
  // The format is gathered in segments between braces; ReadUntil fails if the template ends before
  // the next brace.
  std::string format(ReadUntil(kTextDelimiters));
  while (true) {
    const char c = Read();
    if (c == '}') {
      // Inside a format a doubled '}' is one brace; a single one ends the hole.
      if (position_ < template_.size() && template_[position_] == '}') {
        ++position_;
        format += '}';
      } else {
        // Stepping back leaves the closing brace for ParseHole to consume, as the other hole
        // parsers do.
        --position_;  // the hole's closing brace
        break;
      }
    } else {  // '{'
      if (Peek() != '{') {
        Fail(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                              "Expected '{{' but found '{0}' instead in format.", CharacterAt(position_)),
             position_);
      }
      ++position_;
      format += '{';
    }
    format += ReadUntil(kTextDelimiters);
  }
  return format;
}

int32_t TemplateEnumerator::ReadInt() {
  // At most 12 characters; the value accumulates in 64 bits, so it cannot overflow, and one that
  // does not fit 32 bits is refused.
  bool negative = false;
  int64_t value = 0;
  // count includes a leading '-'; a digit run still going after 12 characters leaves the loop and
  // fails after them, e.g. index 13 for a 12-digit index.
  for (int count = 0; count < 12; ++count) {
    const char c = Peek();
    if (!IsAsciiDigit(c)) {
      // A number needs one digit, or two characters when the first is '-'; a lone '-' falls
      // through to the error.
      if ((count > 0 && !negative) || (count > 1 && negative)) {
        const int64_t result = negative ? -value : value;
        if (result < INT32_MIN || result > INT32_MAX) break;
        return static_cast<int32_t>(result);
      }
      // Only the very first character may be a '-'.
      if (count != 0 || c != '-') break;
      negative = true;
      ++position_;
    } else {
      ++position_;
      value = value * 10 + (c - '0');
    }
  }
  Fail("An integer is expected", position_);
}

std::string_view TemplateEnumerator::ReadUntil(std::string_view delimiters) {
  // On success position_ stops on the delimiter for the caller to inspect; on failure the error
  // points at the end of the template.
  const std::size_t end = template_.find_first_of(delimiters, position_);
  if (end == std::string_view::npos) {
    Fail("Reached end of template while expecting one of " + QuotedList(delimiters) + ".", template_.size());
  }
  const std::string_view text = template_.substr(position_, end - position_);
  position_ = end;
  return text;
}

void TemplateEnumerator::AddLiteral() {
  // Skip 0 marks a literal-only item, and Hole is reset so no name or format from the previous
  // item stays behind.
  current_.Literal = Literal{literalLength_, 0};
  current_.Hole = Hole{};
  literalLength_ = 0;
}

std::string TemplateEnumerator::CharacterAt(std::size_t position) const {
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(template_, position);
  std::string text;
  Platform::AppendUtf8(text, c.value);
  return text;
}

void TemplateEnumerator::Fail(std::string message, std::size_t index) const {
  // The index is the offset the caller passes, which need not be position_.
  throw TemplateParserException(std::move(message), index, template_);
}

}  // namespace Inkwell::MessageTemplates
