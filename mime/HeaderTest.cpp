/*
 * Tests Header construction and validation, the trimming and unfolding of values, the parsing of
 * raw lines including malformed ones, and how values are encoded and folded into raw bytes. Raw
 * bytes are turned into text so expectations can spell out spaces and CRLFs. Lines splits folded
 * output so that each line's width can be measured against the 78-unit limit these tests check.
 * The last test ties each numeric header id to the encoder that formats it and checks that
 * structured headers write exactly what their folder returns.
 */
#include "mime/Header.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mime/ParseException.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Text.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::Header;
using Missive::HeaderId;
using Missive::ParserOptions;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Splits on CRLF; a trailing CRLF gives no empty last line, while text after the last CRLF becomes
// its own line. For "a\r\n b\r\n" the result is "a" and " b".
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

// Clones the defaults, so switching on international output leaves the shared default options
// unchanged.
FormatOptions International() {
  FormatOptions options = FormatOptions::Default().Clone();
  options.SetInternational(true);
  return options;
}

TEST(Header, TrimsAndUnfoldsTheValue) {
  // Leading and trailing spaces are trimmed and the CRLF-plus-space fold collapses to one space,
  // while the raw bytes get one leading space and a closing CRLF.
  Header header(Platform::Encoding::UTF8(), "Subject", "  Hello\r\n World ");
  EXPECT_EQ(header.Value(), "Hello World");
  EXPECT_EQ(header.KnownId(), HeaderId::Subject);
  EXPECT_EQ(Text(header.ValueBytes()), " Hello World\r\n");
  EXPECT_EQ(header.ToString(), "Subject: Hello World");
  // A value made only of white space and line breaks unfolds to empty.
  EXPECT_EQ(Header::Unfold(" \t\r\n "), "");
  EXPECT_EQ(Header::Unfold("\xE3\x80\x80" "a\tb\r\n c\xC2\xA0"), "a\tb c");  // Unicode white space trimmed
}

TEST(Header, ValidatesFieldNamesAndArguments) {
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Header field names are not allowed to be empty.", "field")},
                     [] { Header::ValidateFieldName(""); }));
  // A space, a colon, a non-ASCII byte and DEL are each rejected.
  for (const char* bad : {"X Test", "X:Test", "X-T\xC3\xA9st", "X\x7F"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Illegal characters in header field name.", "field")},
                       [&] { Header::ValidateFieldName(bad); }));
  }
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "encoding")},
                     [] { Header(nullptr, HeaderId::Subject, "x"); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "id")},
                     [] { Header(Platform::Encoding::UTF8(), HeaderId::Unknown, "x"); }));
}

TEST(Header, MessageIdsAreNeverFolded) {
  // The id is 1 + 110 + 13 = 124 characters, well past one 78-unit line, yet it must stay whole on
  // a single line.
  const std::string id = "<" + std::string(110, 'a') + "@example.com>";
  ASSERT_GE(id.size(), 120u);
  Header header(Platform::Encoding::UTF8(), HeaderId::MessageId, id);
  EXPECT_EQ(Text(header.ValueBytes()), " " + id + "\r\n");
}

TEST(Header, UnparsableAddressesAreWrittenAsUnstructuredText) {
  const std::string value = "a@x, @@, b@x (unclosed";
  // The stray "@@" and the unclosed comment make the list unparsable, so the value goes through
  // encoded-text and unstructured folding, as plain text would.
  Header header(Platform::Encoding::UTF8(), HeaderId::To, value);
  const Platform::Bytes encoded =
      Missive::Utils::Rfc2047::EncodeText(FormatOptions::Default(), Platform::Encoding::UTF8(), value);
  EXPECT_EQ(header.ValueBytes(), Missive::Utils::Rfc2047::FoldUnstructuredHeader(FormatOptions::Default(), "To", encoded));

  // The non-ASCII display name becomes an encoded word, and the two spaces after the comma come
  // out as one, which shows that the list was rewritten from the parsed addresses.
  Header parsed(Platform::Encoding::UTF8(), HeaderId::To, "J\xC3\xBCrgen <j@example.com>,  b@example.com");
  EXPECT_EQ(Text(parsed.ValueBytes()), " =?utf-8?b?SsO8cmdlbg==?= <j@example.com>, b@example.com\r\n");
  // With international output the address list is written again in UTF-8.
  EXPECT_EQ(Text(parsed.GetRawValue(International())), " J\xC3\xBCrgen <j@example.com>, b@example.com\r\n");
}

TEST(Header, AFailingContentTypeLeavesTheHeaderAsItWas) {
  Header header(Platform::Encoding::UTF8(), HeaderId::ContentType, "text/plain; charset=utf-8");
  EXPECT_EQ(Text(header.ValueBytes()), " text/plain; charset=utf-8\r\n");
  int changes = 0;
  Platform::ScopedEventConnection connection = header.Changed().Add([&] { ++changes; });
  EXPECT_TRUE(Raises({"Missive.ParseException", "Expected '/' at position 4"},
                     [&] { header.SetValue(FormatOptions::Default(), Platform::Encoding::UTF8(), "text"); }));
  // After the parse failure, the value and the bytes still hold the earlier Content-Type.
  EXPECT_EQ(header.Value(), "text/plain; charset=utf-8");
  EXPECT_EQ(Text(header.ValueBytes()), " text/plain; charset=utf-8\r\n");
  EXPECT_EQ(changes, 0);
  // Setting an equal value still notifies.
  header.SetValue(FormatOptions::Default(), Platform::Encoding::UTF8(), "text/plain; charset=utf-8");
  EXPECT_EQ(changes, 1);
}

TEST(Header, ParsesFieldsAndKeepsMalformedLinesWhole) {
  std::shared_ptr<Header> header;
  // A space before the colon stays in the field bytes but not in the field name.
  ASSERT_TRUE(Header::TryParse(ParserOptions::Default(), Bytes("Subject : Hi there\r\n"), false, header));
  EXPECT_EQ(header->FieldName(), "Subject");
  EXPECT_EQ(Text(header->FieldBytes()), "Subject ");
  EXPECT_EQ(Text(header->ValueBytes()), " Hi there\r\n");
  EXPECT_EQ(header->KnownId(), HeaderId::Subject);
  EXPECT_EQ(static_cast<int>(header->KnownId()), 113);
  EXPECT_EQ(header->Value(), "Hi there");

  // With the third argument false, a line without a colon is kept whole as a malformed header with
  // empty value bytes; with it true, the same line fails and the out header is set to null.
  ASSERT_TRUE(Header::TryParse(ParserOptions::Default(), Bytes("No colon here\r\n"), false, header));
  EXPECT_TRUE(header->Malformed());
  EXPECT_EQ(header->ToString(), "No colon here\r\n");
  EXPECT_TRUE(header->ValueBytes().empty());
  EXPECT_FALSE(Header::TryParse(ParserOptions::Default(), Bytes("No colon here\r\n"), true, header));
  EXPECT_EQ(header, nullptr);

  // A value with no line ending still gets a closing CRLF in its bytes.
  ASSERT_TRUE(Header::TryParse(ParserOptions::Default(), Bytes("X-Empty:"), true, header));
  EXPECT_EQ(Text(header->ValueBytes()), "\r\n");
}

TEST(Header, InternationalFoldingFillsTheLineAndCutsLongWords) {
  const FormatOptions options = International();
  const std::string word(100, 'w');
  // 100 letters cannot fit after "Subject:", so the word is cut: the first line is a space plus 69
  // letters, and 8 + 70 = 78; the remaining 31 letters go on the second line.
  const std::string folded = Header::Fold(options, "Subject", word);
  const std::vector<std::string> lines = Lines(folded);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(("Subject:" + lines[0]).size(), 78u);  // the first line is filled to the fold width
  EXPECT_EQ(lines[1], " " + std::string(100 - 69, 'w'));

  Header header(Platform::Encoding::UTF8(), HeaderId::Subject, "Gr\xC3\xBC\xC3\x9F" "e " + word);
  // With international output a non-ASCII subject is not turned into encoded words, so its raw
  // value is a plain fold of the text.
  EXPECT_EQ(Text(header.GetRawValue(options)), Header::Fold(options, "Subject", header.Value()));
}

// The room left on a line may be smaller than the next character: a fold comes first, and a chunk
// never holds half a surrogate pair.
TEST(Header, BreakFoldsFirstWhenTheNextCharacterDoesNotFit) {
  const FormatOptions options = International();
  // 76 letters plus ':' and a space make 78 units and fill the first line, so no part of the word
  // can go there.
  const std::string field(76, 'X');
  const std::string word(90, 'y');
  const std::string folded = Header::Fold(options, field, word);
  std::string rejoined;
  const std::vector<std::string> lines = Lines(folded);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " ");  // field name, ':' and ' ' already fill the line
  for (size_t i = 1; i < lines.size(); ++i) {
    // Every later line, its leading space included, stays within 78 UTF-16 units, and dropping
    // those leading spaces rejoins the word exactly.
    EXPECT_LE(Platform::Utf16Length(lines[i]), 78u) << lines[i];
    ASSERT_EQ(lines[i][0], ' ');
    rejoined += lines[i].substr(1);
  }
  EXPECT_EQ(rejoined, word);

  const std::string emoji = "\xF0\x9F\x98\x80";
  // Moving the lead from 60 to 79 shifts where the room on a line runs out across the two-unit
  // characters, so each offset is tried.
  for (int lead = 60; lead < 80; ++lead) {
    SCOPED_TRACE(lead);
    std::string value = std::string(static_cast<size_t>(lead), 'a');
    for (int i = 0; i < 30; ++i) value += emoji;
    const std::string result = Header::Fold(options, "Subject", value);
    // The result must not contain this byte sequence, and the lines must rejoin to the exact
    // value, so no character was split by a fold.
    EXPECT_EQ(result.find("\xEF\xBF\xBD"), std::string::npos);
    std::string joined;
    const std::vector<std::string> parts = Lines(result);
    for (size_t i = 0; i < parts.size(); ++i) {
      const size_t limit = i == 0 ? 78 - 8 : 78;  // "Subject:" precedes the first line
      EXPECT_LE(Platform::Utf16Length(parts[i]), limit) << parts[i];
      joined += parts[i].substr(1);
    }
    EXPECT_EQ(joined, value);
  }
}

TEST(Header, BreakNeverYieldsEmptyChunks) {
  const FormatOptions& options = FormatOptions::Default();
  const std::string text = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "abc";
  const Header::Word word{text, 0, text.size(), 7};
  // The columns run from negative to past the line width; at each one every chunk must be
  // non-empty, and the chunks must rejoin to the text.
  for (int column : {-5, 0, 1, 76, 77, 78, 90}) {
    SCOPED_TRACE(column);
    std::string joined;
    for (const Header::Word& chunk : Header::Break(options, word, column)) {
      EXPECT_GT(chunk.CharCount, 0);
      joined += chunk.Text();
    }
    EXPECT_EQ(joined, text);
  }
  const std::vector<Header::Word> tight = Header::Break(options, word, 77);  // one unit of room
  ASSERT_FALSE(tight.empty());
  EXPECT_EQ(tight[0].Text(), text);  // cut for a fresh line, where all of it fits
}

// Every id of the formatting table reaches its own encoder, and every other id (List-Id and
// List-Unsubscribe-Post among them) the unstructured one.
TEST(Header, EveryIdReachesItsOwnEncoder) {
  // Numeric ids are grouped by the encoder that formats them; an id that is not listed is expected
  // to use the unstructured encoder.
  const std::vector<std::pair<std::vector<int>, std::string_view>> table = {
      {{5, 11}, "AuthenticationResults"},
      {{6, 7, 52}, "DkimOrArcSignature"},
      {{19, 22, 50, 59, 96, 98, 99, 101, 103, 104, 105, 109, 117}, "Address"},
      {{28}, "ContentDisposition"},
      {{31, 64, 77, 83, 102}, "MessageId"},
      {{40}, "ContentType"},
      {{49}, "DispositionNotificationOptions"},
      {{69, 70, 72, 73, 74, 75}, "MailingListCommand"},
      {{91}, "Received"},
      {{93}, "References"},
  };
  // Every id starts as Unstructured, and the listed ids are then overwritten.
  std::vector<std::string_view> expected(Missive::HeaderIdExtensions::Count, "Unstructured");
  for (const auto& [ids, name] : table) {
    for (const int id : ids) expected[static_cast<size_t>(id)] = name;
  }
  for (int id = 0; id < Missive::HeaderIdExtensions::Count; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Header::RawValueEncoderName(static_cast<HeaderId>(id)), expected[static_cast<size_t>(id)]);
  }
  // These ids are checked by name as well, and Unknown also falls to Unstructured.
  EXPECT_EQ(Header::RawValueEncoderName(HeaderId::ListId), "Unstructured");
  EXPECT_EQ(Header::RawValueEncoderName(HeaderId::ListUnsubscribePost), "Unstructured");
  EXPECT_EQ(Header::RawValueEncoderName(HeaderId::Unknown), "Unstructured");

  // And the value a header of each structured id writes is its folder's output.
  using Folder = Platform::Bytes (*)(const FormatOptions&, const std::shared_ptr<const Platform::Encoding>&,
                                     std::string_view, std::string_view);
  const std::vector<std::tuple<std::vector<int>, Folder, std::string>> folders = {
      {{6, 7, 52}, &Header::EncodeDkimOrArcSignatureHeader, "v=1; bh=abc; b=" + std::string(90, 'b')},
      {{49}, &Header::EncodeDispositionNotificationOptions, "signed-receipt-protocol = optional, pkcs7-signature"},
      {{69, 70, 72, 73, 74, 75}, &Header::EncodeMailingListCommandHeader, "<mailto:a@example.org> (help) NO"},
      {{91}, &Header::EncodeReceivedHeader, "from a.example by b.example with SMTP id 12; Mon, 14 Dec 2026"},
      {{93}, &Header::EncodeReferencesHeader, "<a@example.org> <b@example.org>"},
  };
  for (const auto& [ids, folder, value] : folders) {
    for (const int id : ids) {
      SCOPED_TRACE(id);
      // A header built from the id must write the same bytes its folder returns for the same field
      // name and value; the 90-letter tag makes the signature value longer than one line.
      Header header(Platform::Encoding::UTF8(), static_cast<HeaderId>(id), value);
      EXPECT_EQ(header.ValueBytes(),
                folder(FormatOptions::Default(), Platform::Encoding::UTF8(), header.FieldName(), value));
    }
  }
}

}  // namespace
