/*
 * Table tests of the two byte filters, each case checked against its exact output.
 */
#include "charset_detection/probers/CharsetProber.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::Probers::CharsetProber;
using Platform::Bytes;

// In the fourth case the second comma ends an empty segment, which copies nothing. The third case
// keeps its trailing word without a space.
TEST(CharsetProberFilters, WithoutEnglishLettersKeepsWordsWithHighBytes) {
  const struct {
    Bytes input;
    Bytes expected;
  } cases[] = {
      {{0x61, 0x62, 0x63, 0x20, 0x64, 0xE9, 0x66, 0x20, 0x67, 0x68}, {0x64, 0xE9, 0x66, 0x20}},
      {{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't', '.'}, {}},
      {{0xE9, 'a', ',', 'b', 0xE8}, {0xE9, 'a', ' ', 'b', 0xE8}},  // the last word gets no space
      {{',', 0xE9, ',', ','}, {0xE9, ' '}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharsetProber::FilterWithoutEnglishLetters(c.input), c.expected);
  }
}

// The second case drops "ab", which ends at '<', yet keeps "c", which ends at '>'. Bytes that are
// all 0x80 or more, with no delimiter, pass through whole.
TEST(CharsetProberFilters, WithEnglishLettersDropsMarkup) {
  const struct {
    Bytes input;
    Bytes expected;
  } cases[] = {
      {{0x78, 0x20, 0x3C, 0x62, 0x3E, 0x79}, {0x78, 0x20, 0x62, 0x20, 0x79}},
      {{0x61, 0x62, 0x3C, 0x63, 0x3E}, {0x63, 0x20}},
      {{'a', '<', 'b', ' ', 'c'}, {}},  // an unclosed tag swallows the rest
      {{0xC0, 0xE9}, {0xC0, 0xE9}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharsetProber::FilterWithEnglishLetters(c.input), c.expected);
  }
}

}  // namespace
