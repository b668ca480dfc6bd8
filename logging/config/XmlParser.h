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
// The document keeps every name, value and text in one buffer and every element and attribute as
// a few offsets into it (24 and 16 bytes), so a document takes a few times its text's size at
// most; elements are views into their document.
//
// Example:
//   Platform::StreamReader reader("/etc/quillon/Inkwell.config");
//   Inkwell::Config::XmlParser parser(reader);
//   Inkwell::Config::XmlParser::XmlParserDocument document = parser.LoadDocument();
//   for (const auto& child : document.Root().Children()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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

  class XmlParserDocument;

  // One element as written: a view into its document, valid as long as the document lives (and
  // not moved). Later readers walk these trees recursively, which the depth limit keeps bounded.
  class XmlParserElement {
   public:
    using Attribute = std::pair<std::string_view, std::string_view>;
    class AttributeRange;
    class ChildRange;

    // Name: as written, with any namespace prefix and its colon.
    std::string_view Name() const noexcept;
    // InnerText: absent when the element closed itself or held nothing but white space; otherwise
    // every text run inside it joined, which may be empty (only a comment, or white space after a
    // child element).
    std::optional<std::string_view> InnerText() const noexcept;
    // Children: in document order; empty when there are none.
    ChildRange Children() const noexcept;
    // Attributes: (name, value) pairs in document order, duplicates kept; empty when there are none.
    AttributeRange Attributes() const noexcept;
    // The element's position in its document (XmlParserDocument::ElementAt gives it back).
    uint32_t Index() const noexcept { return index_; }

   private:
    friend class XmlParserDocument;
    XmlParserElement(const XmlParserDocument* document, uint32_t index) noexcept : document_(document), index_(index) {}

    const XmlParserDocument* document_;
    uint32_t index_;
  };

  // A document: its root element and the processing instructions before it.
  class XmlParserDocument {
   public:
    XmlParserDocument() = default;
    XmlParserDocument(XmlParserDocument&&) noexcept = default;
    XmlParserDocument& operator=(XmlParserDocument&&) noexcept = default;
    XmlParserDocument(const XmlParserDocument&) = delete;
    XmlParserDocument& operator=(const XmlParserDocument&) = delete;

    XmlParserElement Root() const noexcept { return XmlParserElement(this, root_); }
    // The processing instructions before the root, named without their '?', with their
    // attributes (no text, no children); empty when there were none.
    std::vector<XmlParserElement> ProcessingInstructions() const;
    XmlParserElement ElementAt(uint32_t index) const noexcept { return XmlParserElement(this, index); }

   private:
    friend class XmlParser;
    friend class XmlParserElement;
    friend class XmlParserElement::AttributeRange;
    friend class XmlParserElement::ChildRange;

    static constexpr uint32_t kAbsent = UINT32_MAX;
    // Texts are (offset, length) in text_. The elements are stored in document order, each
    // followed by its subtree; an element's attributes run from its firstAttribute to the next
    // element's.
    struct Span {
      uint32_t offset = 0;
      uint32_t length = 0;
    };
    struct Node {
      Span name;
      Span innerText{0, kAbsent};
      uint32_t firstAttribute = 0;
      uint32_t end = 0;  // the element after this one's subtree
    };
    struct AttributeNode {
      Span name;
      Span value;
    };

    std::string_view Text(Span span) const noexcept { return std::string_view(text_).substr(span.offset, span.length); }

    std::string text_;
    std::vector<Node> nodes_;
    std::vector<AttributeNode> attributes_;
    uint32_t root_ = 0;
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

  // LoadDocument: reads the whole document (once per parser). Raises XmlParserException on every
  // error; no partial document is returned.
  XmlParserDocument LoadDocument();

 private:
  enum class ReadMode { Name, Value, Text };

  void TryReadProcessingInstructions();
  bool TryReadStartElement();
  bool TryBeginReadStartElement(bool processingInstruction, std::string& name);
  bool TryReadAttributes(bool processingInstruction);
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

  // The document being read: an element's name and attributes are stored when its start tag has
  // been read; its text, collected per open element, when its end tag has.
  XmlParserDocument::Span Store(std::string_view text);
  uint32_t AddElement(std::string_view name);
  std::string_view NameOf(uint32_t element) const noexcept;

  CharEnumerator cursor_;
  std::string builder_;
  char16_t pendingHighSurrogate_ = 0;
  XmlParserDocument document_;
};

// The attributes of an element, read by position.
class XmlParser::XmlParserElement::AttributeRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Attribute;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Attribute;

    Iterator() = default;
    Iterator(const AttributeRange* range, std::size_t position) noexcept : range_(range), position_(position) {}
    Attribute operator*() const noexcept { return (*range_)[position_]; }
    Iterator& operator++() noexcept {
      ++position_;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const Iterator& other) const noexcept { return position_ == other.position_; }

   private:
    const AttributeRange* range_ = nullptr;
    std::size_t position_ = 0;
  };

  AttributeRange(const XmlParserDocument* document, uint32_t first, uint32_t last) noexcept
      : document_(document), first_(first), last_(last) {}
  std::size_t size() const noexcept { return last_ - first_; }
  bool empty() const noexcept { return first_ == last_; }
  Attribute operator[](std::size_t position) const noexcept {
    const XmlParserDocument::AttributeNode& attribute = document_->attributes_[first_ + position];
    return {document_->Text(attribute.name), document_->Text(attribute.value)};
  }
  Iterator begin() const noexcept { return Iterator(this, 0); }
  Iterator end() const noexcept { return Iterator(this, size()); }

 private:
  const XmlParserDocument* document_;
  uint32_t first_;
  uint32_t last_;
};

// The children of an element, in document order; each step skips a child's subtree.
class XmlParser::XmlParserElement::ChildRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = XmlParserElement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = XmlParserElement;

    Iterator() = default;
    Iterator(const XmlParserDocument* document, uint32_t index) noexcept : document_(document), index_(index) {}
    XmlParserElement operator*() const noexcept { return document_->ElementAt(index_); }
    Iterator& operator++() noexcept {
      index_ = document_->nodes_[index_].end;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const noexcept { return index_ == other.index_; }

   private:
    const XmlParserDocument* document_ = nullptr;
    uint32_t index_ = 0;
  };

  ChildRange(const XmlParserDocument* document, uint32_t first, uint32_t end) noexcept
      : document_(document), first_(first), end_(end) {}
  bool empty() const noexcept { return first_ == end_; }
  Iterator begin() const noexcept { return Iterator(document_, first_); }
  Iterator end() const noexcept { return Iterator(document_, end_); }

 private:
  const XmlParserDocument* document_;
  uint32_t first_;
  uint32_t end_;
};

inline std::string_view XmlParser::XmlParserElement::Name() const noexcept {
  return document_->Text(document_->nodes_[index_].name);
}

inline std::optional<std::string_view> XmlParser::XmlParserElement::InnerText() const noexcept {
  const XmlParserDocument::Span text = document_->nodes_[index_].innerText;
  if (text.length == XmlParserDocument::kAbsent) return std::nullopt;
  return document_->Text(text);
}

inline XmlParser::XmlParserElement::ChildRange XmlParser::XmlParserElement::Children() const noexcept {
  return ChildRange(document_, index_ + 1, document_->nodes_[index_].end);
}

inline XmlParser::XmlParserElement::AttributeRange XmlParser::XmlParserElement::Attributes() const noexcept {
  const uint32_t first = document_->nodes_[index_].firstAttribute;
  const uint32_t last = index_ + 1 < document_->nodes_.size() ? document_->nodes_[index_ + 1].firstAttribute
                                                               : static_cast<uint32_t>(document_->attributes_.size());
  return AttributeRange(document_, first, last);
}

}  // namespace Inkwell::Config
