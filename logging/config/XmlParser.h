// File: logging/config/XmlParser.h
//
// XmlParser: the library's own small, single-pass reader of configuration XML. It turns a text
// into a tree of plain elements (name, attributes, text, children) and knows only what
// configuration files need: a prolog of processing instructions and comments, one root element,
// nested elements (at most 256 levels), attributes in single or double quotes, text, comments,
// CDATA sections, the five predefined entities (also in upper case) and numeric character
// references. It has no namespaces (a prefix stays part of the name), no DTD and no validation: a
// "<!DOCTYPE" fails with "Invalid XML document. A DTD (<!DOCTYPE ...>) is not supported in a
// configuration file".
//
// Every failure is an XmlParserException whose message says what failed and where, innermost
// first: " - XML attribute: <name>", " - Cannot parse attributes for Start-tag: <element>",
// " - Start-tag: <enclosing element>", " - Line: <n>" (lines count line feeds, from 1).
//
// Example:
//   Platform::StreamReader reader("/etc/quillon/Inkwell.config");
//   Inkwell::Config::XmlParser parser(reader);
//   Inkwell::Config::XmlParser::XmlParserElement root = parser.LoadDocument();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/config/XmlParserException.h"
#include "platform/TextReader.h"

namespace Inkwell::Config {

class XmlParser {
 public:
  // The deepest nesting LoadDocument accepts (the root is level 1).
  static constexpr size_t kMaxDepth = 256;

  // One element as written: later readers walk these trees recursively, which the depth limit
  // keeps bounded.
  class XmlParserElement {
   public:
    using Attribute = std::pair<std::string, std::string>;

    explicit XmlParserElement(std::string name) : name_(std::move(name)) {}

    // Name: as written, with any namespace prefix and its colon.
    const std::string& Name() const noexcept { return name_; }
    // InnerText: absent when the element closed itself or held nothing but white space; otherwise
    // every text run inside it joined, which may be empty (only a comment, or white space after a
    // child element).
    const std::optional<std::string>& InnerText() const noexcept { return innerText_; }
    // Children: in document order; empty when there are none.
    const std::vector<XmlParserElement>& Children() const noexcept { return children_; }
    // Attributes: (name, value) pairs in document order, duplicates kept; empty when there are none.
    const std::vector<Attribute>& Attributes() const noexcept { return attributes_; }

    // AppendInnerText: appends to the text, making it present (an absent text counts as empty).
    void AppendInnerText(std::string_view text);
    // AddChild: appends a child and returns it; the reference lasts until the next AddChild here.
    XmlParserElement& AddChild(XmlParserElement child);
    void AddAttribute(std::string name, std::string value);

   private:
    std::string name_;
    std::optional<std::string> innerText_;
    std::vector<XmlParserElement> children_;
    std::vector<Attribute> attributes_;
  };

  // A one-character cursor over a text reader, with one character of look-ahead.
  class CharEnumerator {
   public:
    // Reads the first character at once; an empty reader gives the character 0 as Current (the end
    // state is entered only by MoveNext).
    explicit CharEnumerator(Platform::TextReader& reader);

    // Current: the current character; after the end was reached, XmlParserException
    // "Invalid XML document. Unexpected end of document.".
    char32_t Current() const;
    // LineNumber: 1, plus one for each line feed that became the current character.
    int64_t LineNumber() const noexcept { return lineNumber_; }
    // MoveNext: advances one character; false (and the end state) when the reader is exhausted.
    bool MoveNext();
    // Peek: the character after Current without advancing; 0 at the end of input.
    char32_t Peek();
    // AtEnd: whether MoveNext has run past the last character.
    bool AtEnd() const noexcept { return atEnd_; }

   private:
    Platform::TextReader& reader_;
    char32_t current_ = 0;
    int32_t peeked_ = -1;
    bool hasPeeked_ = false;
    bool atEnd_ = false;
    int64_t lineNumber_ = 1;
  };

  // Binds the parser to the reader (which must outlive it) and reads the first character. The
  // reader's own exceptions (I/O, disposed) pass through the parser unchanged.
  explicit XmlParser(Platform::TextReader& reader);
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // LoadDocument: reads the whole document (once per parser) and returns its root. The
  // processing instructions before the root (named without their '?', with their attributes)
  // replace the content of processingInstructions; it is left empty when there were none.
  // Raises XmlParserException on every error; no partial tree is returned.
  XmlParserElement LoadDocument(std::vector<XmlParserElement>& processingInstructions);
  XmlParserElement LoadDocument();

 private:
  enum class ReadMode { Name, Value, Text };

  void TryReadProcessingInstructions(std::vector<XmlParserElement>& processingInstructions);
  std::optional<XmlParserElement> TryReadStartElement();
  bool TryBeginReadStartElement(bool processingInstruction, std::string& name);
  bool TryReadAttributes(XmlParserElement& element, bool processingInstruction);
  bool TryReadEndElement(std::string_view name);
  bool TryReadInnerText();
  void ReadCDATA();
  void SkipXmlComment();
  void SkipWhiteSpaces();
  void ReadUntilChar(char32_t stop, ReadMode mode);
  bool ReadReference(char32_t stop);
  bool TryParseUnicodeValue();
  bool TryParseUnicodeValueHex();
  void TryParseSpecialXmlToken(std::string_view name, std::string_view replacement);
  static bool IsValidXmlNameChar(char32_t c) noexcept;

  // The text buffer: characters, then 16-bit values of references (a high surrogate waits for
  // its low half; a lone half becomes U+FFFD).
  void AppendChar(char32_t c);
  void AppendUnicodeValue(uint32_t value);
  void FlushPendingSurrogate();

  CharEnumerator cursor_;
  std::string builder_;
  char16_t pendingHighSurrogate_ = 0;
};

}  // namespace Inkwell::Config
