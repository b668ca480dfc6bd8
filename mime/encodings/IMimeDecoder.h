// File: mime/encodings/IMimeDecoder.h
//
// An incremental transfer decoder. It has no flush: a partial unit at the end of the input stays
// in the decoder and, if no more input comes, produces nothing. Malformed input never fails.
#pragma once

#include <cstdint>
#include <span>

namespace Missive::Encodings {

class IMimeDecoder {
 public:
  virtual ~IMimeDecoder() = default;

  // The most bytes that Decode can write for inputLength more bytes in the current state.
  virtual int32_t EstimateOutputLength(int32_t inputLength) const = 0;
  // Decodes all of input into output (from its start) and returns the count written.
  // ArgumentException ("output") when output is smaller than the estimate.
  virtual int32_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output) = 0;
  // Back to the initial state.
  virtual void Reset() = 0;

  // The (array, start index, length) form, with the argument checks of IMimeEncoder's.
  int32_t Decode(std::span<const uint8_t> input, int32_t startIndex, int32_t length, std::span<uint8_t> output);
};

}  // namespace Missive::Encodings
