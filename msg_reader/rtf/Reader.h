// File: msg_reader/rtf/Reader.h
//
// Reader: reads tokens from RTF text through a Lex and keeps track of the open groups (one
// LayerInfo per group, which records the group's "\uc" count). After a Unicode escape "\uN" a
// single "?" (the usual fallback character) is consumed; the recorded "\uc" count skips nothing
// else. The reader also holds the pending high surrogate of the HTML extraction, so that a "\u"
// pair split over two escapes can be joined.
//
// The reader borrows the text, which must outlive it. After Close (or Dispose) reading raises
// ObjectDisposedException.
//
// Example:
//   Reader reader(rtf);
//   while (const Token* token = reader.ReadToken()) { ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "msg_reader/rtf/CharacterReader.h"
#include "msg_reader/rtf/Lex.h"
#include "msg_reader/rtf/Token.h"

namespace RivUroraz::Rtf {

// What an open group records: its "\uc" value (1 until one is given).
struct LayerInfo {
  int32_t UnicodeSkipCount = 1;
};

class Reader {
 public:
  explicit Reader(std::string_view text);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // ReadToken: the next token, or null at the end of the text (EndOfInput is never returned and
  // ActiveToken becomes null). The token stays valid until the next call.
  const Token* ReadToken();
  // The token last returned (null at the end or before the first) and the one before it.
  const Token* ActiveToken() const noexcept { return activeToken_ ? &*activeToken_ : nullptr; }
  const Token* PriorToken() const noexcept { return priorToken_ ? &*priorToken_ : nullptr; }

  // PeekTokenType: the kind of the next token (see Lex::PeekTokenType).
  TokenType PeekTokenType();
  // The next character without consuming it, and a read of it (-1 at the end).
  int32_t PeekCharacter();
  int32_t ReadCharacter();

  // ReadToEndOfGroup: skips characters up to, not including, the brace that closes the current
  // group (escaped braces count like real ones) or to the end; returns the character last peeked.
  int32_t ReadToEndOfGroup();

  // The open groups, innermost last.
  const std::vector<LayerInfo>& Layers() const noexcept { return layers_; }

  bool HighSurrogatePending() const noexcept { return highSurrogatePending_; }
  void SetHighSurrogatePending(bool pending) noexcept { highSurrogatePending_ = pending; }
  const std::optional<int32_t>& PendingHighSurrogate() const noexcept { return pendingHighSurrogate_; }
  void SetPendingHighSurrogate(std::optional<int32_t> value) noexcept { pendingHighSurrogate_ = value; }

  // Close and Dispose release the text (once).
  void Close() noexcept { closed_ = true; }
  void Dispose() noexcept { Close(); }
  bool IsClosed() const noexcept { return closed_; }

 private:
  void ThrowIfClosed() const;

  CharacterReader characters_;
  Lex lex_;
  std::vector<LayerInfo> layers_;
  std::optional<Token> activeToken_;
  std::optional<Token> priorToken_;
  bool highSurrogatePending_ = false;
  std::optional<int32_t> pendingHighSurrogate_;
  bool closed_ = false;
};

}  // namespace RivUroraz::Rtf
