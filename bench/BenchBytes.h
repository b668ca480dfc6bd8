// Repeatable input bytes for benchmarks: a cheap arithmetic pattern, and seeded pseudo-random
// bytes (the same seed gives the same bytes in every run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "platform/Bytes.h"

namespace Bench {

// (i * 31 + salt) % 251 for every index i: varied, never all one value, and fast to make.
inline Platform::Bytes PatternBytes(size_t size, unsigned salt = 0) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + salt) % 251);
  return bytes;
}

// One byte of std::mt19937(seed) per position: incompressible data.
inline Platform::Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Platform::Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace Bench
