/*
 * HandleOneChar counts each two-byte character whose subclass GetOrder gives an index. It counts
 * the character as frequent when its table rank is below 512. GetConfidence turns the two counts
 * into a score. Reset zeroes both counts for a new text. Each subclass maps lead and trail bytes
 * to a row-major index of its charset's table.
 */
#include "charset_detection/analyzers/CharDistributionAnalyser.h"

namespace CharsetDetection::Core::Analyzers {

void CharDistributionAnalyser::HandleOneChar(std::span<const uint8_t> buf, size_t position, int charLength) noexcept {
  // Characters of any other length are skipped, and so is a negative order.
  const int order = charLength == 2 ? GetOrder(buf, position) : -1;
  if (order < 0) return;
  ++totalChars_;
  const size_t index = static_cast<size_t>(order);
  // An index past the table's end still counts toward the total but never as frequent.
  if (index < charToFreqOrder_.size() && charToFreqOrder_[index] < kFrequentRankLimit) ++freqChars_;
}

float CharDistributionAnalyser::GetConfidence() const noexcept {
  constexpr uint64_t kMinimumFrequentChars = 4;
  constexpr float kSureYes = 0.99f;
  constexpr float kSureNo = 0.01f;
  // More than four frequent characters are required: with exactly four, the result is still 0.01.
  if (totalChars_ == 0 || freqChars_ <= kMinimumFrequentChars) return kSureNo;
  if (totalChars_ == freqChars_) return kSureYes;
  // Example: with 10 frequent out of 30 and ratio 6, the score is 10 / (20 × 6) ≈ 0.083. With 10
  // of 12 and ratio 0.9, it is 10 / (2 × 0.9) ≈ 5.6, capped at 0.99.
  const float r = static_cast<float>(freqChars_) /
                  (static_cast<float>(totalChars_ - freqChars_) * typicalDistributionRatio_);
  return r < kSureYes ? r : kSureYes;
}

void CharDistributionAnalyser::Reset() noexcept {
  totalChars_ = 0;
  freqChars_ = 0;
}

int EUCKRDistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1) || b0 < 0xB0) return -1;
  // Rows hold 94 cells; B0 A1 gives 0 and B1 A1 gives 94.
  return 94 * (b0 - 0xB0) + b1 - 0xA1;
}

int GB18030DistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1) || b0 < 0xB0 || b1 < 0xA1) return -1;
  return 94 * (b0 - 0xB0) + b1 - 0xA1;
}

int Big5DistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1) || b0 < 0xA4) return -1;
  // Trail bytes 40–7E take cells 0–62 and A1–FE take 63–156, so A4 A1 gives 63.
  return 157 * (b0 - 0xA4) + (b1 >= 0xA1 ? b1 - 0xA1 + 63 : b1 - 0x40);
}

int EUCTWDistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1) || b0 < 0xC4) return -1;
  return 94 * (b0 - 0xC4) + b1 - 0xA1;
}

int SJISDistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1)) return -1;
  int order = 0;
  // Each lead byte has 188 cells. The E0 block continues after the 31 leads 81–9F.
  if (b0 >= 0x81 && b0 <= 0x9F) {
    order = 188 * (b0 - 0x81);
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    order = 188 * (b0 - 0xE0 + 31);
  } else {
    return -1;
  }
  order += b1 - 0x40;
  // 7F is not a trail byte, so the trail bytes above it shift down by one: 81 80 gives 63.
  if (b1 > 0x7F) --order;
  return order;
}

int EUCJPDistributionAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1) || b0 < 0xA0) return -1;
  // Rows hold 94 cells; A1 A1 gives 0.
  return 94 * (b0 - 0xA1) + b1 - 0xA1;
}

}  // namespace CharsetDetection::Core::Analyzers
