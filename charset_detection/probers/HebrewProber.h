// File: charset_detection/probers/HebrewProber.h
//
// Decides between logical ("windows-1255") and visual ("iso-8859-8") Hebrew. In logical text the
// final letter forms end words, so they stand before spaces; visual text is stored reversed, so
// they stand after them. The prober scores both patterns and, when they do not settle it, defers
// to the confidences of the logical and the visual windows-1255 probers. It names the charset of
// both of them and never matches; its own confidence is always 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "charset_detection/probers/CharsetProber.h"

namespace CharsetDetection::Core::Probers {

class HebrewProber final : public CharsetProber {
 public:
  static constexpr int kMinFinalCharDistance = 5;
  static constexpr float kMinModelDistance = 0.01f;
  static constexpr std::string_view kVisualHebrewName = "iso-8859-8";
  static constexpr std::string_view kLogicalHebrewName = "windows-1255";

  HebrewProber() { Reset(); }

  // SetModelProbers names the logical and the visual windows-1255 probers (they must outlive
  // this one); both are needed before the prober is read.
  void SetModelProbers(const CharsetProber* logicalProber, const CharsetProber* visualProber) noexcept {
    logicalProber_ = logicalProber;
    visualProber_ = visualProber;
  }

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  std::string_view GetCharsetName() const override;
  float GetConfidence(std::string* /*status*/ = nullptr) const override { return 0.0f; }
  // Rejected only when both model probers have rejected.
  ProbingState GetState() const override;
  std::string DumpStatus() const override;

  // IsFinal is true for the final forms of kaf, mem, nun, pe and tsadi (EA, ED, EF, F3, F5).
  static bool IsFinal(uint8_t b) noexcept;
  // IsNonFinal is true for the normal forms EB, EE, F0 and F4, which visual text shows before
  // spaces.
  static bool IsNonFinal(uint8_t b) noexcept;

  int64_t FinalCharLogicalScore() const noexcept { return finalCharLogicalScore_; }
  int64_t FinalCharVisualScore() const noexcept { return finalCharVisualScore_; }

 private:
  const CharsetProber* logicalProber_ = nullptr;
  const CharsetProber* visualProber_ = nullptr;
  int64_t finalCharLogicalScore_ = 0;
  int64_t finalCharVisualScore_ = 0;
  uint8_t prev_ = ' ';
  uint8_t beforePrev_ = ' ';
};

}  // namespace CharsetDetection::Core::Probers
