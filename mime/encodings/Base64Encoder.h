// File: mime/encodings/Base64Encoder.h
//
// The base64 body encoder (RFC 4648 alphabet with padding): lines of maxLineLength / 4 quartets,
// each ended by a single LF (the newline filter behind it makes that CR LF). A flushed body always
// ends with an LF; empty input gives no output at all.
//
// Example:
//   Base64Encoder encoder(78);              // 19 quartets, 76 characters per line
//   std::vector<uint8_t> out(encoder.EstimateOutputLength(size));
//   out.resize(encoder.Flush(input, out));
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeEncoder.h"

namespace Missive::Encodings {

class Base64Encoder final : public IMimeEncoder {
 public:
  // maxLineLength: 60 to 998, else ArgumentOutOfRangeException ("maxLineLength").
  explicit Base64Encoder(int32_t maxLineLength);

  using IMimeEncoder::Encode;
  using IMimeEncoder::Flush;

  // (n + p + 2) / (3q) x (4q + 1) + 4q + 1 for n input bytes, p pending bytes and q quartets per
  // line: the initial-state bound with the pending bytes counted as input.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  int32_t Flush(std::span<const uint8_t> input, std::span<uint8_t> output) override;

 private:
  void EncodeInto(std::span<const uint8_t> input, uint8_t* out, size_t capacity, size_t& written);

  int32_t quartetsPerLine_;
  int32_t quartets_ = 0;  // written on the current line
  uint8_t pending_[2] = {0, 0};
  int32_t pendingCount_ = 0;
};

}  // namespace Missive::Encodings
