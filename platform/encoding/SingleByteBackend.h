// File: platform/encoding/SingleByteBackend.h
//
// Table-driven single-byte code pages. A SingleByteTable holds, per byte, the text it decodes to
// (or nothing: the byte is invalid) and, per code point, the byte it encodes to. Tables are built
// once per process from ICU's single-byte converters, from glibc iconv, from the generated Mac
// tables, or directly (ASCII, Latin-1). Each invalid byte is one invalid sequence. Internal to
// platform/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/encoding/EncodingBackend.h"

namespace Platform::EncodingInternal {

struct MacCodePageTable;

struct SingleByteTable {
  struct Entry {
    uint16_t offset = 0;      // into text
    uint8_t length = 0;       // UTF-8 bytes; 0: the byte is invalid
    uint8_t utf16Length = 0;
  };
  std::array<Entry, 256> decode{};
  std::string text;
  std::array<int16_t, 256> encodeLow{};  // code points below 256: byte, or -1
  std::unordered_map<char32_t, uint8_t> encodeHigh;

  // Sets the decoding of byte b (several code points for decode-only entries).
  void SetDecode(uint8_t b, const std::u32string& codePoints);
  void SetEncode(char32_t c, uint8_t b);
  int Encode(char32_t c) const;  // -1 when unmapped
};

std::shared_ptr<const Backend> MakeSingleByteBackend(SingleByteTable table);

SingleByteTable AsciiTable();
SingleByteTable Latin1Table();
// Empty when ICU has no converter of that name or it is not a single-byte one.
std::optional<SingleByteTable> SingleByteTableFromIcu(const char* converterName);
// Empty when glibc iconv does not know the name.
std::optional<SingleByteTable> SingleByteTableFromIconv(const char* iconvName);
SingleByteTable SingleByteTableFromMac(const MacCodePageTable& table);

}  // namespace Platform::EncodingInternal
