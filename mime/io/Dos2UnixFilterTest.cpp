/*
 * Runs string pieces through a Dos2UnixFilter and compares the joined output, covering CRs split
 * from their LF across pieces and both ensureNewLine settings.
 */
#include "mime/io/Dos2UnixFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Missive::IO::Filters::Dos2UnixFilter;

std::string Filtered(bool ensureNewLine, const std::vector<std::string>& pieces) {
  Dos2UnixFilter filter(ensureNewLine);
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(pieces[i].data()), pieces[i].size());
    const auto result = i + 1 == pieces.size() ? filter.Flush(in) : filter.Filter(in);
    out.append(result.begin(), result.end());
  }
  return out;
}

TEST(Dos2UnixFilter, TurnsCrLfIntoLfAndKeepsOtherCrs) {
  EXPECT_EQ(Filtered(false, {"\rx"}), "\rx");
  EXPECT_EQ(Filtered(false, {"\r\n"}), "\n");
  // The first CR waits for the LF in the next piece and becomes LF. The second CR meets another CR
  // and is kept. The final CR LF gives the closing LF.
  EXPECT_EQ(Filtered(false, {"a\r", "\nb\r", "\r\n"}), "a\nb\r\n");
  EXPECT_EQ(Filtered(false, {"a\r", ""}), "a") << "a held final CR is dropped";
  EXPECT_EQ(Filtered(true, {"a\r", ""}), "a\n") << "or becomes the final line break";
  EXPECT_EQ(Filtered(true, {"a", ""}), "a\n");
  EXPECT_EQ(Filtered(true, {"a\n"}), "a\n");
  EXPECT_EQ(Filtered(true, {""}), "\n");
}

}  // namespace
