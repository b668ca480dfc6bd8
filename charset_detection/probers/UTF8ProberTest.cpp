/*
 * Checks the UTF-8 prober's confidence curve, the five-character match point, counting across
 * one-byte feeds, and rejection of malformed bytes.
 */
#include "charset_detection/probers/UTF8Prober.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::Probers::ProbingState;
using CharsetDetection::Core::Probers::MultiByte::UTF8Prober;

// Concatenates `times` copies of `unit`; zero copies give an empty buffer.
std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TEST(UTF8Prober, ConfidenceGrowsWithEachMultiByteCharacter) {
  float unlike = 0.99f;
  // n = 0 gives 1 - 0.99 = 0.01, and from n = 6 on the fixed 0.99 applies.
  for (size_t n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    UTF8Prober prober;
    const ProbingState state = prober.HandleData(Repeat({0xC3, 0xA9}, n));
    const float expected = n >= 6 ? 0.99f : 1.0f - unlike;
    EXPECT_EQ(prober.GetConfidence(), expected);
    // Five characters (about 0.969) are enough to match.
    EXPECT_EQ(state, n >= 5 ? ProbingState::Matched : ProbingState::Searching);
    unlike *= 0.5f;
  }
}

TEST(UTF8Prober, FourCharactersStaySearching) {
  UTF8Prober prober;
  EXPECT_EQ(prober.HandleData(Repeat({0xC3, 0xA9}, 4)), ProbingState::Searching);
  // 0.99 x 0.5^4 = 0.0619, which leaves 0.938.
  EXPECT_EQ(prober.GetConfidence(), 1.0f - 0.99f * 0.0625f);
  EXPECT_NEAR(prober.GetConfidence(), 0.938, 0.001);
}

TEST(UTF8Prober, CountsCharactersAcrossFeeds) {
  UTF8Prober prober;
  const std::vector<uint8_t> text = {0xE2, 0x82, 0xAC, 0x41, 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9};
  // Each byte goes in its own call, so the 3-, 4- and 2-byte sequences are counted only because
  // the machine keeps its state between calls. The single 0x41 adds nothing.
  for (uint8_t b : text) prober.HandleData(std::vector<uint8_t>{b});
  EXPECT_EQ(prober.GetConfidence(), 1.0f - 0.99f * 0.5f * 0.5f * 0.5f);
}

TEST(UTF8Prober, RejectsBytesOutsideItsSyntax) {
  // In the last case, 0x80 after an ASCII byte is a continuation byte with no lead byte. The other
  // cases are single bytes this model does not accept.
  const std::vector<std::vector<uint8_t>> cases = {{0xC0}, {0xFE}, {0xFF}, {0x0E}, {0x0F}, {0x1B}, {0x41, 0x80}};
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.back());
    UTF8Prober prober;
    EXPECT_EQ(prober.HandleData(bytes), ProbingState::Rejected);
  }
}

}  // namespace
