/*
 * Tests ContentDisposition defaults, setter validation and change counting, and the strict Parse
 * against the lenient TryParse with exact error positions. Also covers a round trip of a long
 * non-ASCII file name through Encode and Parse.
 */
#include "mime/ContentDisposition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::ContentDisposition;
using Missive::FormatOptions;
using Missive::ParserOptions;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

// Views the literal's bytes without copying, for TryParse.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const ParserOptions& Options() { return *ParserOptions::Default(); }

ExpectedError ParseError(std::string message) { return {"Missive.ParseException", std::move(message)}; }

TEST(ContentDisposition, DefaultsToAttachmentWithoutParameters) {
  ContentDisposition disposition;
  EXPECT_EQ(disposition.Disposition(), "attachment");
  EXPECT_EQ(disposition.Parameters()->Count(), 0);
  // Encoded values begin with a space and end with the default CRLF.
  EXPECT_EQ(ContentDisposition("inline").Encode(FormatOptions::Default(), Platform::Encoding::UTF8()), " inline\r\n");
}

TEST(ContentDisposition, ValidatesAndNotifiesDispositionChanges) {
  ContentDisposition disposition;
  int changes = 0;
  Platform::ScopedEventConnection connection = disposition.Changed().Add([&] { ++changes; });
  disposition.SetDisposition("inline");
  // An equal value raises nothing, so only one change is counted.
  disposition.SetDisposition("inline");
  EXPECT_EQ(changes, 1);
  // Parameter changes are forwarded as the disposition's Changed.
  disposition.SetFileName("a.txt");
  EXPECT_EQ(changes, 2);

  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("The disposition is not allowed to be empty.", "value")},
                     [&] { disposition.SetDisposition(""); }));
  // A space, a non-ASCII byte, ';' and a quote are each refused, and the disposition stays
  // "inline".
  for (const char* bad : {"in line", "inl\xC3\xADne", "a;b", "\"x\""}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Illegal characters in disposition value.", "value")},
                       [&] { disposition.SetDisposition(bad); }));
  }
  EXPECT_EQ(disposition.Disposition(), "inline");
}

TEST(ContentDisposition, ParseIsStrictAndTryParseForgives) {
  std::shared_ptr<ContentDisposition> disposition;
  // Lenient parsing reads the leading ';' as "attachment", while Parse refuses the same text at
  // byte 0.
  ASSERT_TRUE(ContentDisposition::TryParse(Options(), Bytes("; filename=a.txt"), disposition));
  EXPECT_EQ(disposition->Disposition(), "attachment");
  EXPECT_EQ(disposition->FileName(), "a.txt");
  EXPECT_TRUE(Raises(ParseError("Invalid atom token at position 0"),
                     [] { ContentDisposition::Parse(Options(), "; filename=a.txt"); }));

  ASSERT_TRUE(ContentDisposition::TryParse(Options(), Bytes("\"inline\"; size=3"), disposition));
  EXPECT_EQ(disposition->Disposition(), "inline");
  // An empty quoted value also falls back to "attachment".
  ASSERT_TRUE(ContentDisposition::TryParse(Options(), Bytes("\"\""), disposition));
  EXPECT_EQ(disposition->Disposition(), "attachment");
  // Position 1: the leading space is skipped before the quote is seen.
  EXPECT_TRUE(Raises(ParseError("Unexpected qstring token at position 1"),
                     [] { ContentDisposition::Parse(Options(), " \"inline\""); }));

  // Whitespace only: the error is at the end, position 2.
  EXPECT_TRUE(Raises(ParseError("Expected atom token at position 2"), [] { ContentDisposition::Parse(Options(), "  "); }));
  // One space after the six bytes of "inline" is skipped, so the 'f' at 7 is reported.
  EXPECT_TRUE(Raises(ParseError("Expected ';' at position 7"),
                     [] { ContentDisposition::Parse(Options(), "inline filename=a"); }));
  // '@' is neither an atom nor ';', so lenient parsing fails too.
  EXPECT_FALSE(ContentDisposition::TryParse(Options(), Bytes("@x"), disposition));
}

TEST(ContentDisposition, LongCjkFileNameIsEncodedInSections) {
  ContentDisposition disposition{std::string(ContentDisposition::Attachment)};
  std::string name;
  for (int i = 0; i < 30; ++i) name += "\xE8\xB3\x87\xE6\x96\x99";  // 60 characters
  disposition.SetFileName(name);
  // The name is long enough that the file name is written as numbered, percent-encoded sections
  // after a folded line, the first section with a utf-8 prefix.
  const std::string encoded = disposition.Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
  EXPECT_EQ(encoded.rfind(" attachment;\r\n\tfilename*0*=utf-8''%E8%B3%87", 0), 0u) << encoded;
  EXPECT_NE(encoded.find(";\r\n\tfilename*1*=%"), std::string::npos) << encoded;
  // Parsing joins the sections back into the original name.
  auto parsed = ContentDisposition::Parse(Options(), encoded);
  EXPECT_EQ(parsed->FileName(), name);
  EXPECT_EQ(parsed->Disposition(), "attachment");
}

}  // namespace
