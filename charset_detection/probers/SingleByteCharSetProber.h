// File: charset_detection/probers/SingleByteCharSetProber.h
//
// Scores text against one language in one code page: each byte maps to a letter order (or a
// class code), and each pair of frequent letters (orders below N) is counted by the category the
// language's precedence matrix gives it. The confidence grows with the share of category-3
// pairs relative to the language's typical share, and shrinks with control characters and rare
// letters. After more than 1024 pairs the prober decides: above 0.95 it matches, below 0.05 it
// rejects. A byte the code page does not define (order 255) rejects at once.
#pragma once

#include <array>
#include <cstdint>

#include "charset_detection/models/SequenceModel.h"
#include "charset_detection/probers/CharsetProber.h"

namespace CharsetDetection::Core::Probers {

class SingleByteCharSetProber final : public CharsetProber {
 public:
  static constexpr uint64_t kSbEnoughRelThreshold = 1024;
  static constexpr float kPositiveShortcutThreshold = 0.95f;
  static constexpr float kNegativeShortcutThreshold = 0.05f;

  // `reversed` reads pairs backwards (visual Hebrew); `nameProber`, when given, names the charset
  // instead of the model (it must outlive this prober).
  explicit SingleByteCharSetProber(const Models::SequenceModel& model, bool reversed = false,
                                   const CharsetProber* nameProber = nullptr);

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  std::string_view GetCharsetName() const override;
  float GetConfidence(std::string* status = nullptr) const override;
  std::string DumpStatus() const override;

  const Models::SequenceModel& Model() const noexcept { return model_; }
  bool IsReversed() const noexcept { return reversed_; }
  // Counters, for tests and diagnostics.
  uint64_t TotalSequences() const noexcept { return totalSeqs_; }
  uint64_t SequenceCount(size_t category) const noexcept { return seqCounters_[category]; }
  uint64_t TotalChars() const noexcept { return totalChar_; }

 private:
  Models::SequenceModel model_;
  size_t sampleSize_;  // N, or 0 when the matrix does not hold N x N cells
  bool reversed_;
  const CharsetProber* nameProber_;
  uint8_t lastOrder_ = 255;
  std::array<uint64_t, 4> seqCounters_{};
  uint64_t totalSeqs_ = 0;
  uint64_t totalChar_ = 0;
  uint64_t ctrlChar_ = 0;
  uint64_t freqChar_ = 0;
};

}  // namespace CharsetDetection::Core::Probers
