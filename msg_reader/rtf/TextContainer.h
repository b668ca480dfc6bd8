// File: msg_reader/rtf/TextContainer.h
//
// TextContainer: gathers the plain text of a group (a font name, an HTML fragment, a document
// information value) from its tokens. Text runs are taken as they are, "\uN" adds the UTF-16 unit
// of N's low 16 bits (so a surrogate pair split over two escapes joins), "\'xx" collects a byte
// that is decoded with the container's encoding as soon as a token other than a control symbol
// follows, "\tab" adds a tab, and "\emdash" (or a token with an empty word) a hyphen-minus.
// The text is kept in UTF-16 and given out as UTF-8; a lone surrogate becomes U+FFFD there.
#pragma once

#include <memory>
#include <string>

#include "msg_reader/rtf/ByteBuffer.h"
#include "msg_reader/rtf/Reader.h"
#include "msg_reader/rtf/Token.h"
#include "platform/Encoding.h"

namespace RivUroraz::Rtf {

class TextContainer {
 public:
  // `encoding` decodes the bytes of hexadecimal escapes; it must not be null when bytes arrive.
  explicit TextContainer(std::shared_ptr<const Platform::Encoding> encoding) : encoding_(std::move(encoding)) {}

  // Accept: adds one token; null does nothing. Pending bytes are decoded first unless the
  // reader's active token is a control symbol.
  void Accept(const Token* token, const Reader& reader);
  // AppendLineBreak: carriage return and line feed, after any pending bytes.
  void AppendLineBreak();
  // Text: the text so far in UTF-8, pending bytes decoded at its end.
  std::string Text() const;

 private:
  void FlushBytes();

  std::shared_ptr<const Platform::Encoding> encoding_;
  ByteBuffer bytes_;
  std::u16string text_;
};

}  // namespace RivUroraz::Rtf
