// File: charset_detection/probers/Latin1Prober.h
//
// Checks windows-1252 text by pairs of letter classes (upper- and lower-case ASCII, accented
// capitals and small letters, and the like): a pair that cannot occur rejects, an unlikely pair
// weighs twenty likely ones. Markup is filtered out first. The confidence never exceeds 0.5, so
// any other good candidate wins over it; the prober never matches.
#pragma once

#include <array>
#include <cstdint>

#include "charset_detection/probers/CharsetProber.h"

namespace CharsetDetection::Core::Probers {

class Latin1Prober final : public CharsetProber {
 public:
  Latin1Prober() { Reset(); }

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  std::string_view GetCharsetName() const override { return "windows-1252"; }
  float GetConfidence(std::string* status = nullptr) const override;
  std::string DumpStatus() const override;

  // The class (0-7) of a byte, and the category (0 impossible .. 3 very likely) of a pair.
  static uint8_t ByteClass(uint8_t b) noexcept;
  static uint8_t PairCategory(uint8_t previousClass, uint8_t currentClass) noexcept;

 private:
  uint8_t lastCharClass_ = 1;
  std::array<uint64_t, 4> freqCounter_{};
};

}  // namespace CharsetDetection::Core::Probers
