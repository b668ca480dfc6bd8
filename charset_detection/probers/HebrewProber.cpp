/*
 * Implements the Hebrew direction prober. HandleData only counts where final and normal letter
 * forms sit next to spaces. GetCharsetName turns the two counts, or failing them the model
 * probers' confidences, into a name. GetState reports rejection only through those model probers.
 */
#include "charset_detection/probers/HebrewProber.h"

#include <string>

namespace CharsetDetection::Core::Probers {

namespace {

constexpr uint8_t kSpace = 0x20;

}  // namespace

bool HebrewProber::IsFinal(uint8_t b) noexcept { return b == 0xEA || b == 0xED || b == 0xEF || b == 0xF3 || b == 0xF5; }

bool HebrewProber::IsNonFinal(uint8_t b) noexcept { return b == 0xEB || b == 0xEE || b == 0xF0 || b == 0xF4; }

void HebrewProber::Reset() {
  finalCharLogicalScore_ = 0;
  finalCharVisualScore_ = 0;
  // Both history bytes start as a space, so the start of the buffer acts as a word boundary. A
  // first word that begins with a final form therefore counts toward visual text.
  prev_ = kSpace;
  beforePrev_ = kSpace;
}

ProbingState HebrewProber::HandleData(std::span<const uint8_t> buf) {
  // Once both model probers have rejected, input is ignored and the scores keep their values.
  if (GetState() == ProbingState::Rejected) return ProbingState::Rejected;
  for (const uint8_t c : buf) {
    if (c == kSpace) {
      // A word of two or more letters just ended.
      if (beforePrev_ != kSpace) {
        if (IsFinal(prev_)) {
          ++finalCharLogicalScore_;
        } else if (IsNonFinal(prev_)) {
          ++finalCharVisualScore_;
        }
      }
    } else if (beforePrev_ == kSpace && IsFinal(prev_)) {
      // A word starts with a final form and goes on: reversed text.
      ++finalCharVisualScore_;
    }
    beforePrev_ = prev_;
    prev_ = c;
  }
  return ProbingState::Searching;
}

std::string_view HebrewProber::GetCharsetName() const {
  const int64_t finalSub = finalCharLogicalScore_ - finalCharVisualScore_;
  // For example, four logical words give finalSub 4, short of 5. Models at 0.5 and 0.7 then give
  // modelSub -0.2, so the visual name wins.
  if (finalSub >= kMinFinalCharDistance) return kLogicalHebrewName;
  if (finalSub <= -kMinFinalCharDistance) return kVisualHebrewName;
  if (logicalProber_ != nullptr && visualProber_ != nullptr) {
    const float modelSub = logicalProber_->GetConfidence() - visualProber_->GetConfidence();
    if (modelSub > kMinModelDistance) return kLogicalHebrewName;
    if (modelSub < -kMinModelDistance) return kVisualHebrewName;
  }
  // Within both margins the sign decides, and a score of 0 gives the logical name.
  return finalSub < 0 ? kVisualHebrewName : kLogicalHebrewName;
}

ProbingState HebrewProber::GetState() const {
  if (logicalProber_ != nullptr && visualProber_ != nullptr && logicalProber_->GetState() == ProbingState::Rejected &&
      visualProber_->GetState() == ProbingState::Rejected) {
    return ProbingState::Rejected;
  }
  return ProbingState::Searching;
}

std::string HebrewProber::DumpStatus() const {
  return "  HEB: " + std::to_string(finalCharLogicalScore_) + " - " + std::to_string(finalCharVisualScore_) +
         " [Logical-Visual score]\r\n";
}

}  // namespace CharsetDetection::Core::Probers
