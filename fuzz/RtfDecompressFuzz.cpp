// The compressed-RTF decoder on arbitrary bytes. A result must have exactly the RawSize of the
// header, and a compressed one at most eight bytes per payload byte; the decoder's own failures
// (the general exception with its tabled texts, IndexOutOfRangeException) are fine; anything else
// aborts, as do sanitizer reports and hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "msg_reader/rtf/RtfDecompressor.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using RivUroraz::Outlook::RtfDecompressor;
  const std::span<const uint8_t> bytes(data, size);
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
  return 0;
}
