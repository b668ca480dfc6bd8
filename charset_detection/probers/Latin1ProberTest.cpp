#include "charset_detection/probers/Latin1Prober.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::Probers::Latin1Prober;
using CharsetDetection::Core::Probers::ProbingState;

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

float Confidence(const std::vector<uint8_t>& bytes) {
  Latin1Prober prober;
  EXPECT_EQ(prober.HandleData(bytes), prober.GetState());
  return prober.GetConfidence();
}

TEST(Latin1Prober, BytesWindows1252LeavesUndefinedReject) {
  for (uint8_t b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    SCOPED_TRACE(b);
    Latin1Prober prober;
    EXPECT_EQ(prober.HandleData(std::vector<uint8_t>{'a', b, 'c'}), ProbingState::Rejected);
    EXPECT_EQ(prober.GetConfidence(), 0.01f);
  }
}

TEST(Latin1Prober, ScoresLetterClassPairs) {
  EXPECT_EQ(Confidence({}), 0.0f);
  EXPECT_EQ(Confidence(Bytes("voil\xE0 un caf\xE9")), 0.5f);  // only very likely pairs
  EXPECT_EQ(Confidence(Bytes("plain")), 0.5f);
  // One very unlikely pair (small letter, then accented capital) cancels twenty very likely ones.
  EXPECT_EQ(Confidence(Bytes(std::string(20, 'a') + "\xC0")), 0.0f);
  EXPECT_EQ(Confidence(Bytes(std::string(21, 'a') + "\xC0")), (21.0f / 22.0f - 20.0f * 1.0f / 22.0f) * 0.5f);
  // The segment before a tag goes with the tag, undefined byte and all.
  EXPECT_EQ(Confidence(Bytes("x\x81<b>caf\xE9")), 0.5f);
}

TEST(Latin1Prober, CanScoreExactlyTheDetectorsThreshold) {
  // (C0 C6) x 6: six likely pairs (accented capital, then capital) between very likely ones;
  // then 32 small letters and one accented capital: 38 very likely, 6 likely and 1 very unlikely
  // pair, (38/45 - 20/45) x 0.5 = 0.2f.
  std::string text;
  for (int i = 0; i < 6; ++i) text += "\xC0\xC6";
  text += std::string(32, 'a') + "\xC0";
  EXPECT_EQ(Confidence(Bytes(text)), 0.2f);
}

TEST(Latin1Prober, DumpStatusShowsTheConfidence) {
  Latin1Prober prober;
  prober.HandleData(Bytes("caf\xE9"));
  EXPECT_EQ(prober.DumpStatus(), " Latin1Prober: 0.5 [windows-1252]\r\n");
  EXPECT_EQ(prober.GetCharsetName(), "windows-1252");
}

}  // namespace
