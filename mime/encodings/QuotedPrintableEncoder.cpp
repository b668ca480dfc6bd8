/*
 * Encodes quoted-printable while holding one byte back, so the byte that follows decides whether
 * it ends a line. A blank before CR or LF is escaped, the CR of CR LF is dropped, and a soft break
 * follows the write that brings the column near the limit. EncodeInto keeps the column and the
 * held byte in members between Encode calls. Flush writes the last held byte, escaping a blank,
 * adds a soft break and resets. EstimateOutputLength gives the bound that Encode and Flush demand
 * before writing.
 */
#include "mime/encodings/QuotedPrintableEncoder.h"

#include <algorithm>

#include "mime/encodings/CodecSupport.h"
#include "mime/utils/ByteExtensions.h"
#include "platform/Exception.h"

namespace Missive::Encodings {

namespace {

namespace ByteExt = Missive::Utils::ByteExtensions;

constexpr uint8_t CR = '\r';
constexpr uint8_t LF = '\n';
// The most one input byte can produce: an escape and a soft break.
constexpr size_t kMaxPerByte = 5;

// Writes one byte: literal when quoted-printable safe (and, with escapeBlank, not a space or tab),
// else "=" and two hex digits. Returns the columns written.
int32_t WriteOctet(uint8_t*& o, uint8_t p, bool escapeBlank) noexcept {
  if (ByteExt::IsQpSafe(p) && !(escapeBlank && ByteExt::IsBlank(p))) {
    *o++ = p;
    return 1;
  }
  o[0] = '=';
  // The high nibble comes first: 0xE9 gives "=E9".
  o[1] = static_cast<uint8_t>(ByteExt::HexDigits[p >> 4]);
  o[2] = static_cast<uint8_t>(ByteExt::HexDigits[p & 0x0F]);
  o += 3;
  return 3;
}

}  // namespace

QuotedPrintableEncoder::QuotedPrintableEncoder(int32_t maxLineLength) {
  if (maxLineLength < 60 || maxLineLength > 998) {
    throw Platform::ArgumentOutOfRangeException("maxLineLength");
  }
  maxLineLength_ = std::min(maxLineLength, 76);
}

int32_t QuotedPrintableEncoder::EstimateOutputLength(int32_t inputLength) const {
  const int64_t length = maxLineLength_;
  const int64_t third = length / 3;
  const int64_t m = static_cast<int64_t>(std::max(inputLength, 0)) + (pending_ >= 0 ? 1 : 0);
  // For L = 76 (t = 25) and m = 100: 100 / 25 x 77 + 0 + 2 = 310.
  const int64_t formula = m / third * (length + 1) + (m % third) * 3 + 2;
  // Writes between two soft breaks: each adds at most 3 columns and a break needs length - 1.
  const int64_t writesPerBreak = (length + 1) / 3;
  // From column 0 a break comes after every writesPerBreak writes; from a later column the first
  // may come after a single write, so the count rounds up. For m = 100 from column 0 there are 4
  // breaks, and 300 + 8 + 2 = 310.
  const int64_t breaks = column_ == 0 ? m / writesPerBreak : (m == 0 ? 0 : 1 + (m - 1) / writesPerBreak);
  return Internal::SaturateEstimate(std::max(formula, 3 * m + 2 * breaks + 2));
}

void QuotedPrintableEncoder::EncodeInto(std::span<const uint8_t> input, uint8_t* out, size_t capacity,
                                        size_t& written) {
  uint8_t* o = out + written;
  uint8_t* const end = out + capacity;
  // The members are updated from these locals at the end and before the too-small throw.
  int32_t column = column_;
  int32_t pending = pending_;
  const int32_t limit = maxLineLength_;

  auto writePending = [&](bool escapeBlank) { column += WriteOctet(o, static_cast<uint8_t>(pending), escapeBlank); };
  auto softBreakIfFull = [&] {
    // With limit 76 a break comes once 75 columns are written, which leaves room for the "=": 100
    // "a" gives 75 and "=" LF.
    if (column + 1 >= limit) {
      *o++ = '=';
      *o++ = LF;
      column = 0;
    }
  };

  for (const uint8_t c : input) {
    // Checked before each input byte, so no single byte can overrun the buffer.
    if (static_cast<size_t>(end - o) < kMaxPerByte) {
      column_ = column;
      pending_ = pending;
      throw Platform::ArgumentException(Internal::EncodeOutputTooSmall, "output");
    }
    // No held byte: at the start, or right after an LF. An LF here is written at once as an empty
    // line; any other byte is only held.
    if (pending < 0) {
      if (c == LF) {
        *o++ = LF;
        column = 0;
      } else {
        pending = c;
      }
      continue;
    }
    if (c == CR) {
      // Two CRs in a row mean the first was bare. It is escaped as "=0D" and then tested for a
      // soft break.
      const bool bareCr = pending == CR;
      writePending(true);
      // A run of bare CRs would otherwise make one unbounded line of "=0D".
      if (bareCr) softBreakIfFull();
      pending = CR;
    } else if (c == LF) {
      // The CR of CR LF is dropped. Any other held byte is written with blanks escaped: "a\t\n"
      // gives "a=09\n". No soft break is inserted before the LF.
      if (pending != CR) writePending(true);
      *o++ = LF;
      column = 0;
      pending = -1;
    } else {
      // An ordinary next byte means the held one is mid-line, so a blank stays literal.
      writePending(false);
      softBreakIfFull();
      pending = c;
    }
  }
  column_ = column;
  pending_ = pending;
  written = static_cast<size_t>(o - out);
}

int32_t QuotedPrintableEncoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  size_t written = 0;
  EncodeInto(input, output.data(), output.size(), written);
  return static_cast<int32_t>(written);
}

int32_t QuotedPrintableEncoder::Flush(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  size_t written = 0;
  EncodeInto(input, output.data(), output.size(), written);
  if (pending_ >= 0) {
    // EncodeInto only checks room before each input byte, so the final write checks its own room.
    if (output.size() - written < kMaxPerByte) {
      throw Platform::ArgumentException(Internal::EncodeOutputTooSmall, "output");
    }
    uint8_t* o = output.data() + written;
    // The held byte ends the body, so a blank is escaped: "a " gives "a=20" then "=" LF.
    WriteOctet(o, static_cast<uint8_t>(pending_), true);
    *o++ = '=';
    *o++ = LF;
    written = static_cast<size_t>(o - output.data());
  }
  // State is cleared so the next body starts at column 0 with nothing held.
  column_ = 0;
  pending_ = -1;
  return static_cast<int32_t>(written);
}

}  // namespace Missive::Encodings
