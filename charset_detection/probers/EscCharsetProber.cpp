#include "charset_detection/probers/EscCharsetProber.h"

#include <utility>

namespace CharsetDetection::Core::Probers {

using Models::SmState;

EscCharsetProber::EscCharsetProber()
    : machines_{CodingStateMachine(Models::HZ_GB_2312_SMModel), CodingStateMachine(Models::Iso_2022_CN_SMModel),
                CodingStateMachine(Models::Iso_2022_JP_SMModel), CodingStateMachine(Models::Iso_2022_KR_SMModel)} {
  Reset();
}

void EscCharsetProber::Reset() {
  state_ = ProbingState::Searching;
  // Back to the start order, so a reset prober behaves like a new one.
  machines_ = {CodingStateMachine(Models::HZ_GB_2312_SMModel), CodingStateMachine(Models::Iso_2022_CN_SMModel),
               CodingStateMachine(Models::Iso_2022_JP_SMModel), CodingStateMachine(Models::Iso_2022_KR_SMModel)};
  activeCount_ = machines_.size();
  detectedCharset_.reset();
}

ProbingState EscCharsetProber::HandleData(std::span<const uint8_t> buf) {
  for (size_t i = 0; i < buf.size() && state_ == ProbingState::Searching; ++i) {
    // From the last live machine down. A machine that fails leaves the live range [0, active):
    // it trades places with the machine at index `active` (after the decrement), the slot just
    // past the range, which this walk has already moved by this byte and found alive.
    for (size_t j = activeCount_; j-- > 0;) {
      const int codingState = machines_[j].NextState(buf[i]);
      if (codingState == SmState::Invalid) {
        --activeCount_;
        if (activeCount_ == 0) {
          state_ = ProbingState::Rejected;
          return state_;
        }
        if (j != activeCount_) std::swap(machines_[j], machines_[activeCount_]);
      } else if (codingState == SmState::Confirmed) {
        state_ = ProbingState::Matched;
        detectedCharset_ = machines_[j].ModelName();
        return state_;
      }
    }
  }
  return state_;
}

float EscCharsetProber::GetConfidence(std::string* /*status*/) const { return 0.99f; }

}  // namespace CharsetDetection::Core::Probers
