// File: mime/encodings/HexEncoder.h
//
// The percent-hex encoding of RFC 2231 parameter values: attribute characters stay as they are,
// every other byte becomes "%" and two upper-case hex digits. Stateless; Flush is Encode.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeEncoder.h"

namespace Missive::Encodings {

class HexEncoder final : public IMimeEncoder {
 public:
  HexEncoder() = default;

  using IMimeEncoder::Encode;
  using IMimeEncoder::Flush;

  // 3n.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  int32_t Flush(std::span<const uint8_t> input, std::span<uint8_t> output) override { return Encode(input, output); }
};

}  // namespace Missive::Encodings
