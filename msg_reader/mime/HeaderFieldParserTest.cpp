/*
 * Checks HeaderFieldParser with table cases for media types and literal headers for parameters,
 * dispositions, dates, sizes and the small value parsers. The expected values fix how names,
 * quoting, RFC 2231 pieces and bad input come out.
 */
#include "msg_reader/mime/HeaderFieldParser.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::ContentTransferEncoding;
using RivUroraz::Mime::MailPriority;
using RivUroraz::Mime::Header::HeaderFieldParser;

TEST(HeaderFieldParser, ContentType) {
  struct Case {
    const char* input;
    const char* mediaType;
  };
  // "not a type" is rejected by the record and becomes application/octet-stream. The quoted
  // "/multipart/mixed" loses its quotes and leading slash.
  const Case cases[] = {
      {"text", "text/plain"},
      {"TEXT/", "text/plain"},
      {"text/html; charset=utf-8", "text/html"},
      {"image/png name=a.png", "image/png"},
      {"not a type", "application/octet-stream"},
      {"\"/multipart/mixed\"", "multipart/mixed"},
      {"", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(HeaderFieldParser::ParseContentType(c.input).MediaType(), c.mediaType);
  }
  const auto type = HeaderFieldParser::ParseContentType(
      "multipart/signed; boundary=\"b1\"; charset=UTF-8; name==?utf-8?Q?caf=C3=A9?=; protocol=\"application/x\"");
  EXPECT_EQ(type.Boundary(), "b1");
  EXPECT_EQ(type.CharSet(), "UTF-8");
  EXPECT_EQ(type.Name(), "café");
  EXPECT_EQ(type.Parameter("PROTOCOL"), "application/x");
}

TEST(HeaderFieldParser, ContentDisposition) {
  // Unknown names are kept under upper-cased names, while VOICE is dropped.
  const auto kept = HeaderFieldParser::ParseContentDisposition("attachment; foo=1; x-foo=2; voice=v");
  EXPECT_EQ(kept.DispositionType(), "attachment");
  EXPECT_EQ(kept.Parameter("FOO"), "1");
  EXPECT_EQ(kept.Parameter("X-FOO"), "2");
  EXPECT_FALSE(kept.Parameter("VOICE"));

  // The RFC 2231 file name is percent-decoded. "1.5 KB" is 1.5 × 1024 = 1536. The creation date at
  // 10:00 +0100 is expected as 09:00, while the date with no zone keeps 11:00. The nonsense read
  // date gives MinValue.
  const auto full = HeaderFieldParser::ParseContentDisposition(
      "inline; filename*0*=utf-8''a_b%20c.pdf; size=\"1.5 KB\"; creation-date=\"Fri, 1 Mar 2019 10:00:00 +0100\"; "
      "modification-date-parm=\"1 Mar 2019 11:00:00\"; read-date=\"nonsense\"");
  EXPECT_TRUE(full.Inline());
  EXPECT_EQ(full.FileName(), "a_b c.pdf");
  EXPECT_EQ(full.Size(), 1536);
  EXPECT_EQ(full.CreationDate(), Platform::DateTime(2019, 3, 1, 9, 0, 0));
  EXPECT_EQ(full.ModificationDate(), Platform::DateTime(2019, 3, 1, 11, 0, 0));
  EXPECT_EQ(full.ReadDate(), Platform::DateTime::MinValue());

  // With no unnamed pair the type is expected to read "attachment".
  EXPECT_EQ(HeaderFieldParser::ParseContentDisposition("filename=a").DispositionType(), "attachment");
  // The quoted empty type reaches SetDispositionType empty and throws.
  EXPECT_THROW(HeaderFieldParser::ParseContentDisposition("\"\"; filename=a"), Platform::ArgumentException);
  // The unknown size unit "XB" is expected to make SizeParser throw ArgumentException out of the
  // parser.
  EXPECT_THROW(HeaderFieldParser::ParseContentDisposition("attachment; size=12 XB"), Platform::ArgumentException);
}

TEST(HeaderFieldParser, SmallValues) {
  EXPECT_EQ(HeaderFieldParser::ParseContentTransferEncoding(" Quoted-Printable "), ContentTransferEncoding::QuotedPrintable);
  EXPECT_EQ(HeaderFieldParser::ParseContentTransferEncoding("x-unknown"), ContentTransferEncoding::SevenBit);
  EXPECT_EQ(HeaderFieldParser::ParseContentTransferEncoding("uuencode"), ContentTransferEncoding::UUEncode);
  EXPECT_EQ(HeaderFieldParser::ParseImportance("high"), MailPriority::High);
  EXPECT_EQ(HeaderFieldParser::ParseImportance("1"), MailPriority::Low);
  EXPECT_EQ(HeaderFieldParser::ParseImportance("3"), MailPriority::Normal);
  EXPECT_EQ(HeaderFieldParser::ParseMultipleIDs(" <a@b> <c@d>"), (std::vector<std::string>{"a@b", "c@d"}));
  EXPECT_EQ(HeaderFieldParser::ParseId(" <<id@x>> "), "id@x");
}

}  // namespace
