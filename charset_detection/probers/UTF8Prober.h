// File: charset_detection/probers/UTF8Prober.h
//
// Checks the bytes against UTF-8's syntax and grows surer with each multi-byte character: with
// n of them the confidence is 1 - 0.99 x 0.5^n, and 0.99 from six on. Five characters without an
// error are enough to match.
#pragma once

#include <cstdint>

#include "charset_detection/probers/CharsetProber.h"
#include "charset_detection/probers/CodingStateMachine.h"

namespace CharsetDetection::Core::Probers::MultiByte {

class UTF8Prober final : public CharsetProber {
 public:
  UTF8Prober();

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  std::string_view GetCharsetName() const override { return "utf-8"; }
  float GetConfidence(std::string* status = nullptr) const override;

 private:
  CodingStateMachine machine_;
  uint64_t multiByteChars_ = 0;
};

}  // namespace CharsetDetection::Core::Probers::MultiByte
