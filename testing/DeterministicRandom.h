// A seeded, repeatable stand-in for the cryptographic random source, installed for the whole
// process while the object lives (the previous source comes back when it is destroyed). The same
// seed gives the same bytes in the same order of calls. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/RandomSource.h"

namespace TestSupport {

class DeterministicRandom {
 public:
  explicit DeterministicRandom(uint64_t seed = 1);
  ~DeterministicRandom();
  DeterministicRandom(const DeterministicRandom&) = delete;
  DeterministicRandom& operator=(const DeterministicRandom&) = delete;

 private:
  class Source;
  std::shared_ptr<Source> source_;
  std::shared_ptr<Platform::RandomSource> previous_;
};

}  // namespace TestSupport
