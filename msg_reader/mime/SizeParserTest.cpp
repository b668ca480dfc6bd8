/*
 * Checks SizeParser::Parse on accepted sizes with their exact byte counts. Also checks each kind
 * of rejected input together with the exception type it raises.
 */
#include "msg_reader/mime/SizeParser.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::Decode::SizeParser;

TEST(SizeParser, Reads) {
  struct Case {
    const char* input;
    int64_t expected;
  };
  const Case cases[] = {
      {"12", 12},          {" 1.5 KB ", 1536},  {"1.5kb", 1536},     {"2 MB", 2097152},
      {"1 GB", 1073741824}, {"1TB", 1099511627776}, {"1,024 B", 1024}, {"-1.1 KB", -1126},
      {"0.0009765625 KB", 1}, {"8388607.99999999999999999999 TB", INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(SizeParser::Parse(c.input), c.expected);
  }
}

TEST(SizeParser, Rejects) {
  try {
    SizeParser::Parse("1.5 XB");
    FAIL() << "no exception";
  } catch (const Platform::ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "unit");
    EXPECT_NE(e.Message().find("illegal or unknown unit: \"XB\""), std::string::npos);
  }
  EXPECT_THROW(SizeParser::Parse("KB"), Platform::FormatException);
  EXPECT_THROW(SizeParser::Parse("1.2.3"), Platform::FormatException);
  EXPECT_THROW(SizeParser::Parse("1.2."), Platform::ArgumentException);  // unit "."
  EXPECT_THROW(SizeParser::Parse("1 2"), Platform::FormatException);
  // 8388608 TB is exactly 2^63, one past INT64_MAX, while its negative fits as INT64_MIN.
  EXPECT_THROW(SizeParser::Parse("8388608 TB"), Platform::OverflowException);
  EXPECT_THROW(SizeParser::Parse("99999999999999999999999"), Platform::OverflowException);
  EXPECT_EQ(SizeParser::Parse("-8388608 TB"), INT64_MIN);
}

}  // namespace
