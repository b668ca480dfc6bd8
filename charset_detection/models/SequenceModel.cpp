/*
 * Builds a fallback sequence model for a language or charset with no usable statistics: its
 * char-to-order map marks all 256 bytes as other non-letters, and its precedence matrix is empty.
 */
#include "charset_detection/models/SequenceModel.h"

namespace CharsetDetection::Core::Models {

namespace {

constexpr std::array<uint8_t, 256> MakeNoLetters() {
  std::array<uint8_t, 256> map{};
  map.fill(kOtherNonLetter);
  return map;
}

// This has static storage, so the span held by each returned model stays valid for the program's
// lifetime.
constexpr std::array<uint8_t, 256> kNoLetters = MakeNoLetters();

}  // namespace

SequenceModel SequenceModel::WithoutStatistics(size_t sampleSize, float typicalPositiveRatio,
                                               std::string_view charsetName, std::string_view language) noexcept {
  return SequenceModel{kNoLetters, {}, sampleSize, typicalPositiveRatio, charsetName, language};
}

}  // namespace CharsetDetection::Core::Models
