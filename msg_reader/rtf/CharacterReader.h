// File: msg_reader/rtf/CharacterReader.h
//
// CharacterReader: the RTF lexer's view of its text, one code point at a time: Peek gives the next
// character without consuming it, Read consumes it, both -1 at the end. The text is UTF-8; an
// ill-formed sequence reads as U+FFFD (each maximal subpart once, as Platform::ToUtf16 reads it).
// The reader borrows the text, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace RivUroraz::Rtf {

class CharacterReader {
 public:
  explicit CharacterReader(std::string_view text) noexcept : text_(text) {}

  int32_t Peek() const noexcept {
    if (position_ >= text_.size()) return -1;
    const auto byte = static_cast<unsigned char>(text_[position_]);
    if (byte < 0x80) return byte;
    return static_cast<int32_t>(Platform::DecodeUtf8At(text_, position_).value);
  }

  int32_t Read() noexcept {
    if (position_ >= text_.size()) return -1;
    const auto byte = static_cast<unsigned char>(text_[position_]);
    if (byte < 0x80) {
      ++position_;
      return byte;
    }
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text_, position_);
    position_ += c.length;
    return static_cast<int32_t>(c.value);
  }

  // AppendTextRun: appends characters to `out` until a backslash, a brace or the end is next,
  // leaving NUL, tab, line feed and carriage return out (the rest of a text run).
  void AppendTextRun(std::string& out) {
    const size_t size = text_.size();
    while (position_ < size) {
      const auto byte = static_cast<unsigned char>(text_[position_]);
      if (byte < 0x80) {
        if (byte == '\\' || byte == '{' || byte == '}') return;
        if (byte != 0 && byte != '\t' && byte != '\n' && byte != '\r') out.push_back(static_cast<char>(byte));
        ++position_;
        continue;
      }
      const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text_, position_);
      if (c.valid) {
        out.append(text_.substr(position_, c.length));
      } else {
        Platform::AppendUtf8(out, Platform::ReplacementCharacter);
      }
      position_ += c.length;
    }
  }

  // The byte offset of the next character.
  size_t Position() const noexcept { return position_; }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace RivUroraz::Rtf
