/*
 * Tests the prober with a five-letter model whose matrix is asymmetric, so reading pairs forward
 * and reversed gives different counts. The tests check the counters, each step of the confidence
 * formula, the 0.01 floor and 0.99 cap, rejection on an undefined byte, the 1024-pair threshold,
 * the matrix size check and the status text.
 */
#include "charset_detection/probers/SingleByteCharSetProber.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core;
using Probers::ProbingState;
using Probers::SingleByteCharSetProber;

// Letters E0-E3 have orders 0-3 (N = 4), E4 is a rarer letter (order 4); 01 is a control, FF
// undefined, everything else an other non-letter.
struct MicroModel {
  std::array<uint8_t, 256> map{};
  std::vector<uint8_t> matrix;
  float ratio = 0.9f;

  explicit MicroModel(std::vector<uint8_t> cells) : matrix(std::move(cells)) {
    map.fill(Models::kOtherNonLetter);
    // Order 4 is a letter but not below N = 4, so E4 adds to TotalChars and never forms a pair.
    for (uint8_t order = 0; order <= 4; ++order) map[0xE0 + order] = order;
    map[0x01] = Models::kControl;
    map[0xFF] = Models::kIllegal;
  }
  // With N = 4 the matrix must hold exactly 16 cells, or the prober counts no pairs.
  Models::SequenceModel Model() const { return {map, matrix, 4, ratio, "x-test", "Test"}; }
};

// Row = previous order, column = current order.
const std::vector<uint8_t> kAsymmetric = {
    0, 3, 3, 3,  //
    0, 0, 2, 1,  //
    1, 0, 0, 3,  //
    0, 2, 0, 0,  //
};

TEST(SingleByteCharSetProber, ConfidenceFollowsEachStepOfTheFormula) {
  const MicroModel micro(kAsymmetric);
  // Orders 0 1 2 3 4 0 2 ctrl 3 1: nine letters, eight frequent, one control; the pairs are
  // (0,1)=3 (1,2)=2 (2,3)=3 (0,2)=3 (3,1)=2.
  const std::vector<uint8_t> text = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE0, 0xE2, 0x01, 0xE3, 0xE1};
  SingleByteCharSetProber prober(micro.Model());
  EXPECT_EQ(prober.HandleData(text), ProbingState::Searching);
  EXPECT_EQ(prober.TotalSequences(), 5u);
  EXPECT_EQ(prober.SequenceCount(3), 3u);
  EXPECT_EQ(prober.SequenceCount(2), 2u);
  EXPECT_EQ(prober.TotalChars(), 9u);
  // 3 of 5 pairs are positive, giving 0.6. Dividing by the ratio gives 0.667, the weight 3 + 2 x
  // 0.25 gives 2.333, dividing by 9 gives 0.259, and the two 8/9 factors give 0.2049.
  float r = 3.0f / 5.0f;
  r = r / 0.9f;
  r = r * (3.0f + 2.0f * 0.25f);
  r = r / 9.0f;
  r = 8.0f * r / 9.0f;  // (total - control) x r / total
  r = 8.0f * r / 9.0f;  // frequent x r / total
  // Exact equality holds because these are the same float operations in the same order.
  EXPECT_EQ(prober.GetConfidence(), r);
}

TEST(SingleByteCharSetProber, ReversedReadsPairsBackwards) {
  const MicroModel micro(kAsymmetric);
  const std::vector<uint8_t> text = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE0, 0xE2, 0x01, 0xE3, 0xE1};
  SingleByteCharSetProber prober(micro.Model(), /*reversed=*/true);
  prober.HandleData(text);
  // (1,0)=0 (2,1)=0 (3,2)=0 (2,0)=1 (1,3)=1.
  EXPECT_EQ(prober.SequenceCount(0), 3u);
  EXPECT_EQ(prober.SequenceCount(1), 2u);
  // No pair reaches category 3, so the first factor, and with it the whole product, is zero.
  EXPECT_EQ(prober.GetConfidence(), 0.0f);
}

TEST(SingleByteCharSetProber, WithoutPairsTheConfidenceIsLow) {
  const MicroModel micro(kAsymmetric);
  SingleByteCharSetProber prober(micro.Model());
  // The space and the rare E4 break every run, so no pair is counted and the floor applies.
  prober.HandleData(std::vector<uint8_t>{0xE0, ' ', 0xE1, 0xE4, 0xE2});
  EXPECT_EQ(prober.GetConfidence(), 0.01f);
  // A sure score is reported as 0.99.
  MicroModel sure(std::vector<uint8_t>(16, 3));
  sure.ratio = 0.5f;
  SingleByteCharSetProber sureProber(sure.Model());
  // Two positive pairs over three letters give 1 / 0.5 x 2 / 3 = 1.33, which is capped.
  sureProber.HandleData(std::vector<uint8_t>{0xE0, 0xE1, 0xE2});
  EXPECT_EQ(sureProber.GetConfidence(), 0.99f);
}

TEST(SingleByteCharSetProber, AnUndefinedByteRejectsAtOnce) {
  const MicroModel micro(kAsymmetric);
  SingleByteCharSetProber prober(micro.Model());
  EXPECT_EQ(prober.HandleData(std::vector<uint8_t>{0xE0, 0xE1, 0xFF, 0xE2, 0xE3}), ProbingState::Rejected);
  EXPECT_EQ(prober.TotalSequences(), 1u);  // nothing after FF was read
  EXPECT_EQ(prober.TotalChars(), 2u);
}

TEST(SingleByteCharSetProber, DecidesOnlyAfterMoreThan1024Pairs) {
  MicroModel good(std::vector<uint8_t>(16, 3));
  std::vector<uint8_t> letters(1025, 0xE0);  // 1024 pairs (0,0)
  SingleByteCharSetProber positive(good.Model());
  // 1024 pairs is not more than the threshold, so no decision is made even though the score
  // already exceeds 0.95. One more byte makes 1025 pairs.
  EXPECT_EQ(positive.HandleData(letters), ProbingState::Searching);
  EXPECT_GT(positive.GetConfidence(), 0.95f);
  EXPECT_EQ(positive.HandleData(std::vector<uint8_t>{0xE0}), ProbingState::Matched);

  MicroModel bad(std::vector<uint8_t>(16, 0));
  SingleByteCharSetProber negative(bad.Model());
  EXPECT_EQ(negative.HandleData(letters), ProbingState::Searching);
  // With every cell in category 0 the score is 0, which is below 0.05.
  EXPECT_EQ(negative.HandleData(std::vector<uint8_t>{0xE0}), ProbingState::Rejected);
}

TEST(SingleByteCharSetProber, AMatrixOfTheWrongSizeCountsNoPairs) {
  MicroModel micro(std::vector<uint8_t>(15, 3));
  SingleByteCharSetProber prober(micro.Model());
  prober.HandleData(std::vector<uint8_t>{0xE0, 0xE1, 0xE2});
  EXPECT_EQ(prober.TotalSequences(), 0u);
  EXPECT_EQ(prober.GetConfidence(), 0.01f);
}

TEST(SingleByteCharSetProber, DumpStatusShowsTheConfidence) {
  MicroModel micro(std::vector<uint8_t>(16, 3));
  micro.ratio = 1.0f;
  SingleByteCharSetProber prober(micro.Model());
  // Before any data there are no pairs, so the floor 0.01 shows.
  EXPECT_EQ(prober.DumpStatus(), "  SBCS: 0.01 [x-test]\r\n");
  prober.HandleData(std::vector<uint8_t>{0xE0, 0xE1});  // one typical pair in two letters: 0.5
  EXPECT_EQ(prober.DumpStatus(), "  SBCS: 0.50 [x-test]\r\n");
  // E2 pairs with the E1 kept from the previous call, because lastOrder_ survives between feeds.
  prober.HandleData(std::vector<uint8_t>{0xE2});  // two in three: 2/3
  EXPECT_EQ(prober.DumpStatus(), "  SBCS: 0.6666667 [x-test]\r\n");
}

}  // namespace
