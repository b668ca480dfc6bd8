/*
 * Feeds each byte to the UTF-8 state machine, rejecting on an invalid state and matching on a
 * confirmed one, and counts multi-byte characters as they start. GetConfidence turns that count
 * into a score, which HandleData also uses to match early.
 */
#include "charset_detection/probers/UTF8Prober.h"

namespace CharsetDetection::Core::Probers::MultiByte {

using Models::SmState;

UTF8Prober::UTF8Prober() : machine_(Models::UTF8_SMModel) { Reset(); }

void UTF8Prober::Reset() {
  machine_.Reset();
  multiByteChars_ = 0;
  state_ = ProbingState::Searching;
}

ProbingState UTF8Prober::HandleData(std::span<const uint8_t> buf) {
  for (const uint8_t b : buf) {
    const int codingState = machine_.NextState(b);
    if (codingState == SmState::Invalid) {
      state_ = ProbingState::Rejected;
      break;
    }
    if (codingState == SmState::Confirmed) {
      state_ = ProbingState::Matched;
      break;
    }
    // A character is counted when the machine reports a new one of two bytes or more.
    if (codingState == SmState::CharStart && machine_.GetCurrentCharLen() >= 2) ++multiByteChars_;
  }
  // Five characters give 1 - 0.99/32 = 0.969, the first count above 0.95.
  if (state_ == ProbingState::Searching && GetConfidence() > 0.95f) state_ = ProbingState::Matched;
  return state_;
}

float UTF8Prober::GetConfidence(std::string* /*status*/) const {
  constexpr float kOneCharProbability = 0.5f;
  if (multiByteChars_ >= 6) return 0.99f;
  float unlike = 0.99f;
  for (uint64_t i = 0; i < multiByteChars_; ++i) unlike *= kOneCharProbability;
  return 1.0f - unlike;
}

}  // namespace CharsetDetection::Core::Probers::MultiByte
