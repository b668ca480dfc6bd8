#include "msg_reader/rtf/Reader.h"

#include "platform/Exception.h"

namespace RivUroraz::Rtf {

// lex_ takes characters_ by reference. characters_ is declared first, so it is constructed before
// lex_.
Reader::Reader(std::string_view text) : characters_(text), lex_(characters_) {}

void Reader::ThrowIfClosed() const {
  if (closed_) throw Platform::ObjectDisposedException("Reader");
}

const Token* Reader::ReadToken() {
  ThrowIfClosed();
  // The previous active token becomes the prior token, even when the new one turns out to be
  // EndOfInput.
  priorToken_ = std::move(activeToken_);
  activeToken_ = lex_.NextToken();
  Token& token = *activeToken_;
  switch (token.Kind()) {
    case TokenType::EndOfInput:
      // At the end, ActiveToken becomes null while PriorToken keeps the last real token.
      activeToken_.reset();
      return nullptr;
    case TokenType::GroupOpen:
      layers_.push_back(layers_.empty() ? LayerInfo{} : layers_.back());
      break;
    case TokenType::GroupClose:
      // A closing brace with no open group changes nothing.
      if (!layers_.empty()) layers_.pop_back();
      break;
    default:
      break;
  }
  if (token.WordIs("uc")) {
    if (layers_.empty()) layers_.emplace_back();
    layers_.back().UnicodeSkipCount = token.Argument();
  } else if (token.WordIs("u") && characters_.Peek() == '?') {
    characters_.Read();
  }
  return &token;
}

TokenType Reader::PeekTokenType() {
  ThrowIfClosed();
  return lex_.PeekTokenType();
}

int32_t Reader::PeekCharacter() {
  ThrowIfClosed();
  return characters_.Peek();
}

int32_t Reader::ReadCharacter() {
  ThrowIfClosed();
  return characters_.Read();
}

int32_t Reader::ReadToEndOfGroup() {
  ThrowIfClosed();
  int64_t depth = 0;
  for (;;) {
    const int32_t c = characters_.Peek();
    if (c == -1) return c;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // Nested groups raise the depth. The brace that takes it below 0 closes the current group
      // and is left unread.
      if (--depth < 0) return c;
    }
    characters_.Read();
  }
}

}  // namespace RivUroraz::Rtf
