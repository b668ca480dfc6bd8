/*
 * Builds the text in UTF-16 while bytes from hexadecimal escapes wait in a buffer, so several
 * escapes in a row are decoded together with the encoding. Accept, AppendLineBreak and Text each
 * decode the waiting bytes first, but Accept does so only when the reader's active token is not a
 * control symbol.
 */
#include "msg_reader/rtf/TextContainer.h"

#include "platform/Text.h"

namespace RivUroraz::Rtf {

void TextContainer::FlushBytes() {
  // An empty buffer is left alone, so the encoding is not touched when no escape came.
  if (bytes_.Count() == 0) return;
  text_ += Platform::ToUtf16(bytes_.GetString(encoding_));
  bytes_.Clear();
}

void TextContainer::Accept(const Token* token, const Reader& reader) {
  if (token == nullptr) return;
  const Token* active = reader.ActiveToken();
  // A run of "\'xx" escapes is a run of control symbols, so the bytes of one multi-byte character
  // stay together until some other token arrives.
  if (active == nullptr || active->Kind() != TokenType::ControlSymbol) FlushBytes();

  if (token->Kind() == TokenType::ControlSymbol && token->HasArgument()) {
    if (token->WordIs("u")) {
      text_.push_back(static_cast<char16_t>(static_cast<uint32_t>(token->Argument()) & 0xFFFF));
      return;
    }
    if (token->WordIs("'")) {
      bytes_.Add(static_cast<uint8_t>(token->Argument() & 0xFF));
      return;
    }
  }
  if (token->Kind() == TokenType::TextRun) {
    // A run's text is text only: a run that reads "tab" is not the control word.
    text_ += Platform::ToUtf16(token->Word().value_or(std::string()));
    return;
  }
  if (token->WordIs("tab")) {
    text_.push_back(u'\t');
  } else if (token->WordIs("emdash") || token->WordIs("")) {
    text_.push_back(u'-');
  }
}

void TextContainer::AppendLineBreak() {
  FlushBytes();
  text_ += u"\r\n";
}

std::string TextContainer::Text() const {
  std::string text = Platform::ToUtf8(text_);
  // Text is const, so the waiting bytes are decoded into the result without clearing the buffer.
  if (bytes_.Count() != 0) text += bytes_.GetString(encoding_);
  return text;
}

}  // namespace RivUroraz::Rtf
