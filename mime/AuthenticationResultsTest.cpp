/*
 * Tests how AuthenticationResults reads header values, writes them on one line with ToString and
 * folds them with Encode. It also checks error messages and their offsets, when property values
 * are quoted, and how a Header falls back to unstructured text. The helpers wrap the calls: Bytes
 * views a literal as bytes, Parse runs TryParse over the whole text with throwing enabled, Encoded
 * folds after a given field name, and Lines splits folded output at CRLF. The kValid table feeds
 * both the one-line test and the parse, encode, parse round trip.
 */
#include "mime/AuthenticationResults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/Header.h"
#include "mime/ParseException.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Text.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::Header;
using Missive::HeaderId;
using Missive::Cryptography::AuthenticationMethodProperty;
using Missive::Cryptography::AuthenticationMethodResult;
using Missive::Cryptography::AuthenticationResults;
using TestSupport::Raises;

// Only views the characters without copying them, so the span is valid only while the viewed text
// lives.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// throwOnError is true, so a value that does not parse raises ParseException, which fails the test
// with its message, instead of quietly giving false.
std::shared_ptr<AuthenticationResults> Parse(std::string_view text) {
  std::shared_ptr<AuthenticationResults> results;
  int32_t index = 0;
  EXPECT_TRUE(AuthenticationResults::TryParse(Bytes(text), index, static_cast<int32_t>(text.size()), true, results))
      << text;
  return results;
}

// The column is the field name's length plus one for the colon. For "Authentication-Results" (22
// characters) the value starts at column 23, which is the 23 added to the first line's length in
// CutsLongResultsBetweenTokensOnly.
std::string Encoded(const AuthenticationResults& results, std::string_view field = "Authentication-Results") {
  std::string builder;
  results.Encode(FormatOptions::Default(), builder, static_cast<int32_t>(field.size()) + 1);
  return builder;
}

// Splits only at CRLF. A trailing CRLF adds no empty last line because start then equals the size,
// so " a\r\n\tb\r\n" gives {" a", "\tb"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Values from RFC 8601 and RFC 8617 and the forms mail services write, each with its plain form.
struct ParseCase {
  const char* input;
  const char* plain;
};

// The plain forms show what ToString normalizes. Folds and runs of white space become one space,
// and a comment after the service id is dropped. action=none is written quoted, a trailing ';' is
// dropped, and an empty property value is written as "".
const ParseCase kValid[] = {
    {"example.com; spf=pass smtp.mailfrom=example.net", "example.com; spf=pass smtp.mailfrom=example.net"},
    {"example.org 1; none", "example.org 1; none"},
    {"example.com;\r\n\tauth=pass (cram-md5) smtp.auth=sender@example.net;\r\n\tspf=pass smtp.mailfrom=example.net",
     "example.com; auth=pass (cram-md5) smtp.auth=sender@example.net; spf=pass smtp.mailfrom=example.net"},
    {"example.com; sender-id=fail header.from=example.com; dkim=pass (good signature) header.d=example.com",
     "example.com; sender-id=fail header.from=example.com; dkim=pass (good signature) header.d=example.com"},
    {"example.com; iprev=pass\r\n policy.iprev=192.0.2.200", "example.com; iprev=pass policy.iprev=192.0.2.200"},
    {"i=1; lists.example.org;\r\n spf=pass smtp.mailfrom=jqd@d1.example;\r\n dkim=pass (1024-bit key) "
     "header.i=@d1.example;\r\n dmarc=pass",
     "i=1; lists.example.org; spf=pass smtp.mailfrom=jqd@d1.example; dkim=pass (1024-bit key) header.i=@d1.example; "
     "dmarc=pass"},
    // No service id: the value starts with a method.
    {"spf=pass (sender IP is 192.0.2.1) smtp.mailfrom=contoso.com; contoso.com; dkim=pass (signature was verified) "
     "header.d=contoso.com;contoso.com; dmarc=pass action=none header.from=contoso.com;",
     "spf=pass (sender IP is 192.0.2.1) smtp.mailfrom=contoso.com; contoso.com; dkim=pass (signature was verified) "
     "header.d=contoso.com; contoso.com; dmarc=pass action=\"none\" header.from=contoso.com"},
    {"mx.example.com (a comment); dmarc=fail reason=\"policy  says\\\" no\" header.from=example.com",
     "mx.example.com; dmarc=fail reason=\"policy  says\\\" no\" header.from=example.com"},
    {"mx.example.com; dkim/1=pass header.d=\"a/b\" header.s=x/y", "mx.example.com; dkim/1=pass header.d=\"a/b\" header.s=x/y"},
    {"\"quoted id\" 2 ; x-method=neutral (multi\r\n line note ) smtp.helo=;",
     "\"quoted id\" 2; x-method=neutral (multi line note) smtp.helo=\"\""},
};

// Each input is parsed with throwing enabled, so a case that fails to parse reports its exception
// message under the SCOPED_TRACE of that input.
TEST(AuthenticationResults, ParsesTheStandardFormsAndWritesThemOnOneLine) {
  for (const ParseCase& c : kValid) {
    SCOPED_TRACE(c.input);
    const auto results = Parse(c.input);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->ToString(), c.plain);
  }
}

TEST(AuthenticationResults, KeepsEveryPartOfTheValue) {
  const auto arc = Parse("i=1; lists.example.org; spf=pass smtp.mailfrom=jqd@d1.example; dmarc=pass");
  EXPECT_EQ(arc->ArcInstance(), 1);
  EXPECT_EQ(arc->AuthServId(), "lists.example.org");
  ASSERT_EQ(arc->MethodResults().size(), 2u);
  EXPECT_EQ(arc->MethodResults()[0].PropSpecs()[0].PType(), "smtp");
  EXPECT_EQ(arc->MethodResults()[0].PropSpecs()[0].PropName(), "mailfrom");
  EXPECT_EQ(arc->MethodResults()[0].PropSpecs()[0].PropValue(), "jqd@d1.example");
  // The parser records QuoteValue as false for an unquoted value rather than leaving it unset, so
  // writing it back keeps the value bare whatever characters it holds.
  EXPECT_EQ(arc->MethodResults()[0].PropSpecs()[0].QuoteValue(), false);
  // The instance goes back at the start, after one space.
  EXPECT_EQ(Encoded(*arc, "ARC-Authentication-Results"),
            " i=1; lists.example.org;\r\n\tspf=pass smtp.mailfrom=jqd@d1.example; dmarc=pass\r\n");

  // A value that starts with a method has no service id at all, not an empty one.
  const auto methodsOnly = Parse("spf=pass smtp.mailfrom=a.example; dkim=fail header.d=b.example");
  EXPECT_FALSE(methodsOnly->AuthServId().has_value());
  EXPECT_EQ(methodsOnly->MethodResults().size(), 2u);

  // "none" produces no method result, yet Encode still writes it, because a value with no results
  // must say so.
  const auto none = Parse("example.org 1; none");
  EXPECT_EQ(none->AuthResVersion(), 1);
  EXPECT_TRUE(none->MethodResults().empty());
  EXPECT_EQ(Encoded(*none), " example.org 1; none\r\n");

  // A domain and ';' that follow a method's ';' belong to the next method, so the first result has
  // no Office365 service id and the second has "contoso.com".
  const auto office = Parse("spf=pass smtp.mailfrom=contoso.com; contoso.com; dkim=pass header.d=contoso.com");
  ASSERT_EQ(office->MethodResults().size(), 2u);
  EXPECT_FALSE(office->MethodResults()[0].Office365ServId().has_value());
  EXPECT_EQ(office->MethodResults()[1].Office365ServId(), "contoso.com");
  EXPECT_EQ(office->MethodResults()[1].MethodName(), "dkim");
  // With field "X" the value starts at column 2. The fold falls before "contoso.com;", which shows
  // that the service id stays on the same line as the method it belongs to.
  EXPECT_EQ(Encoded(*office, "X"),
            " spf=pass smtp.mailfrom=contoso.com;\r\n\tcontoso.com; dkim=pass header.d=contoso.com\r\n");

  // The comment becomes ResultNote without its parentheses. The quoted reason loses its quotes but
  // keeps its inner double space.
  const auto reason = Parse("mx.example.com; dmarc=fail (p=reject) reason=\"policy  says no\" header.from=a.example");
  const AuthenticationMethodResult& dmarc = reason->MethodResults()[0];
  EXPECT_EQ(dmarc.ResultKeyword(), "fail");
  EXPECT_EQ(dmarc.ResultNote(), "p=reject");
  EXPECT_EQ(dmarc.ReasonValue(), "policy  says no");
  EXPECT_FALSE(dmarc.ActionValue().has_value());
}

TEST(AuthenticationResults, QuotesPropertyValuesAsParsedOrWhenTheyHoldSpecials) {
  // Parsed values keep their parsed quoting: header.d stays quoted although it holds no specials,
  // and a/b=c stays bare although it holds '/' and '='.
  const auto results = Parse("mx.example.com; dkim=pass header.d=\"plain\" header.s=a/b=c");
  EXPECT_EQ(results->ToString(), "mx.example.com; dkim=pass header.d=\"plain\" header.s=a/b=c");
  // With QuoteValue unset, '/', '=' and '@' each force quotes, while '.' is not in the special
  // set, so plain.example stays bare.
  const std::vector<std::pair<std::string, std::string>> built = {
      {"a/b", "\"a/b\""}, {"x=y", "\"x=y\""}, {"u@example.com", "\"u@example.com\""}, {"plain.example", "plain.example"}};
  for (const auto& [value, written] : built) {
    EXPECT_EQ(AuthenticationMethodProperty("smtp", "mailfrom", value).ToString(), "smtp.mailfrom=" + written);
  }
  // An explicit false overrides the special-character rule, so a/b is written bare.
  EXPECT_EQ(AuthenticationMethodProperty("smtp", "mailfrom", "a/b", false).ToString(), "smtp.mailfrom=a/b");
}

TEST(AuthenticationResults, ReportsErrorsWithTheirOffsets) {
  struct ErrorCase {
    const char* input;
    const char* message;
  };
  // Offsets are byte positions in the input. In "example.com; =pass" the '=' sits at 13, after the
  // 11-character domain, ';' and a space. An incomplete methodspec or propspec reports where that
  // spec starts (13 or 22), not where the input ran out.
  const ErrorCase cases[] = {
      {"", "Incomplete authserv-id token at offset 0"},
      {"  ;", "Incomplete authserv-id token at offset 2"},
      {"i=1; spf=pass", "Invalid token at offset 5"},
      {"i=x; a.example", "Invalid instance value at offset 2"},
      {"i=1", "Missing semi-colon after instance value at offset 2"},
      {"i=1 x", "Unexpected token after instance value at offset 4"},
      {"example.com x", "Invalid authres-version at offset 12"},
      {"example.com 1 x", "Unknown token at offset 14"},
      {"example.com; =pass", "Invalid method token at offset 13"},
      {"example.com; spf=pass; none", "Invalid no-result token at offset 23"},
      {"example.com; spf", "Incomplete methodspec token at offset 13"},
      {"example.com; spf/x=pass", "Invalid method-version token at offset 17"},
      {"example.com; spf/1", "Incomplete methodspec token at offset 13"},
      {"example.com; spf pass", "Invalid methodspec token at offset 13"},
      {"example.com; spf=", "Incomplete methodspec token at offset 13"},
      {"example.com; spf=;", "Invalid result token at offset 17"},
      {"example.com; spf=pass (open", "Incomplete comment token at offset 22"},
      {"example.com; spf=pass !", "Invalid reasonspec or propspec token at offset 22"},
      {"example.com; dmarc=fail reason", "Incomplete reasonspec token at offset 24"},
      {"example.com; dmarc=fail action x", "Invalid actionspec token at offset 24"},
      {"example.com; dmarc=fail reason=;", "Invalid reasonspec value token at offset 31"},
      {"example.com; dmarc=fail reason=x !", "Invalid propspec token at offset 33"},
      {"example.com; spf=pass smtp", "Incomplete propspec token at offset 22"},
      {"example.com; spf=pass smtp=x", "Invalid propspec token at offset 22"},
      {"example.com; spf=pass smtp.=x", "Invalid property token at offset 27"},
      {"example.com; spf=pass smtp.mailfrom", "Incomplete propspec token at offset 22"},
      {"example.com; spf=pass smtp.mailfrom=", "Incomplete propspec token at offset 22"},
      {"example.com; spf=pass smtp.mailfrom=\"open", "Incomplete propspec token at offset 22"},
      {"example.com; spf=pass smtp.mailfrom=a !", "Invalid propspec token at offset 38"},
      {"example.com; a.example", "Missing semi-colon after Office365 authserv-id token at offset 13"},
      {"example.com; a.example x", "Unexpected token after Office365 authserv-id token at offset 23"},
      {"example.com (open", "Incomplete comment token at offset 12"},
  };
  // Each case runs twice, once raising and once returning false, so both error paths give the same
  // verdict.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string_view text = c.input;
    std::shared_ptr<AuthenticationResults> results;
    int32_t index = 0;
    EXPECT_TRUE(Raises({"Missive.ParseException", c.message}, [&] {
      (void)AuthenticationResults::TryParse(Bytes(text), index, static_cast<int32_t>(text.size()), true, results);
    }));
    // The throwing call moved index, so it is reset before the second parse starts again from the
    // beginning.
    index = 0;
    EXPECT_FALSE(AuthenticationResults::TryParse(Bytes(text), index, static_cast<int32_t>(text.size()), false, results));
    // A failed parse hands back no partial results.
    EXPECT_EQ(results, nullptr);
  }
}

// The 70 B's make "header.b=" plus the value 79 characters long, wider than the 78-column line, so
// that token alone is allowed past the width.
TEST(AuthenticationResults, CutsLongResultsBetweenTokensOnly) {
  const std::string domain = "very-long-subdomain-name-of-the-signing-domain.example.com";
  const std::string value = "mx.example.com; dkim=pass (good signature after a long verification) header.d=" + domain +
                            " header.s=selector2024 header.b=" + std::string(70, 'B');
  const auto results = Parse(value);
  const std::string folded = Encoded(*results);
  const std::vector<std::string> lines = Lines(folded);
  ASSERT_GE(lines.size(), 3u);
  for (size_t i = 1; i < lines.size(); ++i) {
    // Every continuation line must start with a tab, the fold form Encode writes.
    EXPECT_EQ(lines[i][0], '\t') << lines[i];
    // Only a token longer than the line itself may pass the width.
    if (lines[i].find(std::string(70, 'B')) == std::string::npos) {
      EXPECT_LE(lines[i].size(), 78u) << lines[i];
    }
  }
  // The first line shares its row with the 22-character field name and colon, so its length plus
  // 23 must still fit within 78.
  EXPECT_LE(lines[0].size() + 23, 78u);
  EXPECT_NE(folded.find("header.d=" + domain), std::string::npos);  // never cut inside a token
  EXPECT_NE(folded.find("(good signature after a long verification)"), std::string::npos);

  // Unfolded, the value reads back as the same results.
  int32_t index = 0;
  std::shared_ptr<AuthenticationResults> again;
  // The folded text starts with a space and holds CRLF-tab folds, and it must parse back to the
  // same one-line form.
  ASSERT_TRUE(AuthenticationResults::TryParse(Bytes(folded), index, static_cast<int32_t>(folded.size()), true, again));
  EXPECT_EQ(again->ToString(), results->ToString());
}

// parse -> Encode -> parse gives the same results, for every valid case and for a service id that
// needs quotes.
TEST(AuthenticationResults, EncodeReadsBackAsTheSameResults) {
  // Compares the instance, service id and version as well as ToString, so a field that the
  // one-line form would not show is still checked.
  for (const ParseCase& c : kValid) {
    SCOPED_TRACE(c.input);
    const auto first = Parse(c.input);
    const std::string folded = Encoded(*first);
    const auto second = Parse(folded);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ToString(), first->ToString());
    EXPECT_EQ(second->MethodResults().size(), first->MethodResults().size());
    EXPECT_EQ(second->ArcInstance(), first->ArcInstance());
    EXPECT_EQ(second->AuthServId(), first->AuthServId());
    EXPECT_EQ(second->AuthResVersion(), first->AuthResVersion());
  }
  AuthenticationResults built("relay one");
  built.MethodResults().emplace_back("spf").SetResultKeyword("pass");
  // The service id holds a space, so Encode writes it quoted. Parse then gives the unquoted "relay
  // one" back.
  EXPECT_EQ(Encoded(built), " \"relay one\"; spf=pass\r\n");
  EXPECT_EQ(Parse(Encoded(built))->AuthServId(), "relay one");
}

TEST(AuthenticationResults, HeadersFallBackToUnstructuredTextWhenTheValueDoesNotParse) {
  const auto utf8 = Platform::Encoding::UTF8();
  // A value that parses is rewritten in the folded form. Leading spaces, the fold and runs of
  // spaces collapse, and the value ends in CRLF.
  Header header(utf8, HeaderId::AuthenticationResults, "  mx.example.com;\r\n spf=pass   smtp.mailfrom=a.example ");
  EXPECT_EQ(std::string(header.ValueBytes().begin(), header.ValueBytes().end()),
            " mx.example.com; spf=pass smtp.mailfrom=a.example\r\n");

  // "spf" without '=' is an incomplete methodspec, so the header keeps the text as RFC
  // 2047-encoded unstructured text folded under its field name.
  const std::string bad = "mx.example.com; spf";
  Header fallback(utf8, HeaderId::ArcAuthenticationResults, bad);
  const Platform::Bytes encoded = Missive::Utils::Rfc2047::EncodeText(FormatOptions::Default(), utf8, bad);
  EXPECT_EQ(fallback.ValueBytes(),
            Missive::Utils::Rfc2047::FoldUnstructuredHeader(FormatOptions::Default(), "ARC-Authentication-Results",
                                                            encoded));
}

}  // namespace
