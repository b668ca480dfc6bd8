// File: mime/encodings/IMimeEncoder.h
//
// An incremental transfer encoder: any number of Encode calls, then exactly one Flush (its input
// may be empty), after which the encoder is back in its initial state.
//
// Every call writes its output from the start of `output`, which must hold at least
// EstimateOutputLength(input length) bytes; the estimate is an upper bound for the encoder's
// current state, so a buffer of that size is never overrun.
#pragma once

#include <cstdint>
#include <span>

namespace Missive::Encodings {

class IMimeEncoder {
 public:
  virtual ~IMimeEncoder() = default;

  // The most bytes that Encode or Flush can write for inputLength more bytes in the current state.
  virtual int32_t EstimateOutputLength(int32_t inputLength) const = 0;

  // Encodes all of input; bytes that cannot be finished yet stay in the encoder. Returns the count
  // written. ArgumentException ("output") when output is smaller than the estimate.
  virtual int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) = 0;
  // Encodes input, then finishes everything pending and returns to the initial state.
  virtual int32_t Flush(std::span<const uint8_t> input, std::span<uint8_t> output) = 0;

  // The (array, start index, length) forms: ArgumentOutOfRangeException ("startIndex", then
  // "length") for a slice outside input, ArgumentException ("output") when output is smaller than
  // EstimateOutputLength(length); then the span forms on the slice.
  int32_t Encode(std::span<const uint8_t> input, int32_t startIndex, int32_t length, std::span<uint8_t> output);
  int32_t Flush(std::span<const uint8_t> input, int32_t startIndex, int32_t length, std::span<uint8_t> output);
};

}  // namespace Missive::Encodings
