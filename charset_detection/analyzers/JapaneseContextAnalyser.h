// File: charset_detection/analyzers/JapaneseContextAnalyser.h
//
// Scores pairs of consecutive hiragana: the injected context table (83 x 83 categories 0-5,
// row = previous hiragana, column = current one) says how typical each pair is, category 0 being
// the rare ones. The confidence is the share of counted pairs outside category 0. Counting stops
// once more than 1000 pairs are counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace CharsetDetection::Core::Analyzers::Japanese {

class JapaneseContextAnalyser {
 public:
  static constexpr size_t kCategoryCount = 6;
  static constexpr size_t kOrderCount = 83;      // hiragana U+3041..U+3093
  static constexpr uint64_t kMaxRelThreshold = 1000;
  static constexpr uint64_t kEnoughRelThreshold = 100;
  static constexpr uint64_t kMinimumDataThreshold = 4;

  virtual ~JapaneseContextAnalyser() = default;

  void HandleOneChar(std::span<const uint8_t> buf, size_t position, int charLength) noexcept;
  // Share of typical pairs, or -1 with 4 pairs or fewer.
  float GetConfidence() const noexcept;
  void Reset() noexcept;
  // GetOrder gives the hiragana order 0..82 of the two bytes at `position`, or -1.
  virtual int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept = 0;

  bool GotEnoughData() const noexcept { return totalRel_ > kEnoughRelThreshold; }
  uint64_t TotalPairs() const noexcept { return totalRel_; }

 protected:
  explicit JapaneseContextAnalyser(std::span<const uint8_t> context) noexcept : context_(context) {}

 private:
  std::span<const uint8_t> context_;
  std::array<uint64_t, kCategoryCount> relSample_{};
  uint64_t totalRel_ = 0;
  int lastCharOrder_ = -1;
  bool done_ = false;
};

// Hiragana in EUC-JP: A4 A1..A4 F3.
class EUCJPContextAnalyser final : public JapaneseContextAnalyser {
 public:
  explicit EUCJPContextAnalyser(std::span<const uint8_t> context) noexcept : JapaneseContextAnalyser(context) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// Hiragana in Shift_JIS: 82 9F..82 F1.
class SJISContextAnalyser final : public JapaneseContextAnalyser {
 public:
  explicit SJISContextAnalyser(std::span<const uint8_t> context) noexcept : JapaneseContextAnalyser(context) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

}  // namespace CharsetDetection::Core::Analyzers::Japanese
