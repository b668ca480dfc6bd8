// File: mime/encodings/UUDecoder.h
//
// The uudecoder. Started by default in its scanning state, it first looks for a line beginning
// with "begin " and skips that line; given payloadOnly it decodes from the first byte. Each line's
// length character declares its byte count; a count of 0 ends decoding, and whatever follows is
// ignored. Every byte value is read as (b - 32) AND 63, so a grave accent and a space both mean 0.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeDecoder.h"

namespace Missive::Encodings {

class UUDecoder final : public IMimeDecoder {
 public:
  explicit UUDecoder(bool payloadOnly = false) noexcept;

  using IMimeDecoder::Decode;

  // n + 3.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  void Reset() override;

 private:
  // 0: at the start of a line, waiting for "b"; 1-5: matched "b", "be", ... "begin"; 6: skipping
  // the rest of the begin line; 7: payload; 8: ended.
  static constexpr uint8_t kPayload = 7;
  static constexpr uint8_t kEnded = 8;

  uint8_t initialState_;
  uint8_t state_;
  uint8_t previous_ = '\n';  // the previous byte seen while scanning
  bool lineStart_ = true;
  uint32_t quad_ = 0;        // the 6-bit values of the current quad
  uint8_t quadCount_ = 0;
  uint8_t lineRemaining_ = 0;  // bytes still declared for the current line
};

}  // namespace Missive::Encodings
