/*
 * Pins the exact text of both formatters, including negative, exponent and tiny values.
 */
#include "charset_detection/StatusText.h"

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::ShortestText;
using CharsetDetection::Core::StatusNumberText;

TEST(StatusText, ConfidencesAsTheShortestText) {
  EXPECT_EQ(ShortestText(1.0f), "1");
  EXPECT_EQ(ShortestText(0.99f), "0.99");
  EXPECT_EQ(ShortestText(0.2f), "0.2");
  EXPECT_EQ(ShortestText(-1.0f), "-1");
  EXPECT_EQ(ShortestText(1.0f - 0.99f * 0.0625f), "0.938125");
  EXPECT_EQ(ShortestText(1e-5f), "1E-05");
}

TEST(StatusText, StatusNumbersWithTwoToSixteenDecimals) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.00"}, {0.5f, "0.50"}, {1.0f, "1.00"}, {0.01f, "0.01"}, {2.0f / 3.0f, "0.6666667"},
      {0.123456789f, "0.1234568"}, {1.5e-10f, "0.00000000015"}, {1e-20f, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusNumberText(c.value), c.text) << c.value;
}

}  // namespace
