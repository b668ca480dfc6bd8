/*
 * Tests the single-byte group: member layout against the language table, the tie rule, the Hebrew
 * decision's naming, the empty-filter path, retirement on an undefined byte and the constructor's
 * order checks. Repeat and LetterMap build the inputs, and LetterMap gives 27 bytes letter orders
 * so hand-made models can be scored.
 */
#include "charset_detection/probers/SBCSGroupProber.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_detection/models/SingleByteLanguages.h"

namespace {

using namespace CharsetDetection::Core;
using Probers::ProbingState;
using Probers::SBCSGroupProber;
using Probers::SingleByteCharSetProber;

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// A map giving bytes E0-FA the orders 0-26; every other byte is an other non-letter.
std::array<uint8_t, 256> LetterMap() {
  std::array<uint8_t, 256> map{};
  map.fill(Models::kOtherNonLetter);
  // E0 gets order 0 and FA order 26; the other 229 bytes stay kOtherNonLetter.
  for (int b = 0xE0; b <= 0xFA; ++b) map[static_cast<size_t>(b)] = static_cast<uint8_t>(b - 0xE0);
  return map;
}

TEST(SBCSGroupProber, MembersFollowTheLanguageTable) {
  SBCSGroupProber group(Models::ModelSet{});
  const struct {
    size_t index;
    std::string_view language;
    std::string_view charset;
    size_t sampleSize;
    float ratio;
  } cases[] = {
      {0, "Russian", "windows-1251", 64, 0.976601f},    {5, "Russian", "ibm855", 64, 0.976601f},
      {6, "Greek", "iso-8859-7", 46, 0.9584191f},       {9, "Bulgarian", "windows-1251", 64, 0.969392f},
      {13, "Thai", "tis-620", 64, 0.88157207f},         {15, "French", "iso-8859-1", 38, 0.99705786f},
      {18, "Spanish", "iso-8859-1", 33, 0.99703854f},   {23, "German", "ibm850", 31, 0.99340415f},
      {26, "Esperanto", "iso-8859-3", 35, 0.99429804f}, {31, "Vietnamese", "viscii", 55, 0.9321889f},
      {46, "Maltese", "iso-8859-3", 31, 0.9959116f},    {60, "Polish", "ibm852", 37, 0.9894532f},
      {78, "Estonian", "windows-1252", 33, 0.99727213f}, {90, "Romanian", "ibm852", 33, 0.99776256f},
      {100, "Swedish", "windows-1252", 31, 0.9973235f},
  };
  // Even from an empty ModelSet, each listed member carries its language, charset, sample size and
  // ratio, and none of them reads reversed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const auto* member = dynamic_cast<const SingleByteCharSetProber*>(&group.Member(c.index));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Model().language, c.language);
    EXPECT_EQ(member->GetCharsetName(), c.charset);
    EXPECT_EQ(member->Model().sampleSize, c.sampleSize);
    EXPECT_EQ(member->Model().typicalPositiveRatio, c.ratio);
    EXPECT_FALSE(member->IsReversed());
  }
  // Index 10 is the decision. Members 11 and 12 read the same Hebrew model, and only 12 reads it
  // reversed.
  EXPECT_NE(dynamic_cast<const Probers::HebrewProber*>(&group.Member(10)), nullptr);
  const auto* logical = dynamic_cast<const SingleByteCharSetProber*>(&group.Member(11));
  const auto* visual = dynamic_cast<const SingleByteCharSetProber*>(&group.Member(12));
  ASSERT_NE(logical, nullptr);
  ASSERT_NE(visual, nullptr);
  EXPECT_FALSE(logical->IsReversed());
  EXPECT_TRUE(visual->IsReversed());
  EXPECT_EQ(visual->Model().language, "Hebrew");
  EXPECT_EQ(visual->Model().sampleSize, 64u);
  EXPECT_EQ(visual->Model().typicalPositiveRatio, 0.984004f);
}

TEST(SBCSGroupProber, ATieGoesToTheLowerIndex) {
  // French (15) and Spanish (18) with the same map and all pairs typical: both score 0.99.
  const std::array<uint8_t, 256> map = LetterMap();
  // Every cell holds 3, so no pair of orders is scored differently from another and the two models
  // come out equal.
  const std::vector<uint8_t> french(38 * 38, 3);
  const std::vector<uint8_t> spanish(33 * 33, 3);
  const std::array<Models::LanguageMatrix, 2> matrices = {Models::LanguageMatrix{"French", 38, french},
                                                          Models::LanguageMatrix{"Spanish", 33, spanish}};
  const std::array<Models::CharToOrderMap, 2> maps = {Models::CharToOrderMap{"French", "iso-8859-1", map},
                                                      Models::CharToOrderMap{"Spanish", "iso-8859-1", map}};
  SBCSGroupProber group(Models::ModelSet{.matrices = matrices, .maps = maps});
  // One word of 500 letters: 499 pairs (fewer than 1024, so nobody decides).
  EXPECT_EQ(group.HandleData(Repeat({0xE0, 0xE1}, 250)), ProbingState::Searching);
  EXPECT_EQ(group.Member(15).GetConfidence(), 0.99f);
  EXPECT_EQ(group.Member(18).GetConfidence(), 0.99f);
  std::string status;
  EXPECT_EQ(group.GetConfidence(&status), 0.99f);
  EXPECT_NE(status.find("-- new match found: confidence 0.99, index 15, charset iso-8859-1.\r\n"), std::string::npos);
  // Spanish's equal 0.99 is not greater, so FindBest never logs index 18.
  EXPECT_EQ(status.find("index 18"), std::string::npos);
}

TEST(SBCSGroupProber, HebrewMembersReportTheDecision) {
  const std::array<uint8_t, 256> map = LetterMap();
  const std::vector<uint8_t> matrix(64 * 64, 3);
  const std::array<Models::LanguageMatrix, 1> matrices = {Models::LanguageMatrix{"Hebrew", 64, matrix}};
  const std::array<Models::CharToOrderMap, 1> maps = {Models::CharToOrderMap{"Hebrew", "windows-1255", map}};
  // The same ModelSet builds a fresh group for each case, so the two texts' counts never mix.
  const Models::ModelSet models{.matrices = matrices, .maps = maps};
  const struct {
    std::vector<uint8_t> text;
    std::string_view charset;
  } cases[] = {
      {Repeat({0xE0, 0xE1, 0xEA, ' '}, 5), "windows-1255"},  // finals before spaces
      {Repeat({0xEA, 0xE1, 0xE0, ' '}, 5), "iso-8859-8"},    // finals after spaces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    SBCSGroupProber group(models);
    group.HandleData(c.text);
    EXPECT_GT(group.GetConfidence(), 0.5f);
    // The group's name and both readings' names all agree with the decision's choice.
    EXPECT_EQ(group.GetCharsetName(), c.charset);
    EXPECT_EQ(group.Member(11).GetCharsetName(), c.charset);
    EXPECT_EQ(group.Member(12).GetCharsetName(), c.charset);
  }
}

TEST(SBCSGroupProber, ASCIIWordsLeaveTheGroupUntouched) {
  SBCSGroupProber group(Models::DefaultModels());
  // Words without high bytes are filtered away, so no member is fed and none can reject.
  EXPECT_EQ(group.HandleData(std::vector<uint8_t>{'p', 'l', 'a', 'i', 'n', ' ', 'w', 'o', 'r', 'd', 's'}),
            ProbingState::Searching);
  EXPECT_EQ(group.GetConfidence(), 0.01f);  // every member still at its start value
  for (size_t i = 0; i < SBCSGroupProber::kMemberCount; ++i) EXPECT_TRUE(group.IsActive(i));
}

TEST(SBCSGroupProber, AnUndefinedByteRetiresTheMember) {
  // 98 is undefined in windows-1251, so Russian (0) and Bulgarian (9) in that code page drop out.
  SBCSGroupProber group(Models::DefaultModels());
  // Only the members that reject are cleared from isActive_; the group keeps searching while
  // others remain.
  group.HandleData(std::vector<uint8_t>{0xEF, 0xF0, 0x98, 0xE8});
  EXPECT_FALSE(group.IsActive(0));
  EXPECT_FALSE(group.IsActive(9));
  EXPECT_TRUE(group.IsActive(1));
}

TEST(SBCSGroupProber, RefusesModelsOutOfOrder) {
  std::vector<Models::SequenceModel> models = Models::SingleByteSequenceModels(Models::ModelSet{});
  ASSERT_EQ(models.size(), 99u);
  EXPECT_NO_THROW(SBCSGroupProber{models});
  // Moving Hebrew to index 11 keeps the count at 99 but fails the position check.
  std::swap(models[10], models[11]);
  EXPECT_ANY_THROW(SBCSGroupProber{models});
  // Dropping the last model leaves 98, which fails the count check as well.
  models.pop_back();
  EXPECT_ANY_THROW(SBCSGroupProber{models});
}

}  // namespace
