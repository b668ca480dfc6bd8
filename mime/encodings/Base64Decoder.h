// File: mime/encodings/Base64Decoder.h
//
// The base64 body decoder. Bytes outside the alphabet (white space, line ends, anything else) are
// skipped without error; "=" counts as a character of its quartet and decides how many bytes the
// quartet gives. A partial quartet waits for the next call.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeDecoder.h"

namespace Missive::Encodings {

class Base64Decoder final : public IMimeDecoder {
 public:
  Base64Decoder() = default;

  using IMimeDecoder::Decode;

  // n / 4 x 3 + 3.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  void Reset() override;

 private:
  uint32_t saved_ = 0;  // the characters of the partial quartet, newest in the low byte
  uint32_t bits_ = 0;   // their 6-bit values
  uint8_t count_ = 0;
};

}  // namespace Missive::Encodings
