// File: msg_reader/rtf/RtfDecompressor.h
//
// RtfDecompressor: turns the compressed RTF body of a message (property 1009) into the RTF bytes.
// The input is a 16-byte header of four little-endian 32-bit fields (CompSize, RawSize, CompType,
// CRC) and a payload. CompType "LZFu" is compressed: runs of one control byte and up to eight
// tokens, a literal byte or a 2-byte reference into a 4096-byte window that starts out holding
// InitialDictionary. CompType "MELA" is stored: RawSize bytes follow the header as they are.
//
// Every failure raises and returns nothing (no partial output):
//   - Platform::Exception "Invalid compressed-RTF header" (fewer than 16 bytes),
//     "Unknown compression type (magic number <CompType as signed decimal>)",
//     "compressed-RTF data size mismatch" (CompSize is not the input length - 4),
//     "compressed-RTF CRC32 failed", and for stored data whose RawSize is negative or larger than
//     the bytes after the header, "uncompressed-RTF data size mismatch";
//   - Platform::IndexOutOfRangeException for compressed data whose tokens run past the input,
//     refer to a window position not yet written, or would write past RawSize, and for a RawSize
//     that is negative or larger than the payload could ever expand to (8 bytes per payload byte);
//     the output is never allocated from such a RawSize.
// Calls share no state and may run on several threads at once.
//
// Example:
//   Platform::Bytes rtf = RtfDecompressor::DecompressRtf(compressedBody);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Bytes.h"

namespace RivUroraz::Outlook {

class RtfDecompressor {
 public:
  static constexpr uint32_t CompressedMagic = 0x75465A4C;    // "LZFu" in file order
  static constexpr uint32_t UncompressedMagic = 0x414C454D;  // "MELA" in file order
  static constexpr size_t HeaderSize = 16;
  static constexpr size_t WindowSize = 4096;

  // The text the window holds before the first output byte (207 single-byte characters).
  static constexpr std::string_view InitialDictionary =
      "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
      "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n"
      "\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
  static_assert(InitialDictionary.size() == 207);

  // The CRC-32 table of the reflected polynomial 0xEDB88320.
  static constexpr std::array<uint32_t, 256> Crc32Table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      table[i] = c;
    }
    return table;
  }();

  // DecompressRtf: exactly RawSize bytes of RTF. Failures as described at the top of this file.
  static Platform::Bytes DecompressRtf(std::span<const uint8_t> data);

  // CalculateCrc32: the CRC of `length` bytes from `start` (start value 0, no final inversion); 0
  // when length is 0 or negative. A negative start or a range past the data raises
  // ArgumentOutOfRangeException ("start", "length").
  static uint32_t CalculateCrc32(std::span<const uint8_t> data, int start, int length);

  // GetU32: the little-endian 32-bit value at offset; IndexOutOfRangeException when the four bytes
  // are not all inside the data.
  static uint32_t GetU32(std::span<const uint8_t> data, int offset);
};

}  // namespace RivUroraz::Outlook
