// SimpleStringReader: a character reader over a fixed text for hand-written parsers.
//
// The position is a byte offset into the UTF-8 text; Peek and Read give one code point (an
// ill-formed sequence reads as U+FFFD, one per maximal ill-formed subpart) or -1 at the end.
// Callers may read and set the position (0 to the text's length).
//
// Example:
//   SimpleStringReader reader("${level}");
//   reader.Read();                                          // '$'
//   reader.ReadUntilMatch([](int32_t c) { return c == '}'; });  // "{level"
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Inkwell::Internal {

class SimpleStringReader {
 public:
  explicit SimpleStringReader(std::string text) noexcept : text_(std::move(text)) {}

  const std::string& Text() const noexcept { return text_; }
  int32_t Position() const noexcept { return position_; }
  // SetPosition: ArgumentOutOfRangeException ("value") outside 0..the text's length.
  void SetPosition(int32_t value);

  // Peek: the code point at the position, -1 at the end.
  int32_t Peek() const noexcept;
  // Read: the same, then moves past it (never past the end).
  int32_t Read() noexcept;
  // ReadUntilMatch: moves on until predicate accepts the next code point or the text ends; returns
  // the text passed over (possibly empty). The accepted code point is not consumed.
  std::string ReadUntilMatch(const std::function<bool(int32_t)>& predicate);

 private:
  std::string text_;
  int32_t position_ = 0;
};

}  // namespace Inkwell::Internal
