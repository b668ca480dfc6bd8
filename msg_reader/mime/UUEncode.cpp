/*
 * Decodes uuencoded bytes line by line. Each line's first character gives its byte count, each
 * group of four characters yields up to three bytes, and the rest of the line is skipped. Any
 * damage makes TryDecode return nothing, which Decode turns into an empty result.
 */
#include "msg_reader/mime/UUEncode.h"

#include <optional>

namespace RivUroraz::Mime::Decode {

namespace {

// Characters 32 to 95 are 0 to 63; everything else (the grave accent too) is 0.
uint8_t Sextet(uint8_t c) { return c >= 32 && c <= 95 ? static_cast<uint8_t>(c - 32) : 0; }

bool IsLineBreak(uint8_t c) { return c == '\r' || c == '\n'; }

std::optional<Platform::Bytes> TryDecode(Platform::ByteSpan input) {
  Platform::Bytes out;
  size_t pos = 0;
  auto take = [&](uint8_t& value) {
    if (pos >= input.size() || input[pos] > 127) return false;
    value = Sextet(input[pos++]);
    return true;
  };
  while (pos < input.size()) {
    while (pos < input.size() && IsLineBreak(input[pos])) ++pos;
    if (pos >= input.size()) break;
    // A "begin" or "end" line starts with a lowercase letter, which lies outside 32-95. Its count
    // is therefore 0 and the whole line is skipped.
    uint8_t count = 0;
    if (!take(count)) return std::nullopt;
    int due = count;
    while (due > 0) {
      uint8_t a = 0, b = 0, c = 0, d = 0;
      if (!take(a) || !take(b)) return std::nullopt;
      out.push_back(static_cast<uint8_t>((a << 2) | (b >> 4)));
      // A final group needs two characters for one byte and three for two bytes. So a count left
      // at 2 reads c but never d.
      if (due >= 2) {
        if (!take(c)) return std::nullopt;
        out.push_back(static_cast<uint8_t>((b << 4) | (c >> 2)));
      }
      if (due >= 3) {
        if (!take(d)) return std::nullopt;
        out.push_back(static_cast<uint8_t>((c << 6) | d));
      }
      due -= 3;
    }
    while (pos < input.size() && !IsLineBreak(input[pos])) ++pos;
  }
  return out;
}

}  // namespace

Platform::Bytes UUEncode::Decode(Platform::ByteSpan input) {
  if (input.empty()) return {};
  std::optional<Platform::Bytes> decoded = TryDecode(input);
  return decoded ? std::move(*decoded) : Platform::Bytes();
}

}  // namespace RivUroraz::Mime::Decode
