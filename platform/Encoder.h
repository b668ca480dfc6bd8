// File: platform/Encoder.h
//
// A stateful encoder from Encoding::GetEncoder: text that arrives in pieces encodes as if it came
// at once. An incomplete UTF-8 sequence at the end of a call waits for the next one; with flush a
// stateful encoding returns to its initial state (ISO-2022-JP ends with ESC ( B) and the encoder
// starts afresh. Not thread-safe: one per stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/EncoderFallback.h"

namespace Platform {

namespace EncodingInternal {
class Backend;
class EncoderCore;
}  // namespace EncodingInternal

class Encoder {
 public:
  Encoder(std::shared_ptr<const EncodingInternal::Backend> backend, std::unique_ptr<EncodingInternal::EncoderCore> core,
          std::shared_ptr<const EncoderFallback> fallback);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Appends the bytes of text to output. When the fallback throws, output is left as it was and
  // the encoder is reset.
  void GetBytes(std::string_view text, bool flush, Bytes& output);
  Bytes GetBytes(std::string_view text, bool flush);
  // Bytes GetBytes would produce, without changing the encoder's state.
  size_t GetByteCount(std::string_view text, bool flush) const;
  void Reset();
  const std::shared_ptr<const EncoderFallback>& Fallback() const noexcept { return fallback_; }

 private:
  // The text to hand to the core: held bytes joined with text, less a new incomplete tail.
  std::string_view Prepare(std::string_view text, bool flush, std::string& joined, std::string& held) const;

  std::shared_ptr<const EncodingInternal::Backend> backend_;
  std::unique_ptr<EncodingInternal::EncoderCore> core_;
  std::shared_ptr<const EncoderFallback> fallback_;
  std::string held_;
};

}  // namespace Platform
