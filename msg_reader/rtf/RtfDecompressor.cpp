#include "msg_reader/rtf/RtfDecompressor.h"

#include <cstring>
#include <exception>
#include <string>

#include "msg_reader/support/LittleEndian.h"
#include "platform/Exception.h"

namespace RivUroraz::Outlook {

namespace {

// A run of one control byte and eight references is the largest input step: 17 bytes in, at most
// 8 * 17 bytes out.
constexpr size_t kLongestRunIn = 17;
constexpr size_t kLongestRunOut = 8 * 17;
constexpr uint64_t kMostOutputPerPayloadByte = 8;

[[noreturn]] void OutOfRange() { throw Platform::IndexOutOfRangeException(); }

uint32_t Crc32(const uint8_t* bytes, size_t count) noexcept {
  uint32_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = RtfDecompressor::Crc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// The window position a reference names: the output position below w whose remainder modulo 4096
// is the offset. Fails when that position lies before the buffer.
inline size_t ReferenceSource(size_t offset, size_t w) {
  size_t s = offset + (w & ~(RtfDecompressor::WindowSize - 1));
  if (s >= w) {
    if (s < RtfDecompressor::WindowSize) OutOfRange();
    s -= RtfDecompressor::WindowSize;
  }
  return s;
}

// Copies one reference of `length` bytes from s to w. A source that overlaps the bytes being
// written repeats them, so that case goes byte by byte.
inline void CopyReference(uint8_t* out, size_t s, size_t w, size_t length) noexcept {
  if (s + length <= w) {
    std::memcpy(out + w, out + s, length);
  } else {
    for (size_t k = 0; k < length; ++k) out[w + k] = out[s + k];
  }
}

}  // namespace

uint32_t RtfDecompressor::GetU32(std::span<const uint8_t> data, int offset) {
  if (offset < 0 || data.size() < 4 || static_cast<size_t>(offset) > data.size() - 4) OutOfRange();
  return Helpers::LoadLittleEndian<uint32_t>(data.data() + offset);
}

uint32_t RtfDecompressor::CalculateCrc32(std::span<const uint8_t> data, int start, int length) {
  if (length <= 0) return 0;
  if (start < 0 || static_cast<size_t>(start) > data.size()) throw Platform::ArgumentOutOfRangeException("start");
  if (static_cast<size_t>(length) > data.size() - static_cast<size_t>(start)) {
    throw Platform::ArgumentOutOfRangeException("length");
  }
  return Crc32(data.data() + start, static_cast<size_t>(length));
}

Platform::Bytes RtfDecompressor::DecompressRtf(std::span<const uint8_t> data) {
  if (data.size() < HeaderSize) throw Platform::Exception("Invalid compressed-RTF header");
  const auto compSize = static_cast<int32_t>(GetU32(data, 0));
  const auto rawSize = static_cast<int32_t>(GetU32(data, 4));
  const uint32_t compType = GetU32(data, 8);
  const uint32_t crc = GetU32(data, 12);
  const size_t payloadSize = data.size() - HeaderSize;

  if (compType == UncompressedMagic) {
    // Stored data that is shorter than it claims is an error, whatever CompSize says.
    if (rawSize < 0 || static_cast<size_t>(rawSize) > payloadSize) {
      throw Platform::Exception("uncompressed-RTF data size mismatch",
                                std::make_exception_ptr(Platform::IndexOutOfRangeException()));
    }
    return Platform::Bytes(data.begin() + HeaderSize, data.begin() + HeaderSize + rawSize);
  }
  if (compType != CompressedMagic) {
    throw Platform::Exception("Unknown compression type (magic number " +
                              std::to_string(static_cast<int32_t>(compType)) + ")");
  }
  if (static_cast<int64_t>(data.size()) - 4 != compSize) throw Platform::Exception("compressed-RTF data size mismatch");
  if (Crc32(data.data() + HeaderSize, payloadSize) != crc) throw Platform::Exception("compressed-RTF CRC32 failed");
  // The output is sized from RawSize only once the payload could produce that many bytes.
  if (rawSize < 0 || static_cast<uint64_t>(rawSize) > kMostOutputPerPayloadByte * payloadSize) OutOfRange();

  const size_t initialSize = InitialDictionary.size();
  Platform::Bytes buffer(initialSize + static_cast<size_t>(rawSize));
  std::memcpy(buffer.data(), InitialDictionary.data(), initialSize);

  const uint8_t* in = data.data();
  const size_t inEnd = data.size();
  size_t r = HeaderSize;
  uint8_t* out = buffer.data();
  const size_t outEnd = buffer.size();
  size_t w = initialSize;

  while (w < outEnd) {
    if (inEnd - r >= kLongestRunIn && outEnd - w >= kLongestRunOut) {
      // A whole run fits both ways: only the window needs checking.
      unsigned control = in[r++];
      for (int token = 0; token < 8; ++token, control >>= 1) {
        if ((control & 1) == 0) {
          out[w++] = in[r++];
          continue;
        }
        const unsigned first = in[r];
        const unsigned second = in[r + 1];
        r += 2;
        const size_t length = (second & 0x0F) + 2;
        const size_t s = ReferenceSource((first << 4) | (second >> 4), w);
        CopyReference(out, s, w, length);
        w += length;
      }
      continue;
    }
    // Near either end: every read and write is checked.
    if (r >= inEnd) OutOfRange();
    unsigned control = in[r++];
    for (int token = 0; token < 8 && w < outEnd; ++token, control >>= 1) {
      if ((control & 1) == 0) {
        if (r >= inEnd) OutOfRange();
        out[w++] = in[r++];
        continue;
      }
      if (inEnd - r < 2) OutOfRange();
      const unsigned first = in[r];
      const unsigned second = in[r + 1];
      r += 2;
      const size_t length = (second & 0x0F) + 2;
      const size_t s = ReferenceSource((first << 4) | (second >> 4), w);
      if (length > outEnd - w) OutOfRange();
      CopyReference(out, s, w, length);
      w += length;
    }
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(initialSize));
  return buffer;
}

}  // namespace RivUroraz::Outlook
