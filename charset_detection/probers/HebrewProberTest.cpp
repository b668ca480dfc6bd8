#include "charset_detection/probers/HebrewProber.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::Probers::CharsetProber;
using CharsetDetection::Core::Probers::HebrewProber;
using CharsetDetection::Core::Probers::ProbingState;

// A model prober reduced to what the Hebrew decision reads: a confidence and a state.
class FakeProber final : public CharsetProber {
 public:
  FakeProber(float confidence, ProbingState state) : confidence_(confidence) { state_ = state; }
  ProbingState HandleData(std::span<const uint8_t>) override { return state_; }
  void Reset() override {}
  std::string_view GetCharsetName() const override { return "fake"; }
  float GetConfidence(std::string* = nullptr) const override { return confidence_; }

 private:
  float confidence_;
};

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

std::string_view Decide(const std::vector<uint8_t>& text, float logical = 0.5f, float visual = 0.5f) {
  FakeProber logicalProber(logical, ProbingState::Searching);
  FakeProber visualProber(visual, ProbingState::Searching);
  HebrewProber prober;
  prober.SetModelProbers(&logicalProber, &visualProber);
  EXPECT_EQ(prober.HandleData(text), ProbingState::Searching);
  EXPECT_EQ(prober.GetConfidence(), 0.0f);
  return prober.GetCharsetName();
}

TEST(HebrewProber, FinalLettersBeforeSpacesMeanLogicalText) {
  // "אבך " five times: each word ends with final kaf.
  EXPECT_EQ(Decide(Repeat({0xE0, 0xE1, 0xEA, 0x20}, 5)), "windows-1255");
  // Four are not enough on their own: the models decide.
  EXPECT_EQ(Decide(Repeat({0xE0, 0xE1, 0xEA, 0x20}, 4), 0.5f, 0.7f), "iso-8859-8");
}

TEST(HebrewProber, FinalLettersAfterSpacesMeanVisualText) {
  // Reversed words: the final form comes first.
  EXPECT_EQ(Decide(Repeat({0xEA, 0xE1, 0xE0, 0x20}, 5)), "iso-8859-8");
  // Normal forms of the final letters before a space also point to visual text.
  EXPECT_EQ(Decide(Repeat({0xE0, 0xE1, 0xEB, 0x20}, 5)), "iso-8859-8");
}

TEST(HebrewProber, ModelsDecideWhenTheLettersDoNot) {
  const std::vector<uint8_t> neutral = Repeat({0xE0, 0xE1, 0xE2, 0x20}, 5);
  EXPECT_EQ(Decide(neutral, 0.6f, 0.5f), "windows-1255");
  EXPECT_EQ(Decide(neutral, 0.5f, 0.6f), "iso-8859-8");
  EXPECT_EQ(Decide(neutral, 0.505f, 0.5f), "windows-1255");  // within 0.01: score 0 says logical
  // One visual sign and models within 0.01: the negative score decides.
  EXPECT_EQ(Decide({0x20, 0xEA, 0xE1, 0x20}, 0.5f, 0.505f), "iso-8859-8");
}

TEST(HebrewProber, RejectedOnlyWhenBothModelsAre) {
  FakeProber rejected(0.0f, ProbingState::Rejected);
  FakeProber searching(0.5f, ProbingState::Searching);
  HebrewProber prober;
  prober.SetModelProbers(&rejected, &searching);
  EXPECT_EQ(prober.GetState(), ProbingState::Searching);
  prober.SetModelProbers(&rejected, &rejected);
  EXPECT_EQ(prober.GetState(), ProbingState::Rejected);
  EXPECT_EQ(prober.HandleData(std::vector<uint8_t>{0xE0, 0xEA, 0x20}), ProbingState::Rejected);
  EXPECT_EQ(prober.FinalCharLogicalScore(), 0);
}

TEST(HebrewProber, DumpStatusShowsBothScores) {
  FakeProber model(0.5f, ProbingState::Searching);
  HebrewProber prober;
  prober.SetModelProbers(&model, &model);
  prober.HandleData(Repeat({0xE0, 0xE1, 0xEA, 0x20}, 3));
  prober.HandleData(std::vector<uint8_t>{0xEA, 0xE1, 0x20});
  EXPECT_EQ(prober.DumpStatus(), "  HEB: 3 - 1 [Logical-Visual score]\r\n");
  EXPECT_TRUE(HebrewProber::IsFinal(0xF5));
  EXPECT_FALSE(HebrewProber::IsFinal(0xF6));
}

}  // namespace
