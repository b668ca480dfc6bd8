// File: charset_detection/analyzers/CharDistributionAnalyser.h
//
// Scores how common the two-byte characters of a CJK text are. Each analyser maps a character to
// an index of its frequency-rank table (`GetOrder`); a character whose rank is below 512 counts as
// frequent, and the confidence compares the frequent share with the share typical of the
// language (the typical distribution ratio: frequent / infrequent in ordinary text).
//
// Tables and ratios are injected: the probers pass the ranks of a `Models::ModelSet`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace CharsetDetection::Core::Analyzers {

class CharDistributionAnalyser {
 public:
  // Characters seen before the analyser's verdict counts as enough data.
  static constexpr uint64_t kEnoughDataThreshold = 1024;
  // Ranks below this count as frequent.
  static constexpr uint16_t kFrequentRankLimit = 512;

  virtual ~CharDistributionAnalyser() = default;

  // HandleOneChar counts the character of length `charLength` whose bytes start at `position`
  // (only two-byte characters are looked up).
  void HandleOneChar(std::span<const uint8_t> buf, size_t position, int charLength) noexcept;
  float GetConfidence() const noexcept;
  void Reset() noexcept;
  // GetOrder gives the table index of the two bytes at `position`, or -1 when they are not a
  // character the table ranks or do not both lie inside `buf`.
  virtual int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept = 0;

  bool GotEnoughData() const noexcept { return totalChars_ > kEnoughDataThreshold; }
  uint64_t TotalChars() const noexcept { return totalChars_; }
  uint64_t FrequentChars() const noexcept { return freqChars_; }

 protected:
  CharDistributionAnalyser(std::span<const uint16_t> charToFreqOrder, float typicalDistributionRatio) noexcept
      : charToFreqOrder_(charToFreqOrder), typicalDistributionRatio_(typicalDistributionRatio) {}

  // The two bytes at `position`, when both lie inside `buf`.
  static bool TwoBytesAt(std::span<const uint8_t> buf, size_t position, int& b0, int& b1) noexcept {
    if (position >= buf.size() || buf.size() - position < 2) return false;
    b0 = buf[position];
    b1 = buf[position + 1];
    return true;
  }

 private:
  std::span<const uint16_t> charToFreqOrder_;
  float typicalDistributionRatio_;
  uint64_t totalChars_ = 0;
  uint64_t freqChars_ = 0;
};

// "euc-kr" and "cp949": rows from B0 of KS X 1001.
class EUCKRDistributionAnalyser final : public CharDistributionAnalyser {
 public:
  static constexpr float kTypicalDistributionRatio = 6.0f;
  explicit EUCKRDistributionAnalyser(std::span<const uint16_t> table,
                                     float ratio = kTypicalDistributionRatio) noexcept
      : CharDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// "gb18030": the GB 2312 hanzi rows from B0.
class GB18030DistributionAnalyser final : public CharDistributionAnalyser {
 public:
  static constexpr float kTypicalDistributionRatio = 0.9f;
  explicit GB18030DistributionAnalyser(std::span<const uint16_t> table,
                                       float ratio = kTypicalDistributionRatio) noexcept
      : CharDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// "big5": rows from A4, 157 cells each (40-7E, then A1-FE).
class Big5DistributionAnalyser final : public CharDistributionAnalyser {
 public:
  static constexpr float kTypicalDistributionRatio = 0.75f;
  explicit Big5DistributionAnalyser(std::span<const uint16_t> table, float ratio = kTypicalDistributionRatio) noexcept
      : CharDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// "euc-tw": plane-1 rows from C4.
class EUCTWDistributionAnalyser final : public CharDistributionAnalyser {
 public:
  static constexpr float kTypicalDistributionRatio = 0.75f;
  explicit EUCTWDistributionAnalyser(std::span<const uint16_t> table, float ratio = kTypicalDistributionRatio) noexcept
      : CharDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// "shift-jis": the JIS X 0208 rows by their Shift_JIS lead bytes (81-9F, E0-EF).
class SJISDistributionAnalyser : public CharDistributionAnalyser {
 public:
  static constexpr float kTypicalDistributionRatio = 3.0f;
  explicit SJISDistributionAnalyser(std::span<const uint16_t> table, float ratio = kTypicalDistributionRatio) noexcept
      : CharDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

// "euc-jp": the same table and ratio as Shift_JIS, indexed from the EUC bytes.
class EUCJPDistributionAnalyser final : public SJISDistributionAnalyser {
 public:
  explicit EUCJPDistributionAnalyser(std::span<const uint16_t> table, float ratio = kTypicalDistributionRatio) noexcept
      : SJISDistributionAnalyser(table, ratio) {}
  int GetOrder(std::span<const uint8_t> buf, size_t position) const noexcept override;
};

}  // namespace CharsetDetection::Core::Analyzers
