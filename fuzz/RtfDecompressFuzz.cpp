// The compressed-RTF decoder on arbitrary bytes, once as they are and once with CompSize and CRC
// rewritten to match (so that mutated payloads reach the decoding loop instead of stopping at the
// CRC). A result must have exactly the RawSize of the header, and a compressed one at most eight
// bytes per payload byte; the decoder's own failures (the general exception with its tabled texts,
// IndexOutOfRangeException) are fine; anything else aborts, as do sanitizer reports and hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "msg_reader/rtf/RtfDecompressor.h"
#include "platform/Exception.h"

namespace {

using RivUroraz::Outlook::RtfDecompressor;

void Decode(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  try {
    const Platform::Bytes rtf = RtfDecompressor::DecompressRtf(bytes);
    if (size < RtfDecompressor::HeaderSize) std::abort();
    const auto rawSize = static_cast<int32_t>(RtfDecompressor::GetU32(bytes, 4));
    if (rawSize < 0 || rtf.size() != static_cast<size_t>(rawSize)) std::abort();
    if (RtfDecompressor::GetU32(bytes, 8) == RtfDecompressor::CompressedMagic &&
        rtf.size() > 8 * (size - RtfDecompressor::HeaderSize)) {
      std::abort();
    }
  } catch (const Platform::IndexOutOfRangeException&) {
  } catch (const Platform::Exception& e) {
    if (e.TypeName() != "System.Exception") std::abort();
  }
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Decode(bytes);
  if (size >= RtfDecompressor::HeaderSize && RtfDecompressor::GetU32(bytes, 8) == RtfDecompressor::CompressedMagic) {
    std::vector<uint8_t> fixed(bytes.begin(), bytes.end());
    PutU32(fixed, 0, static_cast<uint32_t>(size - 4));
    PutU32(fixed, 12, RtfDecompressor::CalculateCrc32(fixed, 16, static_cast<int>(size - 16)));
    Decode(fixed);
  }
  return 0;
}
