/*
 * Tests the multi-byte CJK probers against tiny model tables. The tests cover characters split
 * between feeds, where the Japanese context analyser reads a finished character, how the Japanese
 * confidence combines both analysers, when the shortcut to Matched fires, and what the state
 * machines decide with no tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "charset_detection/probers/CjkProber.h"

namespace {

using namespace CharsetDetection::Core;
using Probers::ProbingState;
using namespace Probers::MultiByte;

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Every character frequent, every hiragana pair category 3.
struct MicroModels {
  std::vector<uint16_t> eucKr = std::vector<uint16_t>(2352, 0);
  std::vector<uint16_t> sjis = std::vector<uint16_t>(4368, 0);
  std::vector<uint8_t> context = std::vector<uint8_t>(83 * 83, 3);
  Models::ModelSet Set() const { return {.eucKrRanks = eucKr, .sjisRanks = sjis, .hiraganaContext = context}; }
};

TEST(CjkProber, ACharacterSplitBetweenFeedsIsCounted) {
  const MicroModels micro;
  const Models::ModelSet models = micro.Set();
  Korean::EUCKRProber whole(models);
  whole.HandleData(Repeat({0xB0, 0xA1}, 3));
  Korean::EUCKRProber pieces(models);
  // Fed one byte at a time, each 0xA1 completes its character in a later feed than its 0xB0, so it
  // is counted through the prober's two-byte carry buffer.
  for (uint8_t b : Repeat({0xB0, 0xA1}, 3)) pieces.HandleData(std::vector<uint8_t>{b});
  EXPECT_EQ(whole.DistributionAnalyser().TotalChars(), 3u);
  EXPECT_EQ(pieces.DistributionAnalyser().TotalChars(), 3u);
}

TEST(CjkProber, JapaneseContextReadsTheCharacterThatEnded) {
  const MicroModels micro;
  const Models::ModelSet models = micro.Set();
  // Shift_JIS hiragana with a half-width katakana and an ASCII byte in between, whole and byte by
  // byte: the pairs counted are the same.
  const std::vector<uint8_t> sjisText = {0x82, 0xA0, 0x82, 0xA2, 0xB1, 0x82, 0xA4,
                                         0x82, 0xA6, 0x41, 0x82, 0xA8, 0x82, 0xA9};
  Japanese::SJISProber whole(models);
  whole.HandleData(sjisText);
  Japanese::SJISProber pieces(models);
  for (uint8_t b : sjisText) pieces.HandleData(std::vector<uint8_t>{b});
  // The hiragana pairs are 82A0-82A2, 82A4-82A6 and 82A8-82A9. The katakana byte 0xB1 and the 'A'
  // break the chain between them.
  EXPECT_EQ(whole.ContextAnalyser().TotalPairs(), 3u);
  EXPECT_EQ(pieces.ContextAnalyser().TotalPairs(), 3u);
  // Six of the eight characters are two-byte hiragana. The single-byte 0xB1 and 'A' are not in the
  // total.
  EXPECT_EQ(whole.DistributionAnalyser().TotalChars(), 6u);

  const std::vector<uint8_t> eucJpText = {0xA4, 0xA2, 0xA4, 0xA4, 0x8E, 0xB1, 0xA4, 0xA6, 0xA4, 0xA8};
  Japanese::EUCJPProber eucJp(models);
  eucJp.HandleData(eucJpText);
  // Here 0x8E 0xB1 breaks the chain, which leaves the pairs A4A2-A4A4 and A4A6-A4A8.
  EXPECT_EQ(eucJp.ContextAnalyser().TotalPairs(), 2u);
}

TEST(CjkProber, JapaneseConfidenceIsTheBetterOfBothAnalysers) {
  MicroModels micro;
  micro.sjis.assign(4368, 600);  // nothing frequent: the distribution says 0.01
  const Models::ModelSet models = micro.Set();
  Japanese::EUCJPProber prober(models);
  prober.HandleData(Repeat({0xA4, 0xA2}, 5));  // 4 pairs: the context has no verdict yet
  EXPECT_EQ(prober.GetConfidence(), 0.01f);
  // A sixth character makes five pairs, and the context's 1.0 now beats the distribution's 0.01.
  prober.HandleData(std::vector<uint8_t>{0xA4, 0xA2});
  EXPECT_EQ(prober.GetConfidence(), 1.0f);
}

TEST(CjkProber, MatchesOnlyAfterEnoughData) {
  const MicroModels micro;
  const Models::ModelSet models = micro.Set();
  // More than 1024 characters for the distribution-only probers.
  Korean::EUCKRProber korean(models);
  // 1024 characters give a confidence of 0.99 but are not yet enough data. The 1025th character
  // is, and 0.99 is above the 0.95 shortcut threshold.
  EXPECT_EQ(korean.HandleData(Repeat({0xB0, 0xA1}, 1024)), ProbingState::Searching);
  EXPECT_EQ(korean.GetConfidence(), 0.99f);
  EXPECT_EQ(korean.HandleData(std::vector<uint8_t>{0xB0, 0xA1}), ProbingState::Matched);
  // More than 100 hiragana pairs for the Japanese ones.
  Japanese::EUCJPProber japanese(models);
  // 101 characters make 100 pairs, which is not more than the threshold. The 102nd character makes
  // 101 pairs.
  EXPECT_EQ(japanese.HandleData(Repeat({0xA4, 0xA2}, 101)), ProbingState::Searching);
  EXPECT_EQ(japanese.HandleData(std::vector<uint8_t>{0xA4, 0xA2}), ProbingState::Matched);
}

TEST(CjkProber, TheStateMachineDecidesWithoutTables) {
  const Models::ModelSet none;
  Chinese::GB18030Prober gb18030(none);
  EXPECT_EQ(gb18030.HandleData(std::vector<uint8_t>{0x81, 0x30, 0x81, 0x30}), ProbingState::Matched);
  Chinese::Big5Prober big5(none);
  EXPECT_EQ(big5.HandleData(std::vector<uint8_t>{0xA4, 0x7F}), ProbingState::Rejected);
  EXPECT_EQ(big5.GetCharsetName(), "big5");
  Korean::CP949Prober cp949(none);
  // Two thousand characters with empty rank tables still give 0.01, below the 0.95 shortcut, so
  // CP949 keeps searching.
  EXPECT_EQ(cp949.HandleData(Repeat({0xB0, 0xA1}, 2000)), ProbingState::Searching);
  EXPECT_EQ(cp949.GetConfidence(), 0.01f);
  EXPECT_EQ(cp949.GetCharsetName(), "cp949");
}

}  // namespace
