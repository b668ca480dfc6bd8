// File: charset_detection/probers/EscCharsetProber.h
//
// Recognises the 7-bit encodings that switch character sets with escape sequences: HZ
// ("~{" ... "~}") and ISO-2022-CN, -JP and -KR. Four machines run side by side; one that confirms
// its sequence decides, one that fails is retired, and when all four fail the prober rejects.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "charset_detection/probers/CharsetProber.h"
#include "charset_detection/probers/CodingStateMachine.h"

namespace CharsetDetection::Core::Probers {

class EscCharsetProber final : public CharsetProber {
 public:
  EscCharsetProber();

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  // The confirmed machine's charset, or "" before a match.
  std::string_view GetCharsetName() const override { return detectedCharset_.value_or(std::string_view{}); }
  float GetConfidence(std::string* status = nullptr) const override;

 private:
  // In the order hz-gb-2312, iso-2022-cn, iso-2022-jp, iso-2022-kr after Reset; the first
  // activeCount_ are live, retired machines are moved past them.
  std::array<CodingStateMachine, 4> machines_;
  size_t activeCount_ = 0;
  std::optional<std::string_view> detectedCharset_;
};

}  // namespace CharsetDetection::Core::Probers
