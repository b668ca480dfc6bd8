// File: testing/SlicedCodecs.h
//
// Test-only helpers for the codec tests: run an encoder or decoder over an input cut into slices,
// checking that every call stays within the estimate made just before it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mime/encodings/IMimeDecoder.h"
#include "mime/encodings/IMimeEncoder.h"
#include "platform/Bytes.h"

namespace TestSupport::CodecTesting {

inline Platform::Bytes ToBytes(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }
inline std::string ToString(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The slice sizes of one run: a fixed size, or (size 0) random sizes 0..300 from seed.
struct Slicing {
  size_t size;
  uint32_t seed = 0;
};

inline const std::vector<Slicing>& StandardSlicings() {
  static const std::vector<Slicing> slicings = {{1}, {2}, {3}, {57}, {4096}, {0, 1}, {0, 2}, {0, 3}};
  return slicings;
}

inline std::string Describe(const Slicing& slicing) {
  return slicing.size ? "slices of " + std::to_string(slicing.size) : "random slices, seed " + std::to_string(slicing.seed);
}

// Calls step(slice, last) over input cut as slicing says; last is true for the final slice (which
// may be empty).
inline void ForEachSlice(const Platform::Bytes& input, const Slicing& slicing,
                         const std::function<void(std::span<const uint8_t>, bool)>& step) {
  std::mt19937 random(slicing.seed);
  size_t at = 0;
  while (true) {
    size_t size = slicing.size ? slicing.size : random() % 301;
    size = std::min(size, input.size() - at);
    const bool last = at + size == input.size() && (slicing.size || random() % 2 == 0);
    step(std::span<const uint8_t>(input).subspan(at, size), last);
    at += size;
    if (last) return;
  }
}

// Encodes input in slices (Encode, then Flush on the last slice). Each call's output must fit the
// estimate made for it; a violation is reported as a test failure.
inline Platform::Bytes EncodeSliced(Missive::Encodings::IMimeEncoder& encoder, const Platform::Bytes& input,
                                    const Slicing& slicing) {
  Platform::Bytes result;
  ForEachSlice(input, slicing, [&](std::span<const uint8_t> slice, bool last) {
    const int32_t estimate = encoder.EstimateOutputLength(static_cast<int32_t>(slice.size()));
    Platform::Bytes output(static_cast<size_t>(estimate));
    const int32_t written = last ? encoder.Flush(slice, output) : encoder.Encode(slice, output);
    EXPECT_LE(written, estimate);
    result.insert(result.end(), output.begin(), output.begin() + written);
  });
  return result;
}

inline Platform::Bytes EncodeAll(Missive::Encodings::IMimeEncoder& encoder, const Platform::Bytes& input) {
  Platform::Bytes output(static_cast<size_t>(encoder.EstimateOutputLength(static_cast<int32_t>(input.size()))));
  output.resize(static_cast<size_t>(encoder.Flush(input, output)));
  return output;
}

inline Platform::Bytes DecodeSliced(Missive::Encodings::IMimeDecoder& decoder, const Platform::Bytes& input,
                                    const Slicing& slicing) {
  Platform::Bytes result;
  ForEachSlice(input, slicing, [&](std::span<const uint8_t> slice, bool) {
    const int32_t estimate = decoder.EstimateOutputLength(static_cast<int32_t>(slice.size()));
    Platform::Bytes output(static_cast<size_t>(estimate));
    const int32_t written = decoder.Decode(slice, output);
    EXPECT_LE(written, estimate);
    result.insert(result.end(), output.begin(), output.begin() + written);
  });
  return result;
}

inline Platform::Bytes DecodeAll(Missive::Encodings::IMimeDecoder& decoder, const Platform::Bytes& input) {
  Platform::Bytes output(static_cast<size_t>(decoder.EstimateOutputLength(static_cast<int32_t>(input.size()))));
  output.resize(static_cast<size_t>(decoder.Decode(input, output)));
  return output;
}

inline Platform::Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Platform::Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// ASCII text with lines of 1..200 bytes ending in LF or CR LF, some with trailing blanks.
inline Platform::Bytes RandomText(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Platform::Bytes bytes;
  while (bytes.size() < size) {
    const size_t line = 1 + random() % 200;
    for (size_t i = 0; i < line; ++i) {
      const uint32_t r = random() % 64;
      bytes.push_back(r < 4 ? ' ' : r == 4 ? '\t' : r == 5 ? '=' : static_cast<uint8_t>('a' + r % 26));
    }
    if (random() % 2) bytes.push_back('\r');
    bytes.push_back('\n');
  }
  bytes.resize(size);
  return bytes;
}

// Every line of text (split at LF), without the LF.
inline std::vector<std::string> Lines(const Platform::Bytes& text) {
  std::vector<std::string> lines(1);
  for (uint8_t c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(c));
    }
  }
  return lines;
}

}  // namespace TestSupport::CodecTesting
