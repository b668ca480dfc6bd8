/*
 * Checks CharsetUtils against the platform's encoding registry: alias groups, parsing code pages
 * from names, which names the alias table remembers, and building encodings with replacement
 * fallbacks. It also covers MIME charset names and the order ConvertToUnicode tries when it
 * guesses a decoding. Some expectations depend on which code pages the platform offers, so they
 * are worked out through ProbeCharset rather than fixed.
 */
#include "mime/utils/CharsetUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/ParserOptions.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace Missive::Utils {

// A friend of CharsetUtils, so the tests can read the private alias table through CachedCodePage
// without doing a lookup.
class CharsetUtilsTestPeer {
 public:
  static int Cached(std::string_view name) { return CharsetUtils::CachedCodePage(name); }
};

namespace {

using Platform::Bytes;
using TestSupport::Raises;

TEST(CharsetUtils, AliasGroupsMapToTheirCodePageOrTheirFallback) {
  struct Group {
    int codePage;
    int fallback;
    std::vector<std::string> names;
  };
  // The GBK and HZ groups fall back to 936 only when the platform has 936; otherwise they fall
  // back to -1.
  const int gb2312 = CharsetUtils::ProbeCharset(936) ? 936 : -1;
  const Group groups[] = {
      {65001, -1, {"utf-8", "utf8", "unicode", "UTF-8", "Unicode"}},
      {20127, -1, {"ansi_x3.4-1968"}},
      {28591, -1, {"ansi_x3.110-1983", "latin1", "LATIN1"}},
      {10000, -1, {"macintosh"}},
      {10079, -1, {"x-mac-icelandic"}},
      {51949, -1, {"ks_c_5601-1987", "ksc-5601-1987", "ksc-5601_1987", "ksc-5601", "5601", "ks_c_5861-1992",
                   "ksc-5861-1992", "ksc-5861_1992", "euckr-0", "euc-kr"}},
      {950, -1, {"big5", "big5-0", "big5-hkscs", "big5.eten-0", "big5hkscs-0"}},
      {936, -1, {"gb2312", "gb-2312", "gb2312-0", "gb2312-80", "gb2312.1980-0"}},
      {51936, gb2312, {"euc-cn", "gbk-0", "x-gbk", "gbk"}},
      {52936, gb2312, {"hz-gb-2312", "hz-gb2312"}},
      {54936, -1, {"gb18030-0", "gb18030"}},
      {51932, -1, {"eucjp-0", "euc-jp", "ujis-0", "ujis"}},
      {932, -1, {"shift_jis", "jisx0208.1983-0", "jisx0212.1990-0", "pck"}},
      {50220, -1, {"iso-2022-jp"}},
  };
  for (const Group& group : groups) {
    // A group whose page the platform lacks is expected to give its fallback. For example, "gbk"
    // gives 936 when 51936 is missing but 936 is present.
    const int expected = CharsetUtils::ProbeCharset(group.codePage) ? group.codePage : group.fallback;
    for (const std::string& name : group.names) {
      EXPECT_EQ(CharsetUtils::GetCodePage(name), expected) << name;
    }
  }
  // The Windows pages every program here has.
  EXPECT_EQ(CharsetUtils::GetCodePage("big5"), 950);
  EXPECT_EQ(CharsetUtils::GetCodePage("shift_jis"), 932);
}

// Each name form needs a number after its prefix. A bare prefix, a prefix with only a separator,
// trailing non-digits, an unlisted ISO part or an oversized number all give -1.
TEST(CharsetUtils, ParsesCodePagesFromTheNamesForms) {
  struct Case {
    const char* name;
    int codePage;
  };
  const Case cases[] = {
      {"windows-1252", 1252}, {"windows_1252", 1252}, {"windows-cp1252", 1252}, {"Windows1250", 1250},
      {"windows", -1},        {"windows-", -1},       {"windows-cp", -1},       {"windows-12a", -1},
      {"ibm866", 866},        {"IBM-437", 437},       {"ibm", -1},              {"ibm-", -1},
      {"cp1252", 1252},       {"cp-850", 850},        {"cp_850", 850},          {"cp", -1},
      {"cp+850", -1},         {"latin1", 28591},      {"Latin1", 28591},        {"latin-1", -1},
      {"iso-8859-1", 28591},  {"iso-8859-15", 28605}, {"ISO_8859-9", 28599},    {"iso8859-2", 28592},
      {"iso-8859-10", -1},    {"iso-8859-12", -1},    {"iso-8859-0", -1},       {"iso-8859-16", -1},
      {"iso-8859", -1},       {"iso-8859-", -1},      {"iso-2022-kr", 50225},   {"iso-2022-JP", 50220},
      {"iso-2022-cn", -1},    {"iso-2022-jp-2", -1},  {"iso-10646-ucs-2", 1201}, {"iso-10646", 1201},
      {"iso", -1},            {"iso-", -1},           {"iso-123", -1},          {"windows-99999999999", -1},
      {"utf-8", -1},          {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetUtils::ParseCodePage(c.name), c.codePage) << c.name;
  }
}

// -2 from Cached means the alias table holds nothing for the name; -1 would be a stored failure.
TEST(CharsetUtils, OnlyRegistryNamesAreCached) {
  // Made-up names fail every time and are never remembered, however many there are.
  for (int i = 0; i < 100; ++i) {
    const std::string name = "x-no-such-charset-" + std::to_string(i);
    EXPECT_EQ(CharsetUtils::GetCodePage(name), -1);
    EXPECT_EQ(CharsetUtilsTestPeer::Cached(name), -2) << name;
  }
  // The same made-up name in upper case still fails, because no earlier lookup stored it.
  EXPECT_EQ(CharsetUtils::GetCodePage("X-NO-SUCH-CHARSET-1"), -1);

  // A parsed name adds the encoding's web name only; the spelling asked for is parsed again.
  EXPECT_EQ(CharsetUtils::GetCodePage("windows_1251"), 1251);
  // "windows_1251" is parsed on every lookup. Only the web name "windows-1251" of the encoding
  // found is stored.
  EXPECT_EQ(CharsetUtilsTestPeer::Cached("windows_1251"), -2);
  EXPECT_EQ(CharsetUtilsTestPeer::Cached("windows-1251"), 1251);
  EXPECT_EQ(CharsetUtils::GetCodePage("cp0001251"), 1251);
  EXPECT_EQ(CharsetUtilsTestPeer::Cached("cp0001251"), -2);
  // A parsed number the platform refuses is a failure too, and not remembered either.
  EXPECT_EQ(CharsetUtils::GetCodePage("cp99999"), -1);
  EXPECT_EQ(CharsetUtils::GetCodePage("cp12"), -1);
  EXPECT_EQ(CharsetUtilsTestPeer::Cached("cp99999"), -2);
  // Names only the platform knows are remembered as asked.
  EXPECT_EQ(CharsetUtils::GetCodePage("koi8-r"), 20866);
  // The table ignores case, so a lookup of "koi8-r" is found again under "KOI8-R".
  EXPECT_EQ(CharsetUtilsTestPeer::Cached("KOI8-R"), 20866);
  EXPECT_EQ(CharsetUtils::GetCodePage("us-ascii"), 20127);
}

TEST(CharsetUtils, GetEncodingByNameReplacesWithTheFallbackOrRefusesTheName) {
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The 'x-no-such-charset-2' encoding is not supported."},
                     [] { CharsetUtils::GetEncoding("x-no-such-charset-2", "?"); }));
  const auto utf8 = CharsetUtils::GetEncoding("UTF8", "*");
  EXPECT_EQ(utf8->CodePage(), 65001);
  // 0xFF cannot start a UTF-8 sequence, so the decoder puts the fallback "*" in its place.
  EXPECT_EQ(utf8->GetString(Bytes{'a', 0xFF}), "a*");
  const auto latin1 = CharsetUtils::GetEncoding(28591, "#");
  // The euro sign (E2 82 AC in UTF-8) is not in ISO-8859-1, so the encoder writes "#".
  EXPECT_EQ(latin1->GetBytes("a\xE2\x82\xAC"), (Bytes{'a', '#'}));
  // The platform's own errors pass through.
  EXPECT_THROW(CharsetUtils::GetEncoding(12, "?"), Platform::NotSupportedException);
  // Page 12 and page 70000 fail in different ways in the platform, and GetEncoding passes each
  // error on unchanged.
  EXPECT_THROW(CharsetUtils::GetEncoding(70000, "?"), Platform::ArgumentOutOfRangeException);

  // When the platform refuses the page, the default is returned as given, even a null one.
  EXPECT_EQ(CharsetUtils::GetEncodingOrDefault(12, Platform::Encoding::UTF8()), Platform::Encoding::UTF8());
  EXPECT_EQ(CharsetUtils::GetEncodingOrDefault(70000, nullptr), nullptr);
  EXPECT_EQ(CharsetUtils::GetEncodingOrDefault(1252, nullptr)->CodePage(), 1252);
}

TEST(CharsetUtils, MimeCharsetsAreLowerCaseWebNamesWithFourExceptions) {
  struct Case {
    int codePage;
    const char* charset;
  };
  const Case cases[] = {
      {65001, "utf-8"},        {20127, "us-ascii"},     {28591, "iso-8859-1"},  {1252, "windows-1252"},
      {932, "shift_jis"},      {949, "euc-kr"},         {50225, "iso-2022-kr"}, {50220, "iso-2022-jp"},
      {50221, "iso-2022-jp"},  {51949, "euc-kr"},       {1201, "utf-16be"},
  };
  for (const Case& c : cases) {
    // A page this platform lacks is reported as a failure and skipped, so the remaining cases
    // still run.
    const auto encoding = Platform::Encoding::TryGetEncoding(c.codePage);
    if (!encoding) {
      ADD_FAILURE() << "the platform has no code page " << c.codePage;
      continue;
    }
    EXPECT_EQ(CharsetUtils::GetMimeCharset(encoding), c.charset) << c.codePage;
  }
  EXPECT_TRUE(Raises({"System.ArgumentNullException", TestSupport::WithParameter(Platform::Wordings::ArgumentNull, "encoding")},
                     [] { CharsetUtils::GetMimeCharset(nullptr); }));
}

TEST(CharsetUtils, BestGuessDecodingPrefersUtf8ThenTheHeaderCharsetThenLatin1) {
  ParserOptions options;  // header charset: strict UTF-8
  const Bytes eAcuteUtf8{0xC3, 0xA9};
  const Bytes eAcuteLatin1{0xE9};
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, eAcuteUtf8, 0, 2), "\xC3\xA9");
  // 0xE9 alone is invalid UTF-8, and the default strict UTF-8 header charset fails on it too. The
  // byte therefore falls to ISO-8859-1 as é (C3 A9).
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, eAcuteLatin1, 0, 1), "\xC3\xA9");

  ParserOptions cyrillic;
  cyrillic.SetHeaderCharset(Platform::Encoding::GetEncoding(1251));
  // Byte 0xE9 in code page 1251 is й, which is D0 B9 in UTF-8.
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(cyrillic, eAcuteLatin1, 0, 1), "\xD0\xB9");  // й
  // Valid UTF-8 is tried first, so the header charset 1251 is never asked.
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(cyrillic, eAcuteUtf8, 0, 2), "\xC3\xA9");
  // Shift_JIS cannot take a lone lead byte at the end, so ISO-8859-1 wins.
  ParserOptions japanese;
  japanese.SetHeaderCharset(Platform::Encoding::GetEncoding(932));
  // ISO-8859-1 maps 0x82 to U+0082, which is C2 82 in UTF-8.
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(japanese, Bytes{'a', 0x82}, 0, 2), "a\xC2\x82");

  const Bytes framed{'x', 0xC3, 0xA9, 'y'};
  // Only bytes 1 and 2 (C3 A9) are decoded; the 'x' and 'y' around them are ignored.
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, framed, 1, 2), "\xC3\xA9");
  const std::string range = Platform::Wordings::ArgumentOutOfRange;
  // startIndex 5 lies past the four-byte buffer, so it is reported before length is checked.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", TestSupport::WithParameter(range, "startIndex")},
                     [&] { CharsetUtils::ConvertToUnicode(options, framed, 5, 0); }));
  // 1 + 4 = 5 is past the end, so length is the argument named.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", TestSupport::WithParameter(range, "length")},
                     [&] { CharsetUtils::ConvertToUnicode(options, framed, 1, 4); }));
}

TEST(CharsetUtils, ConvertToUnicodeWithAnEncodingOrCodePage) {
  const Bytes invalid{'a', 0xFF};
  // The strict decoder raises on 0xFF, and that overload turns the failure into "".
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(*CharsetUtils::StrictUtf8(), invalid, 0, 2), "") << "the decoder failed";
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(*Platform::Encoding::Latin1(), invalid, 0, 2), "a\xC3\xBF");

  ParserOptions options;
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, 1251, Bytes{0xE9}, 0, 1), "\xD0\xB9");
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, -1, Bytes{0xE9}, 0, 1), "\xC3\xA9");
  // Page 12 is unknown, so the call takes the best-guess path: UTF-8 fails, the strict UTF-8
  // header charset fails, and ISO-8859-1 gives é.
  EXPECT_EQ(CharsetUtils::ConvertToUnicode(options, 12, Bytes{0xE9}, 0, 1), "\xC3\xA9") << "unknown page: best guess";
}

TEST(CharsetUtils, StrictEncodingsRaiseOnInvalidInput) {
  EXPECT_EQ(CharsetUtils::StrictLatin1()->CodePage(), 28591);
  EXPECT_EQ(CharsetUtils::StrictUtf8()->CodePage(), 65001);
  EXPECT_THROW(CharsetUtils::StrictUtf8()->GetString(Bytes{0xFF}), Platform::ArgumentException);
  // The strict Latin-1 encoder raises on the euro sign instead of replacing it.
  EXPECT_THROW(CharsetUtils::StrictLatin1()->GetBytes("\xE2\x82\xAC"), Platform::ArgumentException);
}

}  // namespace
}  // namespace Missive::Utils
