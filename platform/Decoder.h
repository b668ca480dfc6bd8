// File: platform/Decoder.h
//
// A stateful decoder from Encoding::GetDecoder: bytes that arrive in pieces decode as if they
// came at once. A multi-byte sequence split between calls is joined; with flush, an incomplete
// tail reaches the fallback once and the decoder starts afresh. Not thread-safe: one per stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Bytes.h"
#include "platform/DecoderFallback.h"

namespace Platform {

namespace EncodingInternal {
class Backend;
class DecoderCore;
}  // namespace EncodingInternal

class Decoder {
 public:
  Decoder(std::shared_ptr<const EncodingInternal::Backend> backend, std::unique_ptr<EncodingInternal::DecoderCore> core,
          std::shared_ptr<const DecoderFallback> fallback);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Appends the text of bytes (UTF-8) to output. When the fallback throws, output is left as it
  // was and the decoder is reset.
  void GetChars(ByteSpan bytes, bool flush, std::string& output);
  std::string GetChars(ByteSpan bytes, bool flush);
  // UTF-16 units GetChars would produce, without changing the decoder's state.
  size_t GetCharCount(ByteSpan bytes, bool flush) const;
  void Reset();
  const std::shared_ptr<const DecoderFallback>& Fallback() const noexcept { return fallback_; }

 private:
  std::shared_ptr<const EncodingInternal::Backend> backend_;
  std::unique_ptr<EncodingInternal::DecoderCore> core_;
  std::shared_ptr<const DecoderFallback> fallback_;
};

}  // namespace Platform
