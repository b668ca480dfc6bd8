/*
 * Builds compressed-RTF bodies for tests. Tokenize matches the input greedily against a window
 * that starts out holding the decompressor's initial dictionary. EncodeTokens packs the tokens in
 * groups of eight behind a control byte, and WithHeader puts the size, magic and CRC fields in
 * front. Compress runs the whole chain, Encode starts from tokens given by hand, and each option
 * that is set overrides the header field it names.
 */
#include "testing/LzfuCompressor.h"

#include <algorithm>
#include <cstring>

#include "msg_reader/rtf/RtfDecompressor.h"

namespace TestSupport {

namespace {

using RivUroraz::Outlook::RtfDecompressor;

constexpr size_t kWindow = RtfDecompressor::WindowSize;
// Masking with kMask stands in for a modulo only because the window size is a power of two; with
// 4096 the mask is 0xFFF.
constexpr size_t kMask = kWindow - 1;
// Lengths from 2 to 17 fit the 4-bit length field once 2 is subtracted, giving 0 to 15.
constexpr size_t kMinMatch = 2;
constexpr size_t kMaxMatch = 17;

void PutU32(Platform::Bytes& out, size_t at, uint32_t value) {
  // Writes the value little-endian into bytes that already exist; out must be sized beforehand.
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Platform::Bytes WithHeader(Platform::Bytes payload, uint32_t magic, int32_t rawSize,
                           const LzfuCompressor::Options& options, bool compressed) {
  Platform::Bytes out(RtfDecompressor::HeaderSize + payload.size());
  std::copy(payload.begin(), payload.end(), out.begin() + RtfDecompressor::HeaderSize);
  // The size field counts everything after its own four bytes: the rest of the header plus the
  // payload.
  const auto compSize = static_cast<int32_t>(out.size() - 4);
  PutU32(out, 0, static_cast<uint32_t>(options.compSize.value_or(compSize)));
  PutU32(out, 4, static_cast<uint32_t>(options.rawSize.value_or(rawSize)));
  PutU32(out, 8, magic);
  // The CRC covers the payload only, never the header. The stored form writes 0 unless a CRC is
  // given.
  PutU32(out, 12, options.crc.value_or(compressed ? LzfuCompressor::Crc32(payload) : 0u));
  return out;
}

Platform::Bytes EncodeTokens(std::span<const LzfuToken> tokens) {
  Platform::Bytes payload;
  payload.reserve(tokens.size() * 2 + tokens.size() / 8 + 1);
  size_t controlAt = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Every eighth token opens a new control byte. A reference sets bit i % 8 and a literal leaves
    // it clear; for example literal, reference gives control byte 0x02.
    if (i % 8 == 0) {
      controlAt = payload.size();
      payload.push_back(0);
    }
    const LzfuToken& token = tokens[i];
    if (!token.reference) {
      payload.push_back(token.literal);
      continue;
    }
    payload[controlAt] = static_cast<uint8_t>(payload[controlAt] | (1u << (i % 8)));
    const unsigned offset = token.offset & kMask;
    const unsigned length = std::clamp<unsigned>(token.length, kMinMatch, kMaxMatch) - kMinMatch;
    // A reference takes two bytes: the high 8 bits of the offset, then the low 4 offset bits with
    // the 4 length bits. Example: offset 0x123 with length 5 gives 0x12 and 0x33.
    payload.push_back(static_cast<uint8_t>(offset >> 4));
    payload.push_back(static_cast<uint8_t>(((offset & 0x0F) << 4) | length));
  }
  return payload;
}

}  // namespace

uint32_t LzfuCompressor::Crc32(std::span<const uint8_t> bytes) {
  // Computed bit by bit without a table, starting from 0 and with no final inversion.
  uint32_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? ((crc >> 1) ^ 0xEDB88320u) : (crc >> 1);
  }
  return crc;
}

std::vector<LzfuToken> LzfuCompressor::Tokenize(std::span<const uint8_t> rtf) {
  // The window and the text in one buffer, so that a match may run on into the bytes it makes.
  const std::string_view initial = RtfDecompressor::InitialDictionary;
  std::vector<uint8_t> buffer(initial.size() + rtf.size());
  std::memcpy(buffer.data(), initial.data(), initial.size());
  if (!rtf.empty()) std::memcpy(buffer.data() + initial.size(), rtf.data(), rtf.size());
  const size_t end = buffer.size();

  // Hash chains over the first two bytes of each position; prev is indexed modulo the window.
  std::vector<int64_t> head(65536, -1);
  std::vector<int64_t> prev(kWindow, -1);
  auto keyAt = [&](size_t p) { return (static_cast<size_t>(buffer[p]) << 8) | buffer[p + 1]; };
  auto insert = [&](size_t p) {
    // The last byte has no successor to form a key with, so it is never inserted.
    if (p + 1 >= end) return;
    const size_t key = keyAt(p);
    prev[p & kMask] = head[key];
    head[key] = static_cast<int64_t>(p);
  };
  // Seeding the chains with the dictionary positions lets the first input bytes match dictionary
  // text.
  for (size_t p = 0; p < initial.size(); ++p) insert(p);

  std::vector<LzfuToken> tokens;
  tokens.reserve(rtf.size() / 2 + 1);
  size_t p = initial.size();
  while (p < end) {
    size_t bestLength = 0;
    size_t bestSource = 0;
    // room caps a match at 17 bytes and at the bytes left, so a single trailing byte always
    // becomes a literal.
    const size_t room = std::min(kMaxMatch, end - p);
    if (room >= kMinMatch) {
      // Sources lie in the last 4095 positions: the slot being written is never read.
      const int64_t limit = static_cast<int64_t>(p) - static_cast<int64_t>(kWindow - 1);
      // Because the chain runs newest first, the first candidate below limit ends the walk.
      for (int64_t candidate = head[keyAt(p)]; candidate >= 0 && candidate >= limit;
           candidate = prev[static_cast<size_t>(candidate) & kMask]) {
        const auto s = static_cast<size_t>(candidate);
        size_t length = 0;
        while (length < room && buffer[s + length] == buffer[p + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestSource = s;
          // Only a strictly longer match replaces the best one, so among equal lengths the newest
          // source is kept.
          if (length == room) break;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      // The offset written is the source's position in the window, not its distance back from p.
      tokens.push_back(LzfuToken::Reference(static_cast<uint16_t>(bestSource & kMask), static_cast<uint8_t>(bestLength)));
      // Every consumed position is inserted so that later matches can reach it.
      for (size_t k = 0; k < bestLength; ++k) insert(p + k);
      p += bestLength;
    } else {
      tokens.push_back(LzfuToken::Literal(buffer[p]));
      insert(p);
      ++p;
    }
  }
  return tokens;
}

Platform::Bytes LzfuCompressor::Compress(std::span<const uint8_t> rtf, const Options& options) {
  const auto rawSize = static_cast<int32_t>(rtf.size());
  if (options.stored) {
    return WithHeader(Platform::Bytes(rtf.begin(), rtf.end()), RtfDecompressor::UncompressedMagic, rawSize, options,
                      false);
  }
  std::vector<LzfuToken> tokens = Tokenize(rtf);
  if (options.endMarker) {
    const size_t writePosition = RtfDecompressor::InitialDictionary.size() + rtf.size();
    // The end marker is a reference to the current write position with length 2: the dictionary
    // length plus the input length, masked to the window.
    tokens.push_back(LzfuToken::Reference(static_cast<uint16_t>(writePosition & kMask), 2));
  }
  return WithHeader(EncodeTokens(tokens), RtfDecompressor::CompressedMagic, rawSize, options, true);
}

Platform::Bytes LzfuCompressor::Compress(std::string_view rtf, const Options& options) {
  // The string's bytes are read as unsigned bytes without copying.
  return Compress(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()), options);
}

Platform::Bytes LzfuCompressor::Encode(std::span<const LzfuToken> tokens, int32_t rawSize, const Options& options) {
  // The tokens are written exactly as given. options.stored is not consulted, and no end marker is
  // added.
  return WithHeader(EncodeTokens(tokens), RtfDecompressor::CompressedMagic, rawSize, options, true);
}

}  // namespace TestSupport
