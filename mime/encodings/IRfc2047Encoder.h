// File: mime/encodings/IRfc2047Encoder.h
//
// The payload encoder of an RFC 2047 encoded word: one shot, no state, so one instance may be
// shared by any number of threads.
#pragma once

#include <cstdint>
#include <span>

namespace Missive::Encodings {

class IRfc2047Encoder {
 public:
  virtual ~IRfc2047Encoder() = default;

  // 'b' for the base64 form, 'q' for the Q form: what stands between the charset and the payload.
  virtual char Encoding() const noexcept = 0;
  virtual int32_t EstimateOutputLength(int32_t inputLength) const = 0;
  // Encodes all of input into output (from its start) and returns the count written.
  // ArgumentException ("output") when output is smaller than the estimate.
  virtual int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) const = 0;

  // The (array, start index, length) form, with the argument checks of IMimeEncoder's.
  int32_t Encode(std::span<const uint8_t> input, int32_t startIndex, int32_t length, std::span<uint8_t> output) const;
};

}  // namespace Missive::Encodings
