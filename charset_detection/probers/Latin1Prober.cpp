#include "charset_detection/probers/Latin1Prober.h"

#include <string>

#include "charset_detection/StatusText.h"
#include "charset_detection/models/StateMachineNotation.h"

namespace CharsetDetection::Core::Probers {

namespace {

constexpr size_t kClassCount = 8;

// 0: bytes windows-1252 leaves undefined; 1: other non-letters; 2: ASCII capitals; 3: ASCII
// small letters; 4: accented capitals; 5: other capitals; 6: accented small letters; 7: other
// small letters.
constexpr std::array<uint8_t, 256> kLatin1CharToClass = Models::Notation::ParseClasses(
    "00-40 1, 41-5A 2, 5B-60 1, 61-7A 3, 7B-80 1, 81 0, 82 1, 83 7, 84-89 1, 8A 5, 8B 1, 8C 5, 8D 0, 8E 5, "
    "8F-90 0, 91-99 1, 9A 7, 9B 1, 9C 7, 9D 0, 9E 7, 9F 5, A0-BF 1, C0-C5 4, C6-C7 5, C8-CF 4, D0-D1 5, D2-D6 4, "
    "D7 1, D8-DC 4, DD-DF 5, E0-E5 6, E6-E7 7, E8-EF 6, F0-F1 7, F2-F6 6, F7 1, F8-FC 6, FD-FF 7",
    kClassCount);

// Row = class of the previous byte, column = class of the current one: 0 impossible, 1 very
// unlikely, 2 likely, 3 very likely.
constexpr std::array<uint8_t, kClassCount* kClassCount> kLatin1ClassModel =
    Models::Notation::ParseRows<kClassCount, kClassCount>(
        "(0 0 0 0 0 0 0 0) (0 3 3 3 3 3 3 3) (0 3 3 3 3 3 3 3) (0 3 3 3 1 1 3 3) "
        "(0 3 3 3 1 2 1 2) (0 3 3 3 3 3 3 3) (0 3 1 3 1 1 1 3) (0 3 1 3 1 1 3 3)");

}  // namespace

uint8_t Latin1Prober::ByteClass(uint8_t b) noexcept { return kLatin1CharToClass[b]; }

uint8_t Latin1Prober::PairCategory(uint8_t previousClass, uint8_t currentClass) noexcept {
  return kLatin1ClassModel[size_t{previousClass} * kClassCount + currentClass];
}

void Latin1Prober::Reset() {
  state_ = ProbingState::Searching;
  lastCharClass_ = 1;
  freqCounter_.fill(0);
}

ProbingState Latin1Prober::HandleData(std::span<const uint8_t> buf) {
  const Platform::Bytes filtered = FilterWithEnglishLetters(buf);
  for (const uint8_t b : filtered) {
    const uint8_t charClass = ByteClass(b);
    const uint8_t category = PairCategory(lastCharClass_, charClass);
    if (category == 0) {
      state_ = ProbingState::Rejected;
      break;
    }
    ++freqCounter_[category];
    lastCharClass_ = charClass;
  }
  return state_;
}

float Latin1Prober::GetConfidence(std::string* /*status*/) const {
  if (state_ == ProbingState::Rejected) return 0.01f;
  const uint64_t total = freqCounter_[0] + freqCounter_[1] + freqCounter_[2] + freqCounter_[3];
  if (total == 0) return 0.0f;
  const float totalF = static_cast<float>(total);
  float confidence =
      static_cast<float>(freqCounter_[3]) / totalF - 20.0f * static_cast<float>(freqCounter_[1]) / totalF;
  if (confidence < 0.0f) confidence = 0.0f;
  // Windows-1252 shares its letters with many code pages: keep it below them.
  return confidence * 0.5f;
}

std::string Latin1Prober::DumpStatus() const {
  return " Latin1Prober: " + ShortestText(GetConfidence()) + " [" + std::string(GetCharsetName()) + "]\r\n";
}

}  // namespace CharsetDetection::Core::Probers
