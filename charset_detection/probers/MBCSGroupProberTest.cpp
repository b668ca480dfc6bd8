/*
 * Checks the multi-byte group's filter, its match and reject paths, its tie rule and its status
 * text, using Repeat to build longer inputs.
 */
#include "charset_detection/probers/MBCSGroupProber.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core;
using Probers::MBCSGroupProber;
using Probers::ProbingState;

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TEST(MBCSGroupProber, KeepsHighBytesAndOneSeparator) {
  // Kept: 'a' as the first byte, C3 A9 and the 'c' after them, then E9 and the space after it.
  // 'b', 'd' and 'x' each follow an ASCII byte and are dropped.
  const std::vector<uint8_t> input = {'a', 'b', 0xC3, 0xA9, 'c', 'd', 0xE9, ' ', 'x'};
  const std::vector<uint8_t> expected = {'a', 0xC3, 0xA9, 'c', 0xE9, ' '};
  EXPECT_EQ(MBCSGroupProber::FilterHighBytes(input), expected);
}

TEST(MBCSGroupProber, UTF8MatchesFirst) {
  MBCSGroupProber group(Models::ModelSet{});
  // UTF-8 is member 0, so its match ends the chunk before the others, and the group reports 0.99
  // from its matched state.
  EXPECT_EQ(group.HandleData(Repeat({'x', 0xC3, 0xA9}, 5)), ProbingState::Matched);
  EXPECT_EQ(group.GetCharsetName(), "utf-8");
  EXPECT_EQ(group.GetConfidence(), 0.99f);
}

TEST(MBCSGroupProber, RejectsWhenEveryMemberRejects) {
  MBCSGroupProber group(Models::ModelSet{});
  // Every member rejects this single byte. With bestGuess_ still -1, the name falls back to member
  // 0.
  EXPECT_EQ(group.HandleData(std::vector<uint8_t>{0xFF}), ProbingState::Rejected);
  for (size_t i = 0; i < MBCSGroupProber::kMemberCount; ++i) EXPECT_FALSE(group.IsActive(i));
  EXPECT_EQ(group.GetConfidence(), 0.01f);
  EXPECT_EQ(group.GetCharsetName(), "utf-8");
}

TEST(MBCSGroupProber, ATieGoesToTheLowerIndex) {
  // EUC-KR (4) and CP949 (5) share the analyser and its table, so Korean text scores the same.
  const std::vector<uint16_t> ranks(2352, 0);
  MBCSGroupProber group(Models::ModelSet{.eucKrRanks = ranks});
  // Ten B0 A1 pairs leave the group searching, so the name and confidence below come from
  // FindBest.
  EXPECT_EQ(group.HandleData(Repeat({0xB0, 0xA1}, 10)), ProbingState::Searching);
  EXPECT_EQ(group.Member(4).GetConfidence(), group.Member(5).GetConfidence());
  EXPECT_EQ(group.GetCharsetName(), "euc-kr");
  std::string status;
  EXPECT_EQ(group.GetConfidence(&status), 0.99f);
  // CP949 also scores 0.99 but is not logged, because only a strictly greater confidence counts as
  // a new match.
  EXPECT_EQ(status,
            "Get confidence:\r\n"
            "-- new match found: confidence 0.01, index 1, charset shift-jis.\r\n"
            "-- new match found: confidence 0.99, index 4, charset euc-kr.\r\n"
            "Get confidence done.\r\n");
}

TEST(MBCSGroupProber, DumpStatusListsTheMembers) {
  const std::vector<uint16_t> ranks(2352, 0);
  MBCSGroupProber group(Models::ModelSet{.eucKrRanks = ranks});
  group.HandleData(Repeat({0xB0, 0xA1}, 10));
  const std::string status = group.DumpStatus();
  // The group is searching, so DumpStatus opens with the FindBest lines. UTF-8 has rejected and
  // shows as inactive.
  EXPECT_EQ(status.rfind("Get confidence:\r\n", 0), 0u);
  EXPECT_NE(status.find(" MBCS Group Prober --------begin status\r\n"), std::string::npos);
  EXPECT_NE(status.find(" MBCS inactive: utf-8 (i.e. confidence is too low).\r\n"), std::string::npos);
  EXPECT_NE(status.find(" MBCS 0.99: [cp949]\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(status.ends_with(" MBCS Group found best match [euc-kr] confidence 0.99.\r\n"));
}

}  // namespace
