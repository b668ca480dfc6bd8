// File: mime/encodings/Rfc2047Base64Encoder.h
//
// The B payload of an RFC 2047 encoded word: plain base64 with padding and no line breaks.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IRfc2047Encoder.h"

namespace Missive::Encodings {

class Rfc2047Base64Encoder final : public IRfc2047Encoder {
 public:
  using IRfc2047Encoder::Encode;

  char Encoding() const noexcept override { return 'b'; }
  // (n + 2) / 3 x 4.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) const override;
};

}  // namespace Missive::Encodings
