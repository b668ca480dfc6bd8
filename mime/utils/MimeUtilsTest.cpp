/*
 * Tests MimeUtils against fixed inputs. Message ids are built under a FixedClock and, where the
 * random bytes matter, under a source swapped in by ScopedRandom. Each id is then split at its
 * first '.' and '@', and its digits are decoded back from base 36 written least significant first.
 * Further cases cover host-domain normalization, quoting and unquoting (including the byte-range
 * form and its range error), transfer encoding names, and the ids found in References-style
 * values. Expected exceptions are matched by type name, message and parameter name through
 * TestSupport::Raises.
 */
#include "mime/utils/MimeUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/utils/ParseUtils.h"
#include "platform/DateTime.h"
#include "platform/RandomSource.h"
#include "platform/TimeSpan.h"
#include "testing/ExpectedError.h"
#include "testing/FixedClock.h"

namespace {

using Missive::ContentEncoding;
using Missive::Utils::MimeUtils;
using Missive::Utils::ParseUtils;

// Hands out the same eight bytes on every call.
class FixedBytes final : public Platform::RandomSource {
 public:
  // Writes 1, 2, 3 ... by position, so an eight-byte request always yields bytes 01 through 08 and
  // every id drawn under this source has the same random part.
  void Fill(Platform::MutableByteSpan bytes) override {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  }
};

// Installs a random source for one scope: Install returns the source it replaced, and the
// destructor installs that one again so later tests see the previous source.
class ScopedRandom {
 public:
  explicit ScopedRandom(std::shared_ptr<Platform::RandomSource> source)
      : previous_(Platform::RandomSource::Install(std::move(source))) {}
  ~ScopedRandom() { Platform::RandomSource::Install(previous_); }

 private:
  std::shared_ptr<Platform::RandomSource> previous_;
};

// The value of base-36 digits written least significant first.
uint64_t FromReversedBase36(const std::string& digits) {
  // Walks from the last character, the most significant digit, towards the first. For example "Z1"
  // gives 1 * 36 + 35 = 71. Only '0'-'9' and upper-case 'A'-'Z' are mapped.
  uint64_t value = 0;
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    value = value * 36 + static_cast<uint64_t>(*c <= '9' ? *c - '0' : *c - 'A' + 10);
  }
  return value;
}

struct IdParts {
  std::string ticks;
  std::string random;
  std::string domain;
};

IdParts Split(const std::string& id) {
  // Base-36 digits contain no dot, so the first '.' ends the ticks; the domain may hold more dots
  // but lies after the '@'.
  const size_t dot = id.find('.');
  const size_t at = id.find('@');
  return {id.substr(0, dot), id.substr(dot + 1, at - dot - 1), id.substr(at + 1)};
}

TEST(MimeUtils, GeneratedIdsCarryTicksAndRandomLeastSignificantDigitFirst) {
  const Platform::DateTime now(2024, 5, 6, 7, 8, 9, Platform::DateTimeKind::Utc);
  TestSupport::FixedClock clock(now);
  ScopedRandom random(std::make_shared<FixedBytes>());

  const std::string id = MimeUtils::GenerateMessageId("b\xC3\xBC" "cher.example");
  const IdParts parts = Split(id);
  // The ticks digits, read in reverse, must give exactly the frozen clock's tick count.
  EXPECT_EQ(FromReversedBase36(parts.ticks), static_cast<uint64_t>(now.Ticks()));
  // The bytes 01..08 read as one 64-bit value give 0x0102030405060708, so the random part must
  // decode to that number.
  EXPECT_EQ(FromReversedBase36(parts.random), 0x0102030405060708u);
  // The non-ASCII label must appear in its IDNA ASCII form.
  EXPECT_EQ(parts.domain, "xn--bcher-kva.example");
  // The ticks may use only digits and upper-case letters, the alphabet FromReversedBase36 reads.
  EXPECT_EQ(parts.ticks.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);

  // One tick later the first (least significant) digit changes.
  clock.Advance(Platform::TimeSpan(1));
  EXPECT_NE(MimeUtils::GenerateMessageId("x")[0], id[0]);
}

TEST(MimeUtils, TwoIdsInOneTickDifferAndParseBack) {
  TestSupport::FixedClock clock(Platform::DateTime(2024, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc));
  // No ScopedRandom is installed here, so the platform source is used. With the clock frozen, both
  // ids share their ticks and differ only in the random part.
  const std::string first = MimeUtils::GenerateMessageId();
  const std::string second = MimeUtils::GenerateMessageId();
  EXPECT_EQ(Split(first).ticks, Split(second).ticks);
  EXPECT_NE(Split(first).random, Split(second).random);

  for (const std::string& id : {first, second}) {
    // Angle brackets are added because TryParseMsgId is called with requireAngleAddr true; getting
    // the same text back shows each generated id parses as one msg-id.
    const std::string wrapped = "<" + id + ">";
    int32_t index = 0;
    std::string parsed;
    ASSERT_TRUE(ParseUtils::TryParseMsgId(
        ParseUtils::Text(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size()), index,
        static_cast<int32_t>(wrapped.size()), true, false, parsed));
    EXPECT_EQ(parsed, id);
  }
}

TEST(MimeUtils, GenerateMessageIdRefusesAnEmptyDomain) {
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentException", TestSupport::WithParameter("The domain is invalid.", "domain")},
      [] { MimeUtils::GenerateMessageId(""); }));
}

TEST(MimeUtils, HostDomainFallsBackToAPlaceholder) {
  struct Case {
    std::string host;
    std::string expected;
  };
  const std::string placeholder(MimeUtils::PlaceholderDomain);
  // Kept names are lower-cased but stay in their Unicode form. A space, a trailing dot or a
  // parenthesis keeps the name from being one dot-atom, so the placeholder is used instead.
  const Case cases[] = {
      {"my_host", "my_host"},
      {"Mail.Example.COM", "mail.example.com"},
      {"B\xC3\xBC" "cher.example", "b\xC3\xBC" "cher.example"},
      {"bad name", placeholder},
      {"host.", placeholder},
      {"a(b)", placeholder},
      {"", placeholder},  // the name could not be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(MimeUtils::NormalizeHostDomain(c.host), c.expected);
  }
}

TEST(MimeUtils, QuoteAndUnquote) {
  const std::string text = "a \\ b \"c\"";
  const std::string quoted = MimeUtils::Quote(text);
  EXPECT_EQ(quoted, "\"a \\\\ b \\\"c\\\"\"");
  EXPECT_EQ(MimeUtils::Unquote(quoted), text);

  std::string appended = "x=";
  // Non-ASCII bytes are wrapped in quotes but not escaped.
  MimeUtils::AppendQuoted(appended, "\xC3\xA9");
  EXPECT_EQ(appended, "x=\"\xC3\xA9\"");

  // The quotes and the CR LF are removed while the space after them stays, and the tab becomes a
  // space.
  EXPECT_EQ(MimeUtils::Unquote("\"a\tb\"\r\n c", true), "a b c");
  EXPECT_EQ(MimeUtils::Unquote("\"a\tb\"", false), "a\tb");
  EXPECT_EQ(MimeUtils::Unquote("plain text"), "plain text");

  const std::string bytes = "xx\"a\\\"b\\\\\tc\"yy";
  // Offsets 2 to 11 hold only the quoted string, without the x and y bytes around it. Unquoting
  // turns the escaped quote and the escaped backslash into single characters and the tab into a
  // space.
  const Platform::Bytes unquoted = MimeUtils::Unquote(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 2, 10, true);
  EXPECT_EQ(std::string(unquoted.begin(), unquoted.end()), "a\"b\\ c");
  // Start 2 plus length 20 runs past the 14-byte buffer, so "length" is the parameter reported.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException",
       TestSupport::WithParameter("Specified argument was out of the range of valid values.", "length")},
      [&] {
        MimeUtils::Unquote(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 2,
                           20, true);
      }));
}

TEST(MimeUtils, TransferEncodingNames) {
  struct Case {
    std::string text;
    bool ok;
    ContentEncoding expected;
  };
  // "base64x" fails because the name runs to ';' or white space, so the whole word must match.
  // Three spellings map to UUEncode.
  const Case cases[] = {
      {"  Base64 ; x", true, ContentEncoding::Base64},
      {"base-64", false, ContentEncoding::Default},
      {"7BIT", true, ContentEncoding::SevenBit},
      {"8bit;", true, ContentEncoding::EightBit},
      {"binary", true, ContentEncoding::Binary},
      {"\xC2\xA0quoted-printable\tx", true, ContentEncoding::QuotedPrintable},  // NBSP is white space
      {"x-uuencode", true, ContentEncoding::UUEncode},
      {"uuencode", true, ContentEncoding::UUEncode},
      {"X-UUE", true, ContentEncoding::UUEncode},
      {"", false, ContentEncoding::Default},
      {"base64x", false, ContentEncoding::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from Binary shows that a failed parse resets the output to Default rather than
    // leaving it as it was.
    ContentEncoding encoding = ContentEncoding::Binary;
    EXPECT_EQ(MimeUtils::TryParse(c.text, encoding), c.ok);
    EXPECT_EQ(encoding, c.expected);
  }
}

TEST(MimeUtils, EnumerateReferences) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(MimeUtils::EnumerateReferences("<a@b> (comment) <c@d>"), (Ids{"a@b", "c@d"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences("word <a@b> \"quoted <x@y>\" <c@d"), (Ids{"a@b"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences("<a@b>,<c@d>;junk<e@f>"), (Ids{"a@b", "c@d", "e@f"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences("<a@b> \"unclosed <c@d>"), (Ids{"a@b"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences("<a@b> (unclosed <c@d>"), (Ids{"a@b"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences(""), Ids{});

  // Only the given range is read.
  const std::string text = "<a@b> <c@d>";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Offsets 6 to 10 cover only "<c@d>". Offsets 0 to 3 hold "<a@b" without its '>', which yields
  // no id.
  EXPECT_EQ(MimeUtils::EnumerateReferences(bytes, 6, 5), (Ids{"c@d"}));
  EXPECT_EQ(MimeUtils::EnumerateReferences(bytes, 0, 4), Ids{});
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException",
       TestSupport::WithParameter("Specified argument was out of the range of valid values.", "startIndex")},
      [&] { MimeUtils::EnumerateReferences(bytes, -1, 2); }));
}

}  // namespace
