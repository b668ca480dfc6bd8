/*
 * Tests the CJK character distribution analysers. A synthetic rank table makes its first indexes
 * frequent and the rest rare, and EucKrConfidence feeds chosen counts of each through
 * HandleOneChar to check GetConfidence's threshold, ratio and cap. The other tests check which
 * inputs HandleOneChar counts at all. They also check each charset's GetOrder mapping from byte
 * pairs to orders, including the cases that give -1.
 */
#include "charset_detection/analyzers/CharDistributionAnalyser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core::Analyzers;

// A rank table in which the first `frequent` indexes rank below 512 and the rest above.
std::vector<uint16_t> RankTable(size_t size, size_t frequent) {
  std::vector<uint16_t> table(size);
  // Frequent entries keep rank i, which stays below 512 while `frequent` is at most 512; the rest
  // get 600 + i, which is always above 512.
  for (size_t i = 0; i < size; ++i) table[i] = static_cast<uint16_t>(i < frequent ? i : 600 + i);
  return table;
}

// Feeds `frequentChars` characters of order 0 and `rareChars` of order 100 (EUC-KR bytes).
float EucKrConfidence(size_t frequentChars, size_t rareChars) {
  const std::vector<uint16_t> table = RankTable(2352, 50);
  EUCKRDistributionAnalyser analyser(table);
  const std::vector<uint8_t> frequent = {0xB0, 0xA1};             // order 0
  // The EUC-KR order is 94 per lead row counted from B0, plus the trail offset from A1: 94 × 1 + 6
  // = 100. That index is past the 50 frequent entries, so its rank is 700.
  const std::vector<uint8_t> rare = {0xB1, 0xA1 + 100 - 94};      // order 100
  for (size_t i = 0; i < frequentChars; ++i) analyser.HandleOneChar(frequent, 0, 2);
  for (size_t i = 0; i < rareChars; ++i) analyser.HandleOneChar(rare, 0, 2);
  return analyser.GetConfidence();
}

TEST(CharDistributionAnalyser, ConfidenceFollowsTheFrequentShare) {
  EXPECT_EQ(EucKrConfidence(0, 0), 0.01f);
  EXPECT_EQ(EucKrConfidence(4, 0), 0.01f);   // 4 frequent or fewer: no verdict
  // The threshold goes by the frequent count, so 34 characters in all still give 0.01.
  EXPECT_EQ(EucKrConfidence(4, 30), 0.01f);
  EXPECT_EQ(EucKrConfidence(5, 0), 0.99f);   // all frequent
  // With 9 frequent and 2 rare characters the expected value is frequent / (rare × 6) = 0.75,
  // which is below the cap.
  EXPECT_EQ(EucKrConfidence(9, 2), 9.0f / (2.0f * 6.0f));
  // 100 / (1 × 6) ≈ 16.7, which is held at 0.99.
  EXPECT_EQ(EucKrConfidence(100, 1), 0.99f);  // capped
}

TEST(CharDistributionAnalyser, CountsOnlyTwoByteCharactersItCanPlace) {
  // Every index ranks as frequent here, so any character that is counted is also frequent.
  const std::vector<uint16_t> table = RankTable(2352, 2352);
  EUCKRDistributionAnalyser analyser(table);
  const std::vector<uint8_t> hangul = {0xB0, 0xA1};
  // A length of 1 is skipped even though the bytes form a valid Hangul pair.
  analyser.HandleOneChar(hangul, 0, 1);                              // not a two-byte character
  analyser.HandleOneChar(std::vector<uint8_t>{0xA1, 0xA1}, 0, 2);    // a symbol row: not ranked
  analyser.HandleOneChar(hangul, 1, 2);                              // second byte past the end
  EXPECT_EQ(analyser.TotalChars(), 0u);
  analyser.HandleOneChar(hangul, 0, 2);
  EXPECT_EQ(analyser.TotalChars(), 1u);
  EXPECT_EQ(analyser.FrequentChars(), 1u);
  // An order past the table counts as infrequent.
  const std::vector<uint16_t> shortTable = RankTable(10, 10);
  EUCKRDistributionAnalyser small(shortTable);
  // The order is 94 × 24 + 93 = 2349, far past the 10 entries, so the character counts toward the
  // total but not as frequent.
  small.HandleOneChar(std::vector<uint8_t>{0xC8, 0xFE}, 0, 2);
  EXPECT_EQ(small.TotalChars(), 1u);
  EXPECT_EQ(small.FrequentChars(), 0u);
  small.Reset();
  EXPECT_EQ(small.TotalChars(), 0u);
}

TEST(CharDistributionAnalyser, OrdersOfEachCharset) {
  // GetOrder reads no table, so every analyser is built on an empty one.
  const std::vector<uint16_t> none;
  const EUCKRDistributionAnalyser eucKr(none);
  const GB18030DistributionAnalyser gb18030(none);
  const Big5DistributionAnalyser big5(none);
  const EUCTWDistributionAnalyser eucTw(none);
  const SJISDistributionAnalyser sjis(none);
  const EUCJPDistributionAnalyser eucJp(none);
  // Worked orders: GB18030 D7 FE is 94 × 39 + 93 = 3759, the last of its 3760 ranks. Big5 takes
  // 157 trail values per lead (40-7E, then A1-FE), so A4 A1 is 63 and A5 41 is 158. Shift_JIS
  // takes 188 per lead, skips trail 7F and jumps from lead 9F to E0, hence 188 × 31.
  const struct {
    const CharDistributionAnalyser* analyser;
    uint8_t b0, b1;
    int order;
  } cases[] = {
      {&eucKr, 0xB0, 0xA1, 0},          {&eucKr, 0xB1, 0xA2, 95},        {&eucKr, 0xAF, 0xA1, -1},
      {&gb18030, 0xB0, 0xA1, 0},        {&gb18030, 0xD7, 0xFE, 3759},    {&gb18030, 0xB0, 0x80, -1},
      {&gb18030, 0xA1, 0xA1, -1},       {&big5, 0xA4, 0x40, 0},          {&big5, 0xA4, 0xA1, 63},
      {&big5, 0xA5, 0x41, 158},         {&big5, 0xA3, 0xA1, -1},         {&eucTw, 0xC4, 0xA1, 0},
      {&eucTw, 0xC5, 0xA1, 94},         {&eucTw, 0xC3, 0xA1, -1},        {&sjis, 0x81, 0x40, 0},
      {&sjis, 0x81, 0x80, 63},          {&sjis, 0x82, 0x9F, 188 + 0x9F - 0x40 - 1},
      {&sjis, 0xE0, 0x40, 188 * 31},    {&sjis, 0xA0, 0x40, -1},         {&sjis, 0xF0, 0x40, -1},
      {&eucJp, 0xA1, 0xA1, 0},          {&eucJp, 0xA4, 0xA2, 3 * 94 + 1}, {&eucJp, 0x8E, 0xA1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.b0) + " " + std::to_string(c.b1));
    const std::vector<uint8_t> bytes = {c.b0, c.b1};
    EXPECT_EQ(c.analyser->GetOrder(bytes, 0), c.order);
    // Starting at the last byte leaves no room for a trail byte, whatever the pair.
    EXPECT_EQ(c.analyser->GetOrder(bytes, 1), -1);  // one byte left
  }
}

}  // namespace
