/*
 * Runs reads over decoded code points. The base TextReader builds ReadLine and ReadToEnd from Read
 * and Peek, one code point at a time, and re-encodes each with AppendUtf8. StringReader overrides
 * all four to work directly on its stored bytes at a byte position. It decodes with DecodeUtf8At,
 * cuts lines with find_first_of and copies through ToValidUtf8, so damaged input comes out as
 * U+FFFD either way. Dispose sets a flag that every read checks first, and frees the string.
 */
#include "platform/TextReader.h"

#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Platform {

void TextReader::ThrowClosed() { throw ObjectDisposedException("", Wordings::ReaderClosed); }

std::optional<std::string> TextReader::ReadLine() {
  int32_t c = Read();
  // An immediate -1 means nothing is left. So "a\n" yields "a" and then nullopt, not a trailing
  // empty line.
  if (c < 0) return std::nullopt;
  std::string line;
  while (c >= 0) {
    if (c == '\n') break;
    if (c == '\r') {
      // For "\r\n" the LF is taken here, so the next call does not see an empty line. A lone CR
      // leaves the following character unread.
      if (Peek() == '\n') Read();
      break;
    }
    AppendUtf8(line, static_cast<char32_t>(c));
    c = Read();
  }
  return line;
}

std::string TextReader::ReadToEnd() {
  std::string text;
  for (int32_t c = Read(); c >= 0; c = Read()) AppendUtf8(text, static_cast<char32_t>(c));
  return text;
}

// ---- StringReader ------------------------------------------------------------------------------

StringReader::StringReader(std::string text) : text_(std::move(text)) {}

void StringReader::CheckOpen() const {
  if (disposed_) ThrowClosed();
}

int32_t StringReader::Peek() {
  CheckOpen();
  // Peek decodes without moving position_, so repeated calls return the same value.
  if (position_ >= text_.size()) return -1;
  return static_cast<int32_t>(DecodeUtf8At(text_, position_).value);
}

int32_t StringReader::Read() {
  CheckOpen();
  if (position_ >= text_.size()) return -1;
  const Utf8CodePoint c = DecodeUtf8At(text_, position_);
  // position_ advances by the decoded length, so it stays on character boundaries. For example,
  // "\xE2\x82" "A" reads U+FFFD with length 2, then 'A'.
  position_ += c.length;
  return static_cast<int32_t>(c.value);
}

std::optional<std::string> StringReader::ReadLine() {
  CheckOpen();
  if (position_ >= text_.size()) return std::nullopt;
  // A byte search works because CR and LF never occur inside a sequence DecodeUtf8At accepts, so
  // lines split exactly where Read would see them.
  const size_t end = text_.find_first_of("\r\n", position_);
  std::string_view rest(text_);
  if (end == std::string::npos) {
    std::string line = ToValidUtf8(rest.substr(position_));
    position_ = text_.size();
    return line;
  }
  std::string line = ToValidUtf8(rest.substr(position_, end - position_));
  position_ = end + 1;
  // For "a\r\nb": end is 1, position_ becomes 2, text_[2] is LF, so position_ ends at 3.
  if (text_[end] == '\r' && position_ < text_.size() && text_[position_] == '\n') ++position_;
  return line;
}

std::string StringReader::ReadToEnd() {
  CheckOpen();
  std::string rest = ToValidUtf8(std::string_view(text_).substr(position_));
  position_ = text_.size();
  return rest;
}

void StringReader::Dispose() {
  disposed_ = true;
  text_.clear();
  // clear alone keeps the capacity; shrink_to_fit asks to release it. Calling Dispose again
  // repeats harmless steps.
  text_.shrink_to_fit();
  position_ = 0;
}

}  // namespace Platform
