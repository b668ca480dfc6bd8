/*
 * Tests ContentType parsing of types, subtypes and parameters, the positions in its error messages
 * and the partial type TryParse hands out. Also covers an Encode round trip of a long non-ASCII
 * name, wildcard matching and the forwarding of parameter changes.
 */
#include "mime/ContentType.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::ContentType;
using Missive::FormatOptions;
using Missive::ParameterList;
using Missive::ParserOptions;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const ParserOptions& Options() { return *ParserOptions::Default(); }

ExpectedError ParseError(std::string message) { return {"Missive.ParseException", std::move(message)}; }

// ---- Content-Type ---------------------------------------------------------------------------

TEST(ContentType, ParsesTypesSubtypesAndParameters) {
  struct Case {
    const char* text;
    const char* top;
    const char* sub;
    int parameters;
  };
  // The cases cover a bare trailing ';', whitespace around '/' with case kept and a trailing
  // comment ignored, '/' inside a subtype, '=' and '?' inside a type, and a quoted boundary plus a
  // charset.
  const Case cases[] = {
      {"text/plain;", "text", "plain", 0},
      {" Text / HTML ; charset=utf-8 (comment)", "Text", "HTML", 1},
      {"application/vnd.ms-excel/x.y", "application", "vnd.ms-excel/x.y", 0},
      {"ty=p?e/sub", "ty=p?e", "sub", 0},
      {"multipart/mixed; boundary=\"==b1==\"; charset=us-ascii", "multipart", "mixed", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto type = ContentType::Parse(Options(), c.text);
    EXPECT_EQ(type->TopType(), c.top);
    EXPECT_EQ(type->SubType(), c.sub);
    EXPECT_EQ(type->Parameters()->Count(), c.parameters);
  }
  // The boundary's quotes are removed.
  EXPECT_EQ(ContentType::Parse(Options(), "multipart/mixed; boundary=\"==b1==\"")->Boundary(), "==b1==");
}

TEST(ContentType, ReportsSyntaxErrorsWithPositions) {
  // Errors report where parsing stopped: the end for a missing '/', the start of an empty type or
  // subtype, and the '=' at 8 that ends a subtype.
  EXPECT_TRUE(Raises(ParseError("Expected '/' at position 4"), [] { ContentType::Parse(Options(), "text"); }));
  EXPECT_TRUE(Raises(ParseError("Invalid type token at position 0"), [] { ContentType::Parse(Options(), "/plain"); }));
  EXPECT_TRUE(Raises(ParseError("Invalid atom token at position 5"), [] { ContentType::Parse(Options(), "text/"); }));
  EXPECT_TRUE(Raises(ParseError("Expected ';' at position 8"), [] { ContentType::Parse(Options(), "text/sub=x"); }));
  // Parameter-list errors use their own wording with "offset", here the '=' at byte 12.
  EXPECT_TRUE(Raises(ParseError("Invalid parameter name token at offset 12"),
                     [] { ContentType::Parse(Options(), "text/plain; =x"); }));
}

TEST(ContentType, TryParseHandsOutThePartlyBuiltType) {
  std::shared_ptr<ContentType> type;
  // The parameters fail, yet the type read before them is handed out.
  EXPECT_FALSE(ContentType::TryParse(Options(), Bytes("text/html; =broken"), type));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->MimeType(), "text/html");
  // With no subtype nothing is built, and the earlier type is cleared.
  EXPECT_FALSE(ContentType::TryParse(Options(), Bytes("text"), type));
  EXPECT_EQ(type, nullptr);
  EXPECT_TRUE(ContentType::TryParse(Options(), Bytes("image/png"), type));
}

TEST(ContentType, EncodeParsesBackToAnEqualType) {
  ContentType type("application", "octet-stream");
  // Non-ASCII text plus 40 extra characters makes Encode encode the name, and parsing the output
  // must restore it exactly.
  type.SetName("Quarterly r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 " + std::string(40, 'x') + ".pdf");
  type.SetCharset("utf-8");
  const std::string encoded = type.Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
  EXPECT_EQ(encoded.rfind(" application/octet-stream;", 0), 0u) << encoded;
  EXPECT_EQ(encoded.substr(encoded.size() - 2), "\r\n");

  auto parsed = ContentType::Parse(Options(), encoded);
  EXPECT_EQ(parsed->MimeType(), type.MimeType());
  EXPECT_EQ(parsed->Name(), type.Name());
  EXPECT_EQ(parsed->Charset(), "utf-8");
  // The plain form quotes every value, charset included, and stays on one line.
  EXPECT_EQ(type.ToString(), "Content-Type: application/octet-stream; name=\"" + *type.Name() + "\"; charset=\"utf-8\"");
}

TEST(ContentType, MatchesMimeTypesIgnoringCaseAndWildcards) {
  // Stored with a different case from the queries.
  ContentType type("Text", "HTML");
  EXPECT_TRUE(type.IsMimeType("text", "html"));
  EXPECT_TRUE(type.IsMimeType("*", "html"));
  EXPECT_TRUE(type.IsMimeType("TEXT", "*"));
  EXPECT_FALSE(type.IsMimeType("text", "plain"));
}

TEST(ContentType, ForwardsChangesOfTheParametersItHolds) {
  ContentType type("text", "plain");
  int changes = 0;
  Platform::ScopedEventConnection connection = type.Changed().Add([&] { ++changes; });
  type.SetCharset("utf-8");
  // Removing the parameter counts as a change too.
  type.SetCharset(std::nullopt);
  EXPECT_EQ(changes, 2);

  auto old = type.Parameters();
  type.SetParameters(std::make_shared<ParameterList>());
  EXPECT_EQ(changes, 2);  // swapping the list raises nothing by itself
  // The old list is no longer listened to.
  old->Set("charset", "latin1");
  EXPECT_EQ(changes, 2);
  // The new list forwards its changes.
  type.Parameters()->Set("format", "flowed");
  EXPECT_EQ(changes, 3);
}

}  // namespace
