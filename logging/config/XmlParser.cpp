/*
 * Reads configuration XML from a TextReader in one pass and builds an XmlParserDocument.
 * LoadDocument first reads the prolog, then the root start tag. It then walks the open elements
 * with an explicit stack, and in each round tries an end tag, then text, then a child start tag.
 * CharEnumerator gives one character of look-ahead. builder_ collects each name, value or text
 * run, and pendingHighSurrogate_ pairs up numeric references. Store appends every finished string
 * to the document's single text buffer. Every error goes through Fail; WithSuffix and
 * LoadDocument's catch append context to the message, innermost first.
 */
#include "logging/config/XmlParser.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

// These are thrown as they stand or with a detail appended by Fail; the ones ending in ": " expect
// that detail.
constexpr std::string_view kUnexpectedEnd = "Invalid XML document. Unexpected end of document.";
constexpr std::string_view kRootStartTag = "Invalid XML document. Cannot parse root start-tag";
constexpr std::string_view kEndTag = "Invalid XML document. Cannot parse end-tag: ";
constexpr std::string_view kCharactersAfterEndTag =
    "Invalid XML document. Unexpected characters after end-tag: ";
constexpr std::string_view kProcessingInstruction =
    "Invalid XML document. Cannot parse XML processing instruction";
constexpr std::string_view kStartTagCharacter =
    "Invalid XML document. Cannot parse XML start-tag with character: ";
constexpr std::string_view kStartTag = "Invalid XML document. Cannot parse XML start-tag";
constexpr std::string_view kAttribute = "Invalid XML document. Cannot parse XML attribute";
constexpr std::string_view kAttributeNameWhiteSpace =
    "Invalid XML document. Cannot parse attribute-name with white-space";
constexpr std::string_view kAttributeNameCharacter =
    "Invalid XML document. Cannot parse attribute-name with character: ";
constexpr std::string_view kDigitValue = "Invalid XML document. Cannot parse unicode-char digit-value";
constexpr std::string_view kHexValue = "Invalid XML document. Cannot parse unicode-char hex-value";
constexpr std::string_view kMaximumValue =
    "Invalid XML document. Unicode value exceeds maximum allowed value";
constexpr std::string_view kSpecialToken = "Invalid XML document. Cannot parse special token: ";
constexpr std::string_view kComment = "Invalid XML document. Cannot parse XML comment";
constexpr std::string_view kDoctype =
    "Invalid XML document. A DTD (<!DOCTYPE ...>) is not supported in a configuration file";
constexpr std::string_view kCData = "Invalid XML document. Cannot parse XML CDATA";
constexpr std::string_view kTooDeep =
    "Invalid XML document. Element nesting is deeper than 256 levels";
constexpr std::string_view kTooLarge = "Invalid XML document. The document holds more than 4 GiB of text";

// Each enclosing catch appends its suffix after the ones already present, so the innermost context
// comes first and " - Line: " comes last.
constexpr std::string_view kAttributeSuffix = " - XML attribute: ";
constexpr std::string_view kAttributesSuffix = " - Cannot parse attributes for Start-tag: ";
constexpr std::string_view kStartTagSuffix = " - Start-tag: ";
constexpr std::string_view kLineSuffix = " - Line: ";

// The named entities, tried in this order; one is taken when its first two letters follow '&'.
struct Entity {
  std::string_view name;
  std::string_view replacement;
};
// Since the pick uses only two letters, "&at;" is kept as literal text. "&amx;" fails instead: it
// is taken for "amp", and the full name is then required.
constexpr std::array<Entity, 10> kEntities = {{
    {"amp", "&"},
    {"AMP", "&"},
    {"apos", "'"},
    {"APOS", "'"},
    {"quot", "\""},
    {"QUOT", "\""},
    {"lt", "<"},
    {"LT", "<"},
    {"gt", ">"},
    {"GT", ">"},
}};

// A reference's accumulator stops here: the value is then too large whatever digits follow.
constexpr uint32_t kMaximumValue16 = 0xFFFF;

// The detail is appended directly after the message; it defaults to nothing.
[[noreturn]] void Fail(std::string_view message, std::string_view detail = {}) {
  std::string text(message);
  text += detail;
  throw XmlParserException(std::move(text));
}

// The offending character is encoded as UTF-8 at the end of the message.
[[noreturn]] void FailWithCharacter(std::string_view message, char32_t c) {
  std::string text(message);
  Platform::AppendUtf8(text, c);
  throw XmlParserException(std::move(text));
}

// Runs a step; a failure inside it is raised again with suffix + name() appended to its message
// (the name is read only then: the step may move the document's text).
template <typename Name, typename Step>
auto WithSuffix(std::string_view suffix, Name&& name, Step&& step) {
  try {
    return step();
  } catch (const XmlParserException& e) {
    // The original message is kept whole and only extended, so nested steps build up a chain of
    // suffixes.
    std::string text = e.Message();
    text += suffix;
    text += name();
    throw XmlParserException(std::move(text));
  }
}

bool IsAsciiDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for any non-hex character, which TryParseUnicodeValueHex treats as a failure; for
// example 'b' gives 11.
int HexDigitValue(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

// ---- XmlParserDocument -------------------------------------------------------------------------

std::vector<XmlParser::XmlParserElement> XmlParser::XmlParserDocument::ProcessingInstructions() const {
  std::vector<XmlParserElement> instructions;
  // Processing instructions take node indices 0 to root_-1, because they are added before
  // LoadDocument sets root_ to the node count.
  for (uint32_t index = 0; index < root_; ++index) instructions.push_back(ElementAt(index));
  return instructions;
}

// ---- CharEnumerator ----------------------------------------------------------------------------

XmlParser::CharEnumerator::CharEnumerator(Platform::TextReader& reader) : reader_(reader) {
  const int32_t first = reader_.Read();
  // A reader with no input gives 0 here, but atEnd_ stays false until MoveNext fails.
  current_ = first < 0 ? 0 : static_cast<char32_t>(first);
  // A leading line feed is counted too, so LineNumber matches the characters consumed.
  if (current_ == '\n') ++lineNumber_;
}

char32_t XmlParser::CharEnumerator::Current() const {
  // Throwing here is how truncated input becomes "Unexpected end of document" anywhere in the
  // parser, without explicit end checks.
  if (atEnd_) Fail(kUnexpectedEnd);
  return current_;
}

bool XmlParser::CharEnumerator::MoveNext() {
  int32_t next;
  // A peeked character is used up here, so Peek never loses a character.
  if (hasPeeked_) {
    next = peeked_;
    hasPeeked_ = false;
  } else {
    next = reader_.Read();
  }
  // current_ keeps the last character, but Current now throws.
  if (next < 0) {
    atEnd_ = true;
    return false;
  }
  current_ = static_cast<char32_t>(next);
  if (current_ == '\n') ++lineNumber_;
  return true;
}

char32_t XmlParser::CharEnumerator::Peek() {
  // The reader is read at most once between two MoveNext calls.
  if (!hasPeeked_) {
    peeked_ = reader_.Read();
    hasPeeked_ = true;
  }
  // A negative read shows as 0, which matches none of the characters that callers compare against.
  return peeked_ < 0 ? 0 : static_cast<char32_t>(peeked_);
}

// ---- XmlParser ---------------------------------------------------------------------------------

XmlParser::XmlParser(Platform::TextReader& reader) : cursor_(reader) { builder_.reserve(16); }

XmlParser::XmlParserDocument XmlParser::LoadDocument() {
  try {
    TryReadProcessingInstructions();
    // root_ equals the number of processing instructions read.
    document_.root_ = static_cast<uint32_t>(document_.nodes_.size());
    if (!TryReadStartElement()) Fail(kRootStartTag);

    // The open elements, innermost last, each with the text read inside it so far (stored when
    // it ends, so that it stays in one piece around its children).
    struct Open {
      uint32_t element;
      bool hasText = false;
    };
    std::vector<Open> open{{document_.root_}};
    // Text slots are indexed by depth and reused by siblings; hasText tells whether a slot's
    // contents belong to the element now open there.
    std::vector<std::string> texts(1);
    // Each round tries an end tag, then text, then a child, so text after a closed child is
    // attributed to the parent.
    while (true) {
      uint32_t current = open.back().element;
      bool progress = false;
      if (TryReadEndElement(NameOf(current))) {
        progress = true;
        XmlParserDocument::Node& node = document_.nodes_[current];
        // Without any text read, innerText keeps its kAbsent length and InnerText() reports
        // absent.
        if (open.back().hasText) node.innerText = Store(texts[open.size() - 1]);
        // end is the index of the next node added after this subtree; ChildRange uses it to step
        // over the subtree.
        node.end = static_cast<uint32_t>(document_.nodes_.size());
        open.pop_back();
        if (open.empty()) break;
        current = open.back().element;
      }
      const auto currentName = [&] { return NameOf(current); };
      if (WithSuffix(kStartTagSuffix, currentName, [&] { return TryReadInnerText(); })) {
        progress = true;
        std::string& text = texts[open.size() - 1];
        // For <a><b>x</b><c>y</c></a>, b and c share texts[1]; when c's first text is read, the
        // stale "x" is cleared.
        if (!open.back().hasText) text.clear();
        open.back().hasText = true;
        text += builder_;
      }
      const bool child = WithSuffix(kStartTagSuffix, currentName, [&] {
        const bool read = TryReadStartElement();
        // The check runs before the push: with 256 elements open, a further start tag would be
        // level 257 and fails.
        if (read && open.size() >= kMaxDepth) Fail(kTooDeep);
        return read;
      });
      if (child) {
        progress = true;
        // TryReadStartElement has just added the new element as the last node.
        open.push_back({static_cast<uint32_t>(document_.nodes_.size() - 1)});
        // The slot list grows only when a new maximum depth is reached.
        if (texts.size() < open.size()) texts.emplace_back();
      }
      // A round that read nothing fails, rather than looping forever.
      if (!progress) Fail(kEndTag, NameOf(current));
    }

    // After the root: white space and comments only.
    SkipWhiteSpaces();
    // Current is read only when not at the end. A "<!" here goes to SkipXmlComment, which also
    // rejects a DOCTYPE.
    while (!cursor_.AtEnd() && cursor_.Current() == '<' && cursor_.Peek() == '!') {
      cursor_.MoveNext();
      SkipXmlComment();
    }
    if (!cursor_.AtEnd()) Fail(kCharactersAfterEndTag, NameOf(document_.root_));
    // The document is moved out, so the parser is left without it.
    return std::move(document_);
  } catch (const XmlParserException& e) {
    std::string text = e.Message();
    text += kLineSuffix;
    text += std::to_string(cursor_.LineNumber());
    throw XmlParserException(std::move(text));
  }
}

XmlParser::XmlParserDocument::Span XmlParser::Store(std::string_view text) {
  std::string& stored = document_.text_;
  // This keeps offset + length below UINT32_MAX, so no length can equal the kAbsent marker.
  // Example: with 4294967000 bytes stored, a 295-byte text fails.
  if (text.size() >= XmlParserDocument::kAbsent - stored.size()) Fail(kTooLarge);
  const XmlParserDocument::Span span{static_cast<uint32_t>(stored.size()), static_cast<uint32_t>(text.size())};
  stored += text;
  return span;
}

uint32_t XmlParser::AddElement(std::string_view name) {
  XmlParserDocument::Node node;
  node.name = Store(name);
  // Attributes pushed after this point belong to this element, until the next element records its
  // own start.
  node.firstAttribute = static_cast<uint32_t>(document_.attributes_.size());
  document_.nodes_.push_back(node);
  return static_cast<uint32_t>(document_.nodes_.size() - 1);
}

std::string_view XmlParser::NameOf(uint32_t element) const noexcept {
  return document_.Text(document_.nodes_[element].name);
}

void XmlParser::TryReadProcessingInstructions() {
  SkipWhiteSpaces();
  while (cursor_.Current() == '<') {
    const char32_t next = cursor_.Peek();
    // The MoveNext leaves '!' current, which SkipXmlComment expects.
    if (next == '!') {
      cursor_.MoveNext();
      SkipXmlComment();
      SkipWhiteSpaces();
      continue;
    }
    // Anything other than "<?" or "<!" ends the prolog and leaves '<' for the root start tag.
    if (next != '?') break;

    std::string name;
    TryBeginReadStartElement(true, name);
    // "<?xml ..." yields "?xml" and is stored as "xml"; a bare "<?" fails.
    if (name.size() < 2 || name[0] != '?') Fail(kProcessingInstruction);
    const uint32_t instruction = AddElement(std::string_view(name).substr(1));
    const auto instructionName = [&] { return NameOf(instruction); };
    WithSuffix(kAttributesSuffix, instructionName, [&] { return TryReadAttributes(true); });
    // The attributes stop at '?', and "?>" must follow directly.
    if (cursor_.Current() != '?' || cursor_.Peek() != '>') {
      std::string text(kProcessingInstruction);
      text += ": ";
      Fail(text, NameOf(instruction));
    }
    cursor_.MoveNext();
    cursor_.MoveNext();
    // A processing instruction has no children, so its subtree ends at the next index.
    document_.nodes_[instruction].end = instruction + 1;
    SkipWhiteSpaces();
  }
}

bool XmlParser::TryReadStartElement() {
  SkipWhiteSpaces();
  std::string name;
  if (!TryBeginReadStartElement(false, name)) return false;
  const uint32_t element = AddElement(name);
  WithSuffix(kAttributesSuffix, [&] { return NameOf(element); }, [&] { return TryReadAttributes(false); });
  // A '/' stays for the end-tag step, which reads "/>" as the end of this element.
  if (cursor_.Current() == '>') cursor_.MoveNext();
  return true;
}

bool XmlParser::TryBeginReadStartElement(bool processingInstruction, std::string& name) {
  if (cursor_.Current() != '<') return false;
  const char32_t next = cursor_.Peek();
  // Returning false at "</" and "<!" lets the caller try an end tag, text or a comment instead.
  if (next == '/' || next == '!') return false;
  cursor_.MoveNext();
  // White space between '<' and the name is accepted.
  SkipWhiteSpaces();

  name.clear();
  while (true) {
    const char32_t c = cursor_.Current();
    if (Platform::IsWhiteSpace(c) || c == '/' || c == '>') break;
    // '?' is accepted only as the first character of a processing instruction's name.
    if (!IsValidXmlNameChar(c) && !(processingInstruction && name.empty() && c == '?')) {
      FailWithCharacter(kStartTagCharacter, c);
    }
    Platform::AppendUtf8(name, c);
    // At the end of input the loop stops; the caller's next Current then throws.
    if (!cursor_.MoveNext()) break;
  }
  // For example "< >" fails here.
  if (name.empty()) Fail(kStartTag);
  return true;
}

bool XmlParser::TryReadAttributes(bool processingInstruction) {
  bool any = false;
  while (true) {
    SkipWhiteSpaces();
    const char32_t c = cursor_.Current();
    // These stop characters stay current for the caller.
    if (c == '>' || c == '/' || (processingInstruction && c == '?')) return any;

    builder_.clear();
    // In Name mode, white space inside a name fails unless only '=' follows it: "a ="1"" is
    // accepted, "a b="1"" fails.
    ReadUntilChar('=', ReadMode::Name);
    std::string name(Platform::Trim(builder_));
    // For example ="x" (empty name) fails.
    if (name.empty() || cursor_.Current() != '=') Fail(kAttribute);
    cursor_.MoveNext();
    SkipWhiteSpaces();
    const char32_t quote = cursor_.Current();
    // Unquoted values fail, naming the attribute.
    if (quote != '"' && quote != '\'') {
      std::string text(kAttribute);
      text += ": ";
      Fail(text, name);
    }
    cursor_.MoveNext();
    // Value mode decodes references and keeps all white space.
    WithSuffix(kAttributeSuffix, [&] { return name; }, [&] {
      builder_.clear();
      ReadUntilChar(quote, ReadMode::Value);
      // Reaching the end of input instead of the quote makes the next Current throw.
      if (cursor_.Current() == quote) cursor_.MoveNext();
    });
    const XmlParserDocument::Span storedName = Store(name);
    // Duplicate names are stored again, not merged.
    document_.attributes_.push_back({storedName, Store(builder_)});
    any = true;
  }
}

bool XmlParser::TryReadEndElement(std::string_view name) {
  SkipWhiteSpaces();
  const char32_t c = cursor_.Current();
  // A '/' counts only when directly followed by '>'.
  if (c == '/') {
    if (cursor_.Peek() != '>') return false;
    cursor_.MoveNext();
    cursor_.MoveNext();
    return true;
  }
  if (c != '<' || cursor_.Peek() != '/') return false;
  cursor_.MoveNext();
  cursor_.MoveNext();
  // The name is matched code point by code point. No white space is allowed before '>', so "</a >"
  // and "</ab>" both fail for a.
  for (const Platform::Utf8CodePoint expected : Platform::CodePoints(name)) {
    if (cursor_.AtEnd() || cursor_.Current() != expected.value) Fail(kEndTag, name);
    cursor_.MoveNext();
  }
  if (cursor_.AtEnd() || cursor_.Current() != '>') Fail(kEndTag, name);
  cursor_.MoveNext();
  return true;
}

bool XmlParser::TryReadInnerText() {
  const char32_t start = cursor_.Current();
  // Anything but '<' counts as consumed, even pure white space. That is how <a><b/> </a> gives a
  // an empty rather than absent text.
  bool consumed = start != '<';
  builder_.clear();
  SkipWhiteSpaces();
  ReadUntilChar('<', ReadMode::Text);
  // Each run after a comment or CDATA is appended to builder_ with no separator.
  while (cursor_.Current() == '<' && cursor_.Peek() == '!') {
    cursor_.MoveNext();
    const char32_t kind = cursor_.Peek();
    if (kind == '[') {
      ReadCDATA();
    } else {
      SkipXmlComment();  // fails for anything but a comment
    }
    consumed = true;
    ReadUntilChar('<', ReadMode::Text);
  }
  SkipWhiteSpaces();
  // Returns true when anything was consumed, even if the collected text is empty.
  return consumed || !builder_.empty();
}

void XmlParser::ReadCDATA() {
  // Entered with '!' current and '[' peeked.
  for (const char expected : std::string_view("![CDATA[")) {
    if (cursor_.Current() != static_cast<char32_t>(expected)) Fail(kCData);
    cursor_.MoveNext();
  }
  // The content ends at the first "]]>"; brackets are held back until it is clear they are content.
  size_t brackets = 0;
  while (true) {
    const char32_t c = cursor_.Current();
    // For "a]]]>", three brackets are held at '>', and the content ends as "a]".
    if (c == '>' && brackets >= 2) break;
    if (c == ']') {
      ++brackets;
    } else {
      builder_.append(brackets, ']');
      brackets = 0;
      Platform::AppendUtf8(builder_, c);
    }
    cursor_.MoveNext();
  }
  // The loop leaves only with at least two brackets held, so this never underflows. CDATA content
  // is neither trimmed nor decoded.
  builder_.append(brackets - 2, ']');
  cursor_.MoveNext();
  SkipWhiteSpaces();
}

void XmlParser::SkipXmlComment() {
  if (cursor_.Current() == '!' && (cursor_.Peek() == 'D' || cursor_.Peek() == 'd')) {
    // "<!DOCTYPE": said so, rather than as a broken comment.
    cursor_.MoveNext();
    // The word is compared case-insensitively; any other word starting with 'D' fails as a broken
    // comment.
    for (const char expected : std::string_view("DOCTYPE")) {
      if (Platform::ToUpperInvariant(cursor_.Current()) != static_cast<char32_t>(expected)) Fail(kComment);
      cursor_.MoveNext();
    }
    Fail(kDoctype);
  }
  for (const char expected : std::string_view("!--")) {
    if (cursor_.Current() != static_cast<char32_t>(expected)) Fail(kComment);
    cursor_.MoveNext();
  }
  // Ends after the first "-->" following "<!--"; the end of input ends it silently.
  size_t dashes = 0;
  while (!cursor_.AtEnd()) {
    const char32_t c = cursor_.Current();
    // "--->" also ends the comment, because any run of two or more dashes counts.
    if (c == '>' && dashes >= 2) {
      cursor_.MoveNext();
      SkipWhiteSpaces();
      return;
    }
    // A '-' extends the run and anything else resets it, so "<!-- a - b -->" ends only at the
    // final "-->".
    dashes = c == '-' ? dashes + 1 : 0;
    cursor_.MoveNext();
  }
}

void XmlParser::SkipWhiteSpaces() {
  while (!cursor_.AtEnd() && Platform::IsWhiteSpace(cursor_.Current())) cursor_.MoveNext();
}

void XmlParser::ReadUntilChar(char32_t stop, ReadMode mode) {
  // Appending starts after what builder_ already holds, so text runs around comments accumulate.
  const size_t runStart = builder_.size();
  while (true) {
    const char32_t c = cursor_.Current();
    if (c == stop) break;
    if (mode == ReadMode::Name) {
      if (Platform::IsWhiteSpace(c)) {
        SkipWhiteSpaces();
        if (cursor_.Current() != stop) Fail(kAttributeNameWhiteSpace);
        break;
      }
      if (!IsValidXmlNameChar(c)) FailWithCharacter(kAttributeNameCharacter, c);
      Platform::AppendUtf8(builder_, c);
    } else if (c == '&') {
      // When this returns false, the cursor is not advanced, so a stop character right after '&'
      // stays current for the caller.
      if (!ReadReference(stop)) break;
    } else if (mode == ReadMode::Text && builder_.size() == runStart && pendingHighSurrogate_ == 0 &&
               Platform::IsWhiteSpace(c)) {
      // leading white space of a text run is not stored
    } else {
      // Pending surrogates are flushed first, so characters keep their order.
      AppendChar(c);
    }
    // At the end of input the loop ends, and the caller's next Current throws.
    if (!cursor_.MoveNext()) break;
  }
  if (mode == ReadMode::Name) return;
  // A high surrogate with no low half at the end of a run becomes U+FFFD.
  FlushPendingSurrogate();
  if (mode == ReadMode::Text) {
    // Text runs lose trailing white space; for example " a b \n" becomes "a b".
    const std::string_view run = Platform::TrimEnd(std::string_view(builder_).substr(runStart));
    builder_.resize(runStart + run.size());
  }
}

// Entered at '&'. Returns false when the value ends with the reference (its stop character
// follows the '&', or the input ended); otherwise the reference's last character is current.
bool XmlParser::ReadReference(char32_t stop) {
  // A '&' at the end of input is kept literally.
  if (!cursor_.MoveNext()) {
    AppendChar('&');
    return false;
  }
  const char32_t first = cursor_.Current();
  // "&#;" and "&#q" fall through to the entity check, and both end up as literal "&#" text.
  if (first == '#') {
    const char32_t next = cursor_.Peek();
    if (IsAsciiDigit(next)) {
      cursor_.MoveNext();
      return TryParseUnicodeValue();
    }
    if (next == 'x' || next == 'X') {
      cursor_.MoveNext();
      return TryParseUnicodeValueHex();
    }
  }
  const char32_t second = cursor_.Peek();
  for (const Entity& entity : kEntities) {
    if (first == static_cast<char32_t>(entity.name[0]) && second == static_cast<char32_t>(entity.name[1])) {
      TryParseSpecialXmlToken(entity.name, entity.replacement);
      return true;
    }
  }
  // Not a reference: '&' and the character after it stay as they are.
  AppendChar('&');
  // For example, in the value "a&" the quote stays current, so the caller can close the value.
  if (first == stop) return false;
  AppendChar(first);
  return true;
}

// Entered at the first digit; reads up to ';' or the end of input.
bool XmlParser::TryParseUnicodeValue() {
  uint32_t value = 0;
  while (true) {
    const char32_t c = cursor_.Current();
    if (c == ';') break;
    // For example "&#12a;" fails.
    if (!IsAsciiDigit(c)) Fail(kDigitValue);
    // Clamping keeps value * 10 well within uint32_t; "&#70000;" clamps to 0xFFFF and then fails
    // in AppendUnicodeValue.
    value = std::min(value * 10 + static_cast<uint32_t>(c - '0'), kMaximumValue16);
    if (!cursor_.MoveNext()) {
      AppendUnicodeValue(value);
      return false;
    }
  }
  AppendUnicodeValue(value);
  // Returning true leaves ';' current, so the caller's MoveNext steps past it.
  return true;
}

// Entered at the 'x'; reads up to ';' or the end of input.
bool XmlParser::TryParseUnicodeValueHex() {
  uint32_t value = 0;
  // Entered at 'x', so the first MoveNext reaches the first hex digit; "&#x;" gives 0 and appends
  // nothing.
  while (cursor_.MoveNext()) {
    const char32_t c = cursor_.Current();
    if (c == ';') {
      AppendUnicodeValue(value);
      return true;
    }
    const int digit = HexDigitValue(c);
    if (digit < 0) Fail(kHexValue);
    // "&#x1F600;" clamps at 0xFFFF and fails; such a character has to be written as a surrogate
    // pair.
    value = std::min(value * 16 + static_cast<uint32_t>(digit), kMaximumValue16);
  }
  AppendUnicodeValue(value);
  return false;
}

// Entered at the entity's first letter; the whole name and ';' must follow.
void XmlParser::TryParseSpecialXmlToken(std::string_view name, std::string_view replacement) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (i > 0) cursor_.MoveNext();
    if (cursor_.Current() != static_cast<char32_t>(name[i])) Fail(kSpecialToken, name);
  }
  cursor_.MoveNext();
  // ';' must follow the name directly; for example "&amp x" fails.
  if (cursor_.Current() != ';') Fail(kSpecialToken, name);
  // A waiting high surrogate becomes U+FFFD before the replacement text, keeping order.
  FlushPendingSurrogate();
  builder_ += replacement;
}

bool XmlParser::IsValidXmlNameChar(char32_t c) noexcept {
  // '?' and '/' are not name characters.
  return Platform::IsLetter(c) || Platform::IsDigit(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

void XmlParser::AppendChar(char32_t c) {
  FlushPendingSurrogate();
  Platform::AppendUtf8(builder_, c);
}

void XmlParser::AppendUnicodeValue(uint32_t value) {
  // Any value reaching the clamp fails, including 0xFFFF itself.
  if (value >= kMaximumValue16) Fail(kMaximumValue);
  // "&#0;" and "&#x0;" append nothing.
  if (value == 0) return;
  const auto unit = static_cast<char16_t>(value);
  // For example "&#xD83D;&#xDE00;" yields the single code point U+1F600; a second high surrogate
  // first turns the waiting one into U+FFFD.
  if (Platform::IsHighSurrogate(unit)) {
    FlushPendingSurrogate();
    pendingHighSurrogate_ = unit;
  } else if (Platform::IsLowSurrogate(unit)) {
    if (pendingHighSurrogate_ != 0) {
      Platform::AppendUtf8(builder_, Platform::ToCodePoint(pendingHighSurrogate_, unit));
      pendingHighSurrogate_ = 0;
    } else {
      // A low half with no high half before it becomes U+FFFD.
      Platform::AppendUtf8(builder_, Platform::ReplacementCharacter);
    }
  } else {
    AppendChar(value);
  }
}

void XmlParser::FlushPendingSurrogate() {
  // Does nothing when no high surrogate is waiting.
  if (pendingHighSurrogate_ == 0) return;
  pendingHighSurrogate_ = 0;
  Platform::AppendUtf8(builder_, Platform::ReplacementCharacter);
}

}  // namespace Inkwell::Config
