/*
 * Tests the Japanese context analyser through its EUC-JP subclass, using a synthetic table where
 * every pair is typical (category 3) except those after order 1. It checks the threshold of more
 * than four pairs, how non-hiragana break the chain of pairs, and the stop after a thousand pairs.
 * It also checks each subclass's hiragana range and the fallback when the table is missing.
 */
#include "charset_detection/analyzers/JapaneseContextAnalyser.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core::Analyzers::Japanese;

// Category 3 everywhere except after "あ" (order 1), where every pair is category 0.
std::vector<uint8_t> ContextTable() {
  std::vector<uint8_t> table(83 * 83, 3);
  // The row is the previous character, so only pairs whose first hiragana has order 1 are rare.
  for (size_t current = 0; current < 83; ++current) table[1 * 83 + current] = 0;
  return table;
}

// EUC-JP hiragana of order `order`.
std::vector<uint8_t> Hiragana(int order) { return {0xA4, static_cast<uint8_t>(0xA1 + order)}; }

TEST(JapaneseContextAnalyser, NeedsMoreThanFourPairs) {
  const std::vector<uint8_t> table = ContextTable();
  EUCJPContextAnalyser analyser(table);
  // Five characters make four pairs, since the first has no predecessor.
  for (int i = 0; i < 5; ++i) analyser.HandleOneChar(Hiragana(2), 0, 2);
  EXPECT_EQ(analyser.TotalPairs(), 4u);
  EXPECT_EQ(analyser.GetConfidence(), -1.0f);
  analyser.HandleOneChar(Hiragana(1), 0, 2);  // pair (2, 1): category 3
  // Five pairs with none in category 0 give 5/5.
  EXPECT_EQ(analyser.GetConfidence(), 1.0f);
  analyser.HandleOneChar(Hiragana(5), 0, 2);  // pair (1, 5): category 0
  // Six pairs with one in category 0 give 5/6.
  EXPECT_EQ(analyser.GetConfidence(), 5.0f / 6.0f);
}

TEST(JapaneseContextAnalyser, OtherCharactersBreakTheChain) {
  const std::vector<uint8_t> table = ContextTable();
  EUCJPContextAnalyser analyser(table);
  analyser.HandleOneChar(Hiragana(2), 0, 2);
  analyser.HandleOneChar(std::vector<uint8_t>{0xB0, 0xA1}, 0, 2);  // a kanji
  analyser.HandleOneChar(Hiragana(2), 0, 2);
  analyser.HandleOneChar(std::vector<uint8_t>{'a'}, 0, 1);
  analyser.HandleOneChar(Hiragana(2), 0, 2);
  // Each hiragana so far follows a non-hiragana, so no pair has formed; the next call pairs order
  // 2 with order 3.
  EXPECT_EQ(analyser.TotalPairs(), 0u);
  analyser.HandleOneChar(Hiragana(3), 0, 2);
  EXPECT_EQ(analyser.TotalPairs(), 1u);
}

TEST(JapaneseContextAnalyser, StopsAfterMoreThanAThousandPairs) {
  const std::vector<uint8_t> table = ContextTable();
  EUCJPContextAnalyser analyser(table);
  for (int i = 0; i < 5000; ++i) analyser.HandleOneChar(Hiragana(2), 0, 2);
  // Of the 5000 characters, counting stopped after the 1001st pair, because the stop is tested
  // before each character.
  EXPECT_EQ(analyser.TotalPairs(), 1001u);
  EXPECT_TRUE(analyser.GotEnoughData());
  analyser.Reset();
  EXPECT_EQ(analyser.TotalPairs(), 0u);
  EXPECT_EQ(analyser.GetConfidence(), -1.0f);
}

TEST(JapaneseContextAnalyser, OrdersOfHiragana) {
  const std::vector<uint8_t> none;
  const EUCJPContextAnalyser eucJp(none);
  const SJISContextAnalyser sjis(none);
  EXPECT_EQ(eucJp.GetOrder(std::vector<uint8_t>{0xA4, 0xA1}, 0), 0);
  EXPECT_EQ(eucJp.GetOrder(std::vector<uint8_t>{0xA4, 0xF3}, 0), 82);
  EXPECT_EQ(eucJp.GetOrder(std::vector<uint8_t>{0xA4, 0xF4}, 0), -1);
  EXPECT_EQ(eucJp.GetOrder(std::vector<uint8_t>{0xA5, 0xA1}, 0), -1);  // katakana
  EXPECT_EQ(sjis.GetOrder(std::vector<uint8_t>{0x82, 0x9F}, 0), 0);
  EXPECT_EQ(sjis.GetOrder(std::vector<uint8_t>{0x82, 0xF1}, 0), 82);
  EXPECT_EQ(sjis.GetOrder(std::vector<uint8_t>{0x82, 0x9E}, 0), -1);
  // A single byte is too short to read a pair.
  EXPECT_EQ(sjis.GetOrder(std::vector<uint8_t>{0x82}, 0), -1);
}

TEST(JapaneseContextAnalyser, AMissingTableReadsAsCategoryZero) {
  EUCJPContextAnalyser analyser({});
  for (int i = 0; i < 10; ++i) analyser.HandleOneChar(Hiragana(2), 0, 2);
  // All nine pairs read as category 0, so the typical share is 0.
  EXPECT_EQ(analyser.GetConfidence(), 0.0f);
}

}  // namespace
