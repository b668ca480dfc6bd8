/*
 * Scores text against one language's sequence model. HandleData maps each byte to an order and
 * counts letters, control bytes and frequent letters. It also counts each pair of consecutive
 * frequent letters under the category the precedence matrix gives that pair. GetConfidence turns
 * these counters into a score, and HandleData uses it to settle Matched or Rejected once enough
 * pairs are seen. The previous order is kept between calls, so a pair may span two buffers.
 */
#include "charset_detection/probers/SingleByteCharSetProber.h"

#include "charset_detection/StatusText.h"

namespace CharsetDetection::Core::Probers {

SingleByteCharSetProber::SingleByteCharSetProber(const Models::SequenceModel& model, bool reversed,
                                                 const CharsetProber* nameProber)
    : model_(model),
      sampleSize_(model.sampleSize <= Models::kOtherNonLetter &&
                          model.precedenceMatrix.size() == model.sampleSize * model.sampleSize
                      ? model.sampleSize
                      : 0),
      reversed_(reversed),
      nameProber_(nameProber) {
  Reset();
}

void SingleByteCharSetProber::Reset() {
  state_ = ProbingState::Searching;
  // Starting at 255, above any frequent order, means the first byte after a reset opens no pair.
  lastOrder_ = 255;
  seqCounters_.fill(0);
  totalSeqs_ = 0;
  totalChar_ = 0;
  ctrlChar_ = 0;
  freqChar_ = 0;
}

ProbingState SingleByteCharSetProber::HandleData(std::span<const uint8_t> buf) {
  const size_t n = sampleSize_;
  for (const uint8_t b : buf) {
    const uint8_t order = model_.charToOrderMap[b];
    if (order < Models::kOtherNonLetter) {
      ++totalChar_;
    } else if (order == Models::kIllegal) {
      state_ = ProbingState::Rejected;
      // Leaving the loop here skips every later byte and keeps lastOrder_ from before this byte.
      break;
    } else if (order == Models::kControl) {
      ++ctrlChar_;
    }
    if (order < n) {
      ++freqChar_;
      if (lastOrder_ < n) {
        ++totalSeqs_;
        // Both orders are below N, so the cell lies inside the N x N matrix.
        const size_t cell = reversed_ ? size_t{order} * n + lastOrder_ : size_t{lastOrder_} * n + order;
        const uint8_t category = model_.precedenceMatrix[cell];
        if (category < seqCounters_.size()) ++seqCounters_[category];
      }
    }
    // This runs for every byte, so a space, a control byte or a rare letter between two letters
    // breaks the pair.
    lastOrder_ = order;
  }
  // A Rejected set by an illegal byte is not re-examined. With 1024 pairs or fewer no decision is
  // made, and the check runs again after each later call.
  if (state_ == ProbingState::Searching && totalSeqs_ > kSbEnoughRelThreshold) {
    const float confidence = GetConfidence();
    if (confidence > kPositiveShortcutThreshold) {
      state_ = ProbingState::Matched;
    } else if (confidence < kNegativeShortcutThreshold) {
      state_ = ProbingState::Rejected;
    }
  }
  return state_;
}

float SingleByteCharSetProber::GetConfidence(std::string* /*status*/) const {
  constexpr size_t kPositiveCategory = 3;
  constexpr size_t kProbableCategory = 2;
  // Each counted pair ends on a frequent letter, which is also counted in totalChar_, so the
  // divisions below never divide by zero.
  if (totalSeqs_ == 0) return 0.01f;
  const float totalChars = static_cast<float>(totalChar_);
  float r = static_cast<float>(seqCounters_[kPositiveCategory]) / static_cast<float>(totalSeqs_);
  r = r / model_.typicalPositiveRatio;
  r = r * (static_cast<float>(seqCounters_[kPositiveCategory]) +
           static_cast<float>(seqCounters_[kProbableCategory]) * 0.25f);
  r = r / totalChars;
  // Control characters are not counted in totalChar_, so the difference may be negative.
  const float nonControl = static_cast<float>(static_cast<int64_t>(totalChar_) - static_cast<int64_t>(ctrlChar_));
  r = nonControl * r / totalChars;
  r = static_cast<float>(freqChar_) * r / totalChars;
  if (r >= 1.0f) r = 0.99f;
  return r;
}

std::string_view SingleByteCharSetProber::GetCharsetName() const {
  return nameProber_ != nullptr ? nameProber_->GetCharsetName() : model_.charsetName;
}

std::string SingleByteCharSetProber::DumpStatus() const {
  return "  SBCS: " + StatusNumberText(GetConfidence()) + " [" + std::string(GetCharsetName()) + "]\r\n";
}

}  // namespace CharsetDetection::Core::Probers
