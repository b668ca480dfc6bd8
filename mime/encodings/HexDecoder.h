// File: mime/encodings/HexDecoder.h
//
// The percent-hex decoder: "%" and two hex digits become the byte; a "%" not followed by two hex
// digits is written back with the two bytes after it, unchanged.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeDecoder.h"

namespace Missive::Encodings {

class HexDecoder final : public IMimeDecoder {
 public:
  HexDecoder() = default;

  using IMimeDecoder::Decode;

  // n, plus 1 after "%", plus 2 after "%" and one byte.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  void Reset() override;

 private:
  uint8_t state_ = 0;  // 0 pass-through, 1 after "%", 2 after "%" and one byte
  uint8_t saved_ = 0;
};

}  // namespace Missive::Encodings
