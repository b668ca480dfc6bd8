/*
 * Checks how Header folds and re-encodes structured field values: References, Received, DKIM and
 * ARC signatures, Disposition-Notification-Options and the mailing-list command headers. Each test
 * builds a value and runs it through a Header constructor or one of the static Encode functions.
 * It may prepend the field name with Written, and it splits the result on CRLF with Lines. The
 * checks are exact expected lines, a 78-column limit per line, and that stripping whitespace gives
 * back the input, so folding changed nothing but whitespace. Fixed seeds give the generated inputs
 * the same values on every run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mime/Header.h"
#include "mime/utils/MimeUtils.h"
#include "platform/Text.h"

namespace {

using Missive::FormatOptions;
using Missive::Header;
using Missive::HeaderId;

// Copies the bytes into a string so results can be compared with string literals.
std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Splits on CRLF and drops the terminator, so "a\r\nb\r\n" gives {"a", "b"} with no empty last
// element. Empty text gives no lines, and text without any CRLF comes back as one line.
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

// The header as written: "<field>:<raw value>".
std::string Written(std::string_view field, const Platform::Bytes& raw) { return std::string(field) + ":" + Text(raw); }

// The tests compare folded output against the unfolded input through this, so it must drop
// whatever a fold inserts.
std::string WithoutWhiteSpace(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (!Header::IsWhiteSpace(c)) result.push_back(c);
  }
  return result;
}

// Changes a clone, leaving FormatOptions::Default() itself as the other tests use it.
FormatOptions International() {
  FormatOptions options = FormatOptions::Default().Clone();
  options.SetInternational(true);
  return options;
}

const std::shared_ptr<const Platform::Encoding>& Utf8() { return Platform::Encoding::UTF8(); }

// ---- References ------------------------------------------------------------------------------

TEST(HeaderFolders, ReferencesPutIdsOnLinesThatFit) {
  std::string value;
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    // Each id is 28 letters plus a 12-character domain, 40 in all, and 42 bracketed. "References:
    // <id>" is then 54 columns, and a second " <id>" would reach 97, past 78, forcing one id per
    // line.
    ids.push_back(std::string(28, static_cast<char>('a' + i)) + "@example.com");  // 40 characters
    value += " <" + ids.back() + ">";
  }
  const std::vector<std::string> lines =
      Lines(Written("References", Header::EncodeReferencesHeader(FormatOptions::Default(), Utf8(), "References", value)));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "References: <" + ids[0] + ">");
  // Continuation lines begin with a tab, the folding whitespace this encoder writes.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "\t<" + ids[i] + ">");

  // A value with no bracketed ids outside comments encodes to just the line ending.
  EXPECT_EQ(Text(Header::EncodeReferencesHeader(FormatOptions::Default(), Utf8(), "References", "no ids (at all)")),
            "\r\n");
  // Ids inside a quoted string or a comment are dropped, and so are bare words; only the two ids
  // outside them survive, each after one space.
  Header header(Utf8(), HeaderId::References, "<a@x>  junk \"q <not@id>\" (c <no@id>) <b@y>");
  EXPECT_EQ(Text(header.ValueBytes()), " <a@x> <b@y>\r\n");
}

TEST(HeaderFolders, ReferencesKeepEveryIdInOrder) {
  // With a fixed seed, the 50 rounds see the same values on every run.
  std::mt19937 random(17);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> ids;
    std::string value;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // The letter differs per index, so ids within a round are distinct. The longest is 60
      // letters plus a 15-character host part: 77 columns bracketed and 78 with the whitespace
      // before it, exactly at the limit.
      const std::string id = std::string(1 + random() % 60, static_cast<char>('a' + i)) + "@host" +
                             std::to_string(round) + ".example";
      ids.push_back(id);
      // About one in three separators is a comment, so the parser must skip comments between ids.
      value += (random() % 3 == 0 ? " (note) " : "\t") + ("<" + id + ">");
    }
    // Only the value is encoded, without the field name, so the 78-column check below covers the
    // value's own lines.
    const std::string written =
        Text(Header::EncodeReferencesHeader(FormatOptions::Default(), Utf8(), "References", value));
    EXPECT_EQ(Missive::Utils::MimeUtils::EnumerateReferences(written), ids) << value;
    for (const std::string& line : Lines(written)) EXPECT_LE(line.size(), 78u);
  }
}

// ---- Received --------------------------------------------------------------------------------

std::vector<std::string> ReceivedTokens(std::string_view value) {
  // Views the string's bytes without copying, since TokenizeReceived takes a byte span.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  std::vector<std::string> tokens;
  for (const Header::ReceivedToken& token : Header::TokenizeReceived(bytes)) {
    // Each token is a start and length into the value. Trimming drops the whitespace between
    // clauses, so the cases can list bare clauses.
    tokens.push_back(std::string(Platform::Trim(value.substr(static_cast<size_t>(token.StartIndex),
                                                             static_cast<size_t>(token.Length)))));
  }
  return tokens;
}

TEST(HeaderFolders, ReceivedIsCutIntoItsClauses) {
  struct Case {
    const char* value;
    std::vector<std::string> tokens;
  };
  // A clause starts at each lowercase keyword and keeps its comments inside it. The text after the
  // ';' forms a final token.
  const Case cases[] = {
      {"from mail.example.com (mail.example.com [192.0.2.1]) by mx.example.net (Postfix) with ESMTPS id 4A1B2C3D "
       "for <user@example.net>; Mon, 14 Dec 2026 10:00:00 +0000",
       {"from mail.example.com (mail.example.com [192.0.2.1])", "by mx.example.net (Postfix)", "with ESMTPS",
        "id 4A1B2C3D", "for <user@example.net>;", "Mon, 14 Dec 2026 10:00:00 +0000"}},
      {"from [192.0.2.7] by relay.example via tunnel.example id <123.456@relay.example>; Tue, 1 Dec 2026",
       {"from [192.0.2.7]", "by relay.example", "via tunnel.example", "id <123.456@relay.example>;",
        "Tue, 1 Dec 2026"}},
      // Keywords are case-sensitive: other words go with the word after them.
      {"FROM a.example BY b.example; date", {"FROM a.example", "BY b.example;", "date"}},
      {"by b.example for u@example.net; Wed, 2 Dec 2026", {"by b.example", "for u@example.net;", "Wed, 2 Dec 2026"}},
      // An unclosed comment runs to the end: the rest is one token.
      {"from a.example (unclosed comment by b.example", {"from a.example (unclosed comment by b.example"}},
      {"with SMTP (unclosed", {"with SMTP (unclosed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ReceivedTokens(c.value), c.tokens);
  }

  // Folding packs whole clauses. The first line is 62 columns, and adding the next clause would
  // pass 78. The second line reaches 76 with the clause ending in ';', so the 32-column remainder
  // goes to a third line.
  Header header(Utf8(), HeaderId::Received, cases[0].value);
  const std::vector<std::string> lines = Lines(Written("Received", header.ValueBytes()));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Received: from mail.example.com (mail.example.com [192.0.2.1])",
                       "\tby mx.example.net (Postfix) with ESMTPS id 4A1B2C3D for <user@example.net>;",
                       "\tMon, 14 Dec 2026 10:00:00 +0000"}));
}

// ---- DKIM and ARC ----------------------------------------------------------------------------

std::string Base64Like(size_t length, unsigned seed) {
  // The 64-character base64 alphabet.
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(seed);
  std::string text;
  // The same seed gives the same string, so expectations stay stable.
  for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
  return text;
}

TEST(HeaderFolders, DkimSignaturePutsTheSignatureOnItsOwnLines) {
  // A 300-character b= value cannot fit on one line and must be split across several.
  const std::string b = Base64Like(300, 1);
  // The h= list is long enough to need folding inside it.
  const std::string value = "v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=sel1; t=1700000000; "
                            "h=from:to:subject:date:message-id:content-type:mime-version:list-unsubscribe:"
                            "list-unsubscribe-post:reply-to; bh=" +
                            Base64Like(44, 2) + "; b=" + b;
  Header header(Utf8(), HeaderId::DkimSignature, value);
  const std::string written = Written("DKIM-Signature", header.ValueBytes());
  const std::vector<std::string> lines = Lines(written);
  bool sawB = false;
  bool sawBh = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 78u);
    if (i > 0) {
      EXPECT_EQ(lines[i][0], '\t');
    }
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix, here whether b= and bh=
    // each open a continuation line.
    sawB |= lines[i].rfind("\tb=", 0) == 0;
    sawBh |= lines[i].rfind("\tbh=", 0) == 0;
    // This covers the line where the h= list starts and any line after one ending in ':'. Such a
    // line must end at a ':' or at the ';' closing the list, so the list is never cut inside a
    // field name.
    if (lines[i].find("h=from") != std::string::npos || (i > 0 && lines[i - 1].back() == ':')) {
      EXPECT_TRUE(lines[i].back() == ':' || lines[i].back() == ';');  // h= folds only after its ':'
    }
  }
  EXPECT_TRUE(sawB);
  EXPECT_TRUE(sawBh);
  // Folding the whole signature must change only whitespace.
  EXPECT_EQ(WithoutWhiteSpace(written), "DKIM-Signature:" + WithoutWhiteSpace(value));
}

TEST(HeaderFolders, DkimTagsWithoutWhiteSpaceEqualTheInput) {
  // The cases cover spaces inside and around tags, a long b=, and a z= list with '|' separators.
  // They also cover items without '=', empty input, and input made only of separators.
  const std::vector<std::string> values = {
      "v=1; a=rsa-sha256; b=  abc def ; bh = xyz;",
      "i=1; a=rsa-sha256; cv=pass; d=example.org; s=arc; t=1; b=" + Base64Like(400, 3),
      "z=From:foo@eng.example.net|To:joe@example.com|Subject:demo=20run|Date:July=205,=202005=203:44:08=20PM=20-0700"
      "|X-Long:" + std::string(90, 'q') + "; v=1",
      "no equals sign; ; ;x=" + std::string(200, 'x') + "; h=" + std::string(100, 'h') + ":a:b",
      "",
      " ; ",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    for (const char* field : {"DKIM-Signature", "ARC-Seal", "ARC-Message-Signature"}) {
      const std::string written =
          Written(field, Header::EncodeDkimOrArcSignatureHeader(FormatOptions::Default(), Utf8(), field, value));
      EXPECT_EQ(WithoutWhiteSpace(written), std::string(field) + ":" + WithoutWhiteSpace(value));
      // Guards the substr below against a result shorter than the two-byte line ending.
      ASSERT_GE(written.size(), 2u);
      EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    }
  }
  // A z= list folds only after '|'.
  const std::string written =
      Written("DKIM-Signature", Header::EncodeDkimOrArcSignatureHeader(FormatOptions::Default(), Utf8(),
                                                                        "DKIM-Signature", values[2]));
  const std::vector<std::string> lines = Lines(written);
  ASSERT_GE(lines.size(), 3u);
  // The z= tag opens the second line, with its first '|'-separated item kept whole.
  EXPECT_EQ(lines[1].rfind("\tz=From:foo@eng.example.net|", 0), 0u) << lines[1];
  // Every line from the second up to the third from last ends at a '|'; the final two lines are
  // not checked.
  for (size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), '|') << lines[i];
}

// A tag that starts past the fold width still gets at least one character per piece, and a
// surrogate pair is never split.
TEST(HeaderFolders, LongTagsAreCutBetweenWholeCharacters) {
  std::string value = "x=";
  // Each character is 4 UTF-8 bytes and 2 UTF-16 units, so 60 of them are 240 bytes and 120 units,
  // more than one line holds.
  for (int i = 0; i < 60; ++i) value += "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units each
  const std::string written =
      Written("DKIM-Signature", Header::EncodeDkimOrArcSignatureHeader(FormatOptions::Default(), Utf8(),
                                                                        "DKIM-Signature", value));
  // Cutting the tag may insert only whitespace.
  EXPECT_EQ(WithoutWhiteSpace(written), "DKIM-Signature:" + value);
  for (const std::string& line : Lines(written)) {
    // Width is counted in UTF-16 units, and a line that is valid UTF-8 cannot hold half of a pair.
    EXPECT_LE(Platform::Utf16Length(line), 78u);
    EXPECT_TRUE(Platform::IsValidUtf8(line));
  }
}

// ---- Disposition-Notification-Options --------------------------------------------------------

TEST(HeaderFolders, DispositionNotificationOptionsLoseTheirWhiteSpace) {
  // Whitespace around '=', ',' and ';' is removed, and the fold falls after the ';' between the
  // two options.
  Header header(Utf8(), HeaderId::DispositionNotificationOptions,
                "signed-receipt-protocol = optional , pkcs7-signature ; signed-receipt-micalg = optional , sha1");
  EXPECT_EQ(Text(header.ValueBytes()),
            " signed-receipt-protocol=optional,pkcs7-signature;\r\n\tsigned-receipt-micalg=optional,sha1\r\n");
  // The first option is 127 columns including the field name, yet it stays whole on the first
  // line; the rest share one tab-led line.
  const std::string longValue = "a=" + std::string(90, 'a') + "; b=" + std::string(50, 'b') + "; c=1";
  const std::vector<std::string> lines = Lines(Written(
      "Disposition-Notification-Options", Header::EncodeDispositionNotificationOptions(
                                              FormatOptions::Default(), Utf8(), "Disposition-Notification-Options",
                                              longValue)));
  EXPECT_EQ(lines, (std::vector<std::string>{"Disposition-Notification-Options: a=" + std::string(90, 'a') + ";",
                                             "\tb=" + std::string(50, 'b') + "; c=1"}));
}

// ---- Mailing-list commands -------------------------------------------------------------------

TEST(HeaderFolders, ListCommandsKeepBracketedUrlsWhole) {
  const std::string mailto = "<mailto:list-request@lists.example.org?subject=unsubscribe>";
  const std::string https = "<https://lists.example.org/mailman/options/list/subscriber%40example.net>";
  // The first URL is 59 characters, so "List-Unsubscribe: " plus it and the comma fill exactly 78
  // columns. The 73-character second URL therefore folds. The tab and space between them become
  // one leading space, as list commands continue with a space rather than a tab.
  Header header(Utf8(), HeaderId::ListUnsubscribe, mailto + ",\t " + https);
  EXPECT_EQ(Lines(Written("List-Unsubscribe", header.ValueBytes())),
            (std::vector<std::string>{"List-Unsubscribe: " + mailto + ",", " " + https}));

  // A comment after the URL is kept as written.
  Header help(Utf8(), HeaderId::ListHelp, "<mailto:list@example.org?subject=help> (List Instructions)");
  EXPECT_EQ(Text(help.ValueBytes()), " <mailto:list@example.org?subject=help> (List Instructions)\r\n");
  // A bare word with no brackets passes through unchanged.
  EXPECT_EQ(Text(Header::EncodeMailingListCommandHeader(FormatOptions::Default(), Utf8(), "List-Post", "NO")),
            " NO\r\n");
}

TEST(HeaderFolders, ListCommentsAreEncodedUnlessInternational) {
  // The comment holds non-ASCII UTF-8, so default output must replace it with an encoded word.
  const std::string value = "<mailto:liste@example.de> (Hilfe f\xC3\xBCr die Liste)";
  Header header(Utf8(), HeaderId::ListHelp, value);
  const std::string written = Text(header.ValueBytes());
  EXPECT_EQ(written.find("f\xC3\xBC"), std::string::npos);
  EXPECT_NE(written.find("=?utf-8?"), std::string::npos);
  // The URL stays literal; only the comment is encoded.
  EXPECT_EQ(written.find(" <mailto:liste@example.de> ("), 0u);
  // International output writes the comment as it is, also when re-encoding the stored value.
  EXPECT_EQ(Text(header.GetRawValue(International())), " " + value + "\r\n");
  // Encoding the string directly matches re-encoding the stored header.
  EXPECT_EQ(Text(Header::EncodeMailingListCommandHeader(International(), Utf8(), "List-Help", value)),
            " " + value + "\r\n");
}

// A bracketed URL longer than the room left pushes the column past the fold width; the word after
// it folds before its first piece and keeps all its characters in order.
TEST(HeaderFolders, AWordAfterAnOverlongUrlFoldsBeforeItsFirstPiece) {
  // A 21-character prefix, 78 'u's and '>' make exactly 100 characters.
  const std::string url = "<https://example.com/" + std::string(100 - 22, 'u') + ">";
  ASSERT_EQ(url.size(), 100u);
  // 76 and 77 w's fit behind one space within 78 columns. 78 needs 79 and must be cut, and 200
  // needs three pieces.
  for (const size_t wordLength : {10u, 76u, 77u, 78u, 200u}) {
    SCOPED_TRACE(wordLength);
    const std::string word(wordLength, 'w');
    const std::string written = Written(
        "List-Unsubscribe", Header::EncodeMailingListCommandHeader(FormatOptions::Default(), Utf8(),
                                                                   "List-Unsubscribe", url + " " + word));
    const std::vector<std::string> lines = Lines(written);
    ASSERT_GE(lines.size(), 3u);
    // The URL does not fit after the field name, so the name stands alone on the first line.
    EXPECT_EQ(lines[0], "List-Unsubscribe:");
    // The overlong URL is never cut, even at 101 columns.
    EXPECT_EQ(lines[1], " " + url);
    std::string rejoined;
    for (size_t i = 2; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 78u);
      ASSERT_EQ(lines[i][0], ' ');
      EXPECT_GT(lines[i].size(), 1u);  // no empty piece
      // Joining the pieces without their leading space must give the word back in order.
      rejoined += lines[i].substr(1);
    }
    EXPECT_EQ(rejoined, word);
  }
}

TEST(HeaderFolders, ListCommandsHandleUnclosedBracketsAndComments) {
  // An unclosed '<' or '(' keeps the rest as written. Empty items between commas collapse to one
  // comma with no leading space. A word, a comment and a bracketed URL written together are spaced
  // apart.
  const std::pair<const char*, const char*> cases[] = {
      {"<mailto:a@example.org", " <mailto:a@example.org\r\n"},
      {"(never closed <mailto:a@example.org>", " (never closed <mailto:a@example.org>\r\n"},
      {",,, ,", ",\r\n"},
      {"a(b)c<d>e", " a (b) c <d> e\r\n"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(Text(Header::EncodeMailingListCommandHeader(FormatOptions::Default(), Utf8(), "List-Post", value)),
              expected);
  }
}

}  // namespace
