/*
 * Counts pairs of consecutive hiragana. HandleOneChar turns each two-byte character into an order
 * through the subclass's GetOrder. When both the current and the previous character are hiragana,
 * it adds the pair's category from the context table to the tally that GetConfidence reads.
 */
#include "charset_detection/analyzers/JapaneseContextAnalyser.h"

namespace CharsetDetection::Core::Analyzers::Japanese {

namespace {

bool TwoBytesAt(std::span<const uint8_t> buf, size_t position, int& b0, int& b1) noexcept {
  // The first test keeps the subtraction from wrapping, and together the two tests require two
  // bytes from `position`, so a lone trailing byte fails.
  if (position >= buf.size() || buf.size() - position < 2) return false;
  b0 = buf[position];
  b1 = buf[position + 1];
  return true;
}

}  // namespace

void JapaneseContextAnalyser::HandleOneChar(std::span<const uint8_t> buf, size_t position, int charLength) noexcept {
  // The stop is tested before counting, so the pair that brings the total to 1001 is still counted
  // and counting ends on the next call.
  if (totalRel_ > kMaxRelThreshold) done_ = true;
  if (done_) return;
  const int order = charLength == 2 ? GetOrder(buf, position) : -1;
  if (order != -1 && lastCharOrder_ != -1) {
    ++totalRel_;
    // A table shorter than 83 x 83 (an injected set without one) reads as category 0.
    const size_t cell = static_cast<size_t>(lastCharOrder_) * kOrderCount + static_cast<size_t>(order);
    const uint8_t category = cell < context_.size() ? context_[cell] : 0;
    // A cell value of 6 or more still adds to totalRel_ but to no category, so GetConfidence
    // counts it as typical.
    if (category < kCategoryCount) ++relSample_[category];
  }
  // The order is stored even when it is -1, so a kanji or ASCII character between two hiragana
  // keeps them from forming a pair.
  lastCharOrder_ = order;
}

float JapaneseContextAnalyser::GetConfidence() const noexcept {
  if (totalRel_ > kMinimumDataThreshold) {
    // For example, 6 pairs with one in category 0 give 5/6.
    return static_cast<float>(totalRel_ - relSample_[0]) / static_cast<float>(totalRel_);
  }
  // The value -1, rather than 0, marks too little data.
  return -1.0f;
}

void JapaneseContextAnalyser::Reset() noexcept {
  totalRel_ = 0;
  relSample_.fill(0);
  lastCharOrder_ = -1;
  done_ = false;
}

int EUCJPContextAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1)) return -1;
  if (b0 == 0xA4 && b1 >= 0xA1 && b1 <= 0xF3) return b1 - 0xA1;
  return -1;
}

int SJISContextAnalyser::GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept {
  int b0 = 0, b1 = 0;
  if (!TwoBytesAt(buf, position, b0, b1)) return -1;
  if (b0 == 0x82 && b1 >= 0x9F && b1 <= 0xF1) return b1 - 0x9F;
  return -1;
}

}  // namespace CharsetDetection::Core::Analyzers::Japanese
