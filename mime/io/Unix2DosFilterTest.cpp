/*
 * Tests Unix2DosFilter by feeding strings piece by piece and joining the outputs, both with and
 * without ensureNewLine.
 */
#include "mime/io/Unix2DosFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Missive::IO::Filters::Unix2DosFilter;

std::string Filtered(Unix2DosFilter& filter, const std::vector<std::string>& pieces, bool flush) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(pieces[i].data()), pieces[i].size());
    // Only the last piece goes through Flush, and only when flush is set: {"a", "b"} runs
    // Filter("a") and then Flush("b").
    const auto result = flush && i + 1 == pieces.size() ? filter.Flush(in) : filter.Filter(in);
    out.append(result.begin(), result.end());
  }
  return out;
}

TEST(Unix2DosFilter, InsertsACrBeforeEveryBareLf) {
  struct Case {
    std::vector<std::string> pieces;
    std::string output;
  };
  const Case cases[] = {
      {{"a\nb"}, "a\r\nb"},
      {{"a\r\nb"}, "a\r\nb"},
      {{"a\r", "\nb"}, "a\r\nb"},  // CR and LF in separate blocks stay one CR LF
      {{"\n\n"}, "\r\n\r\n"},
      {{"\n", "\n"}, "\r\n\r\n"},
      {{"a\r\rb\n"}, "a\r\rb\r\n"},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    Unix2DosFilter filter;
    EXPECT_EQ(Filtered(filter, c.pieces, true), c.output) << c.output;
  }
}

TEST(Unix2DosFilter, EnsureNewLineEndsContentWithCrLfAtFlush) {
  struct Case {
    std::vector<std::string> pieces;
    std::string output;
  };
  // In {"abc\r", ""}, previous_ is CR when the flush happens, so only LF is appended and the
  // result is "abc\r\n" rather than "abc\r\r\n".
  const Case cases[] = {
      {{"abc", ""}, "abc\r\n"}, {{"abc\n", ""}, "abc\r\n"}, {{"abc\r", ""}, "abc\r\n"},
      {{""}, "\r\n"},           {{"a", "b"}, "ab\r\n"},
  };
  for (const Case& c : cases) {
    Unix2DosFilter filter(true);
    EXPECT_EQ(Filtered(filter, c.pieces, true), c.output) << c.output;
  }
}

}  // namespace
