/*
 * Tables the recommended encoding for each constraint against sample texts measured in three block
 * sizes, and checks the argument errors.
 */
#include "mime/io/BestEncodingFilter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::ContentEncoding;
using Missive::IO::Filters::BestEncodingFilter;
using Missive::IO::Filters::EncodingConstraint;

// Feeds text in blocks of blockSize and one final empty call, as the attachment code does.
BestEncodingFilter Measure(const std::string& text, size_t blockSize = 4096) {
  BestEncodingFilter filter;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at < text.size(); at += blockSize) {
    const auto out = filter.Filter(std::span<const uint8_t>(bytes + at, std::min(blockSize, text.size() - at)));
    // The filter must return the very span it was given, not a copy.
    EXPECT_EQ(out.data(), bytes + at) << "the bytes pass unchanged";
  }
  // Flush with no bytes only recomputes the longest line, so it changes no choice.
  filter.Flush({});
  return filter;
}

std::string Line(size_t length) { return std::string(length, 'x'); }

TEST(BestEncodingFilter, ChoosesAsTabled) {
  struct Case {
    std::string name;
    std::string text;
    ContentEncoding any;
    ContentEncoding eightBit;
    ContentEncoding sevenBit;
  };
  // The From line forces quoted-printable for every constraint even though no line is longer than
  // 60.
  const std::string fromLine = "x\r\nFrom me\r\n" + Line(60) + "\r\n" + Line(26);
  // One unfinished 100-byte line, so it counts as long; 17 8-bit bytes equal the threshold, giving
  // quoted-printable under AnyBytes (at most T) and base64 under SevenBitText (below T only).
  const std::string seventeen = Line(83) + std::string(17, '\xE9');  // 17 of 100: T = 17
  const std::string sixteen = Line(84) + std::string(16, '\xE9');
  // In the 8-bit case the total is 50, so T = 8 and one 8-bit byte gives quoted-printable under
  // SevenBitText. The 78 and 79 cases show the CR is not counted and an unfinished line counts.
  // The 18 of 100 case exceeds T, so AnyBytes falls to base64 while EightBitText, being long,
  // stays quoted-printable.
  const Case cases[] = {
      {"plain", "abc\r\ndef\r\n", ContentEncoding::SevenBit, ContentEncoding::SevenBit, ContentEncoding::SevenBit},
      {"8-bit", "caf\xE9\n" + Line(45), ContentEncoding::EightBit, ContentEncoding::EightBit,
       ContentEncoding::QuotedPrintable},
      {"NUL", std::string("a\0b", 3), ContentEncoding::Binary, ContentEncoding::Base64, ContentEncoding::Base64},
      {"NUL, long", std::string("a\0b", 3) + Line(100), ContentEncoding::Base64, ContentEncoding::Base64,
       ContentEncoding::Base64},
      {"From line", fromLine, ContentEncoding::QuotedPrintable, ContentEncoding::QuotedPrintable,
       ContentEncoding::QuotedPrintable},
      {"From without space", "x\nFromage\n", ContentEncoding::SevenBit, ContentEncoding::SevenBit,
       ContentEncoding::SevenBit},
      {"from in lower case", "x\nfrom me\n", ContentEncoding::SevenBit, ContentEncoding::SevenBit,
       ContentEncoding::SevenBit},
      {"78 + CR LF", Line(78) + "\r\n", ContentEncoding::SevenBit, ContentEncoding::SevenBit,
       ContentEncoding::SevenBit},
      {"79 + CR LF", Line(79) + "\r\n", ContentEncoding::QuotedPrintable, ContentEncoding::QuotedPrintable,
       ContentEncoding::QuotedPrintable},
      {"79 unfinished", Line(79), ContentEncoding::QuotedPrintable, ContentEncoding::QuotedPrintable,
       ContentEncoding::QuotedPrintable},
      {"17 of 100 8-bit, long", seventeen, ContentEncoding::QuotedPrintable, ContentEncoding::QuotedPrintable,
       ContentEncoding::Base64},
      {"16 of 100 8-bit, long", sixteen, ContentEncoding::QuotedPrintable, ContentEncoding::QuotedPrintable,
       ContentEncoding::QuotedPrintable},
      {"16 of 100 8-bit, short lines", Line(40) + "\n" + Line(42) + "\n" + std::string(16, '\xE9'),
       ContentEncoding::EightBit, ContentEncoding::EightBit, ContentEncoding::QuotedPrintable},
      {"18 of 100 8-bit, long", Line(82) + std::string(18, '\xE9'), ContentEncoding::Base64,
       ContentEncoding::QuotedPrintable, ContentEncoding::Base64},
      {"empty", "", ContentEncoding::SevenBit, ContentEncoding::SevenBit, ContentEncoding::SevenBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Block size 1 splits every CR LF and every "From " across calls and 3 splits them at other
    // points, so equal results show the carried state works.
    for (size_t block : {size_t{4096}, size_t{1}, size_t{3}}) {
      const BestEncodingFilter filter = Measure(c.text, block);
      EXPECT_EQ(filter.GetBestEncoding(EncodingConstraint::AnyBytes, 78), c.any);
      EXPECT_EQ(filter.GetBestEncoding(EncodingConstraint::EightBitText, 78), c.eightBit);
      EXPECT_EQ(filter.GetBestEncoding(EncodingConstraint::SevenBitText, 78), c.sevenBit);
    }
  }
}

TEST(BestEncodingFilter, RefusesBadArguments) {
  const std::string range = Platform::Wordings::ArgumentOutOfRange;
  const BestEncodingFilter filter;
  // 59 is one below the accepted range.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException", TestSupport::WithParameter(range, "maxLineLength")},
      [&] { filter.GetBestEncoding(EncodingConstraint::SevenBitText, 59); }));
  // 3 is one past SevenBitText and reaches the throw after the switch.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException", TestSupport::WithParameter(range, "constraint")},
      [&] { filter.GetBestEncoding(static_cast<EncodingConstraint>(3), 78); }));
}

}  // namespace
