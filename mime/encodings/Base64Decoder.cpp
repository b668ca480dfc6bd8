/*
 * Decodes base64 incrementally. A 256-entry table maps each byte to its 6-bit value, to a padding
 * marker for "=", or to a skip marker. When no partial quartet is held, Decode first runs a fast
 * path over whole unpadded quartets. Otherwise it feeds one character at a time into saved_, bits_
 * and count_. These keep their values across calls until a quartet completes or Reset clears them.
 */
#include "mime/encodings/Base64Decoder.h"

#include <algorithm>
#include <array>

#include "mime/encodings/Base64Alphabet.h"
#include "mime/encodings/CodecSupport.h"

namespace Missive::Encodings {

namespace {

constexpr uint8_t kSkip = 0xFF;
constexpr uint8_t kPad = 64;  // "=", which decodes as 0

constexpr std::array<uint8_t, 256> BuildTable() {
  std::array<uint8_t, 256> table{};
  // Filling with kSkip first means every byte the alphabet and "=" do not claim is dropped by the
  // per-character loop.
  table.fill(kSkip);
  for (uint8_t i = 0; i < 64; ++i) {
    table[static_cast<uint8_t>(Internal::Base64Chars[i])] = i;
  }
  // 64 is outside the 6-bit range, so the fast path's ">= 64" test also stops at "=".
  table['='] = kPad;
  return table;
}

constexpr std::array<uint8_t, 256> kTable = BuildTable();

}  // namespace

int32_t Base64Decoder::EstimateOutputLength(int32_t inputLength) const {
  // Example: 10 bytes give 10 / 4 x 3 + 3 = 9; the extra 3 covers a quartet completed from
  // characters held over from an earlier call.
  return Internal::SaturateEstimate(static_cast<int64_t>(std::max(inputLength, 0)) / 4 * 3 + 3);
}

int32_t Base64Decoder::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), false);
  Internal::OutputCursor out(output, false);
  const uint8_t* in = input.data();
  const uint8_t* const end = in + input.size();

  while (in < end) {
    if (count_ == 0) {
      // Whole quartets without padding: the common case, decoded in one step each.
      while (end - in >= 4) {
        const uint32_t a = kTable[in[0]], b = kTable[in[1]], c = kTable[in[2]], d = kTable[in[3]];
        // Values below 64 fit in 6 bits, so the OR reaches 64 only if one of the four is a skip or
        // "=" byte; that quartet then goes through the per-character path.
        if ((a | b | c | d) >= 64) break;
        // Example: "QUJD" has values 16, 20, 9, 3, so v = 0x414243, written as "ABC".
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out.Need(3);
        out.Put(static_cast<uint8_t>(v >> 16));
        out.Put(static_cast<uint8_t>(v >> 8));
        out.Put(static_cast<uint8_t>(v));
        in += 4;
      }
      if (in == end) break;
    }

    const uint8_t ch = *in++;
    const uint8_t value = kTable[ch];
    // Skipped bytes leave count_ unchanged, so a line break inside a quartet splits nothing.
    if (value == kSkip) continue;
    // The raw characters are kept so "=" can be told apart from "A", which has the same value 0 in
    // bits_.
    saved_ = (saved_ << 8) | ch;
    bits_ = (bits_ << 6) | (value == kPad ? 0u : value);
    if (++count_ < 4) continue;

    // After four characters, saved_ holds them oldest-first from bit 31, so q1 to q3 are the
    // second to fourth. "=" second gives no bytes, third gives one and fourth gives two. A "=" in
    // first place decodes as 0.
    const uint8_t q1 = static_cast<uint8_t>(saved_ >> 16);
    const uint8_t q2 = static_cast<uint8_t>(saved_ >> 8);
    const uint8_t q3 = static_cast<uint8_t>(saved_);
    if (q1 != '=') {
      out.Need(3);
      out.Put(static_cast<uint8_t>(bits_ >> 16));
      if (q2 != '=') {
        out.Put(static_cast<uint8_t>(bits_ >> 8));
        if (q3 != '=') {
          out.Put(static_cast<uint8_t>(bits_));
        }
      }
    }
    // Clearing count_ lets the fast path resume on the next quartet.
    saved_ = 0;
    bits_ = 0;
    count_ = 0;
  }
  return out.Written();
}

void Base64Decoder::Reset() {
  saved_ = 0;
  bits_ = 0;
  count_ = 0;
}

}  // namespace Missive::Encodings
