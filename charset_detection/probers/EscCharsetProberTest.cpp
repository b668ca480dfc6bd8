#include "charset_detection/probers/EscCharsetProber.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::Probers::EscCharsetProber;
using CharsetDetection::Core::Probers::ProbingState;

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(EscCharsetProber, NamesTheEscapeSequenceItConfirms) {
  const struct {
    std::string input;
    std::string_view charset;
  } cases[] = {
      {"\x1B$B", "iso-2022-jp"},
      {"abc \x1B$B$3$s \x1B(B", "iso-2022-jp"},
      {"\x1B$)C", "iso-2022-kr"},
      {"text ~{<:Ky~} more", "hz-gb-2312"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    EscCharsetProber prober;
    EXPECT_EQ(prober.HandleData(Bytes(c.input)), ProbingState::Matched);
    EXPECT_EQ(prober.GetCharsetName(), c.charset);
    EXPECT_EQ(prober.GetConfidence(), 0.99f);
  }
}

// ESC $ retires the HZ machine (ESC is illegal in HZ) and then the ISO-2022-CN one ("$" is no
// class of its own there); the live JP machine must stay in the active range to see "B".
TEST(EscCharsetProber, RetiringAMachineKeepsTheLiveOnes) {
  EscCharsetProber prober;
  for (uint8_t b : Bytes("\x1B$B")) prober.HandleData(std::vector<uint8_t>{b});
  EXPECT_EQ(prober.GetState(), ProbingState::Matched);
  EXPECT_EQ(prober.GetCharsetName(), "iso-2022-jp");
}

TEST(EscCharsetProber, RejectsWhenEveryMachineFails) {
  EscCharsetProber prober;
  EXPECT_EQ(prober.HandleData(Bytes("\x1Bxyz")), ProbingState::Rejected);
  EXPECT_EQ(prober.HandleData(Bytes("\x1B$B")), ProbingState::Rejected);  // the state sticks
  prober.Reset();
  EXPECT_EQ(prober.GetState(), ProbingState::Searching);
  EXPECT_EQ(prober.HandleData(Bytes("\x1B$B")), ProbingState::Matched);
}

TEST(EscCharsetProber, StaysSearchingOnPlainText) {
  EscCharsetProber prober;
  EXPECT_EQ(prober.HandleData(Bytes("Just ASCII, ~ and { apart.")), ProbingState::Searching);
  EXPECT_EQ(prober.GetCharsetName(), "");
}

}  // namespace
