// File: testing/LzfuCompressor.h
//
// LzfuCompressor: writes compressed-RTF bodies for tests, benchmarks and fuzz seeds. Compress is a
// greedy compressor over the 4096-byte window that starts out holding the initial dictionary text
// (shared with RtfDecompressor): at each position it takes the longest match of 2 to 17 bytes that
// lies wholly in the window or runs on into the bytes it produces (an overlapping reference), and
// a literal otherwise; it ends with the end-of-stream reference (the write position, length 2) and
// writes a correct header. Its CRC is computed bit by bit, independently of the reader's table.
//
// Knobs: LzfuOptions::stored writes the "MELA" form; crc, compSize and rawSize replace the header's
// true values (a RawSize larger than the tokens deliver, a wrong CRC or CompSize). Encode writes a
// token list given by hand, so a test can place any literal or reference.
//
// Example:
//   Platform::Bytes body = LzfuCompressor::Compress(rtfBytes);
//   Platform::Bytes bad = LzfuCompressor::Compress(rtfBytes, LzfuOptions().RawSize(0x7FFFFFFF));
//   Platform::Bytes hand = LzfuCompressor::Encode({LzfuToken::Reference(207, 2)}, 2);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

namespace TestSupport {

// One token: a literal byte, or a reference to a 12-bit window offset with a length of 2 to 17.
struct LzfuToken {
  bool reference = false;
  uint8_t literal = 0;
  uint16_t offset = 0;
  uint8_t length = 0;

  static LzfuToken Literal(uint8_t byte) { return {false, byte, 0, 0}; }
  // offset is cut to 12 bits and length to 2..17 when written.
  static LzfuToken Reference(uint16_t offset, uint8_t length) { return {true, 0, offset, length}; }
  friend bool operator==(const LzfuToken&, const LzfuToken&) = default;
};

// What Compress and Encode write besides the tokens. Setters chain:
//   LzfuOptions().Stored(), LzfuOptions().RawSize(100).EndMarker(false)
struct LzfuOptions {
  bool stored = false;              // "MELA": the bytes follow the header as they are
  std::optional<uint32_t> crc;      // written instead of the payload's CRC
  std::optional<int32_t> compSize;  // written instead of the input length - 4
  std::optional<int32_t> rawSize;   // written instead of the text's length
  bool endMarker = true;            // compressed form: close with the end-of-stream reference

  LzfuOptions& Stored(bool value = true) { stored = value; return *this; }
  LzfuOptions& Crc(uint32_t value) { crc = value; return *this; }
  LzfuOptions& CompSize(int32_t value) { compSize = value; return *this; }
  LzfuOptions& RawSize(int32_t value) { rawSize = value; return *this; }
  LzfuOptions& EndMarker(bool value) { endMarker = value; return *this; }
};

class LzfuCompressor {
 public:
  using Options = LzfuOptions;

  // Compress: the whole compressed (or stored) body of `rtf`.
  static Platform::Bytes Compress(std::span<const uint8_t> rtf, const Options& options);
  static Platform::Bytes Compress(std::span<const uint8_t> rtf) { return Compress(rtf, Options{}); }
  static Platform::Bytes Compress(std::string_view rtf, const Options& options = {});

  // Tokenize: the greedy token list Compress writes for `rtf` (without the end marker).
  static std::vector<LzfuToken> Tokenize(std::span<const uint8_t> rtf);

  // Encode: a compressed body of the given tokens with RawSize `rawSize` (options.stored is ignored;
  // options.endMarker adds nothing here: write the marker as a token when wanted).
  static Platform::Bytes Encode(std::span<const LzfuToken> tokens, int32_t rawSize, const Options& options = {});
  static Platform::Bytes Encode(std::initializer_list<LzfuToken> tokens, int32_t rawSize,
                                const Options& options = {}) {
    return Encode(std::span<const LzfuToken>(tokens.begin(), tokens.size()), rawSize, options);
  }

  // Crc32: the compressed-RTF CRC (reflected 0xEDB88320, start 0, no final inversion), bit by bit.
  static uint32_t Crc32(std::span<const uint8_t> bytes);
};

}  // namespace TestSupport
