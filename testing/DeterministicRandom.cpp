/*
 * Fills each requested byte from the low 8 bits of one mt19937_64 draw, under a lock so that
 * concurrent calls take their draws one at a time.
 */
#include "testing/DeterministicRandom.h"

#include <mutex>
#include <random>

namespace TestSupport {

class DeterministicRandom::Source final : public Platform::RandomSource {
 public:
  explicit Source(uint64_t seed) : engine_(seed) {}
  void Fill(Platform::MutableByteSpan bytes) override {
    std::lock_guard lock(mutex_);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(engine_());
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

DeterministicRandom::DeterministicRandom(uint64_t seed)
    : source_(std::make_shared<Source>(seed)), previous_(Platform::RandomSource::Install(source_)) {}

DeterministicRandom::~DeterministicRandom() { Platform::RandomSource::Install(previous_); }

}  // namespace TestSupport
