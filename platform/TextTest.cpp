/*
 * Google Test cases for Text.h. They cover table-driven UTF-8/UTF-16 conversion of damaged input,
 * a randomized comparison of ToUtf16 and ToUtf8 against ICU's substituting converters, and UTF-16
 * index and cut checks over one sample text. They also cover ignore-case equality, hashing and
 * ordering, invariant casing, character classes, trimming and hex formatting. Table tests run
 * every row and label failures with SCOPED_TRACE or a streamed name, so one bad row does not hide
 * the others.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"

namespace {

using namespace Platform;

// Used both for "not found" expectations and as the basis of an oversized substring length.
constexpr auto npos = std::string_view::npos;

// ---- Conversion -------------------------------------------------------------------------------

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  // The expected IsValidUtf8 result. When true, ToValidUtf8 must also return the input unchanged.
  bool valid;
};

TEST(Text, Utf8ToUtf16Table) {
  // Expected outputs follow maximal-subpart replacement. "F0 9F 98" is a prefix of a valid
  // sequence, so it gives one U+FFFD. In "E0 80 80" the second byte is below E0's lower bound A0,
  // so each of the three bytes gives its own U+FFFD.
  const ConversionCase cases[] = {
      {"ascii", "Subject", u"Subject", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {"C3 28: lead without its tail", "\xC3\x28", u"\uFFFD(", false},
      {"E2 82 at the end", "a\xE2\x82", u"a\uFFFD", false},
      {"F0 9F 98: truncated emoji", "\xF0\x9F\x98", u"\uFFFD", false},
      {"F0 9F 98 41: truncated emoji before a letter", "\xF0\x9F\x98" "A", u"\uFFFDA", false},
      {"ED A0 80: encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"C0 AF: overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"E0 80 80: overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"F5 80 80 80: beyond U+10FFFF", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"F4 90 80 80: beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"lone continuation byte", "a\x80z", u"a\uFFFDz", false},
      {"FF byte", "\xFF", u"\uFFFD", false},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"long ascii then invalid", "0123456789abcdef\xC3", u"0123456789abcdef\uFFFD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid);
    // Ties the two directions together: converting the expected UTF-16 back must give the same
    // bytes as repairing the input directly.
    EXPECT_EQ(ToUtf8(c.utf16), ToValidUtf8(c.utf8));
    if (c.valid) {
      EXPECT_EQ(ToValidUtf8(c.utf8), c.utf8);
    }
    // Iteration covers the bytes without gaps and yields the same characters.
    std::u16string iterated;
    std::size_t expectedOffset = 0;
    for (const Utf8CodePoint& cp : CodePoints(c.utf8)) {
      EXPECT_EQ(cp.offset, expectedOffset);
      expectedOffset += cp.length;
      // Each slice holds exactly one decoded character, so concatenating their UTF-16 forms must
      // rebuild c.utf16. This checks that iteration lengths match ToUtf16's subparts.
      iterated += ToUtf16(ToValidUtf8(c.utf8.substr(cp.offset, cp.length)));
      // This holds because no case contains a well-formed encoded U+FFFD, which would be valid yet
      // equal the replacement value.
      EXPECT_EQ(cp.valid, cp.value != ReplacementCharacter);
    }
    // The offsets must sum to the size, so no byte is skipped or counted twice.
    EXPECT_EQ(expectedOffset, c.utf8.size());
    EXPECT_EQ(iterated, c.utf16);
  }
}

TEST(Text, Utf16ToUtf8ReplacesLoneSurrogates) {
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(std::u16string{u'x', 0xD83D}), "x\xEF\xBF\xBD");
  // A low surrogate followed by a high one is not a pair, so each unit becomes its own U+FFFD.
  EXPECT_EQ(ToUtf8(std::u16string{0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");  // pair in the wrong order
  EXPECT_EQ(ToUtf8(u"abcd\u00E9fgh\u0800"), "abcd\xC3\xA9" "fgh\xE0\xA0\x80");
}

TEST(Text, AppendUtf8ReplacesWhatIsNoCharacter) {
  std::string out;
  AppendUtf8(out, U'\u07FF');
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  // U+07FF is DF BF. The surrogate and the value above U+10FFFF each append EF BF BD.
  EXPECT_EQ(out, "\xDF\xBF\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Random texts against ICU's converters, which also replace each maximal subpart.
TEST(Text, ConversionAgreesWithIcuOnRandomInput) {
  // A fixed seed makes every run draw the same texts, so a failing input can be reproduced.
  std::mt19937 random(20240501);
  // Besides ASCII and NUL, it includes the leads E0, ED, F0 and F4, which DecodeUtf8At gives
  // narrower second-byte ranges, along with bytes at both ends of those ranges.
  const unsigned char alphabet[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                    0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(alphabet[random() % std::size(alphabet)]));

    // No input byte yields more than one UTF-16 unit (a four-byte sequence gives two), so
    // text.size() units hold the output. produced then trims the buffer.
    std::u16string expected(text.size() + 1, u'\0');
    int32_t produced = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(expected.data()), static_cast<int32_t>(expected.size()),
                         &produced, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    expected.resize(static_cast<std::size_t>(produced));
    // PrintToString shows the failing bytes. ASSERT ends the test at the first mismatching round.
    ASSERT_EQ(ToUtf16(text), expected) << testing::PrintToString(text);
    ASSERT_EQ(Utf16Length(text), expected.size());

    std::u16string units;
    for (int i = 0; i < length; ++i) {
      // The table holds lone high and low surrogates, so a valid pair appears only when a high
      // unit happens to precede a low one.
      const char16_t choices[] = {u'a', u'b', u'c', u'd', u'e', u'f', 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
      units.push_back(choices[random() % std::size(choices)]);
    }
    // No unit yields more than three bytes (a pair gives four for two units), so three bytes per
    // unit fit.
    std::string expectedUtf8(units.size() * 3 + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(expectedUtf8.data(), static_cast<int32_t>(expectedUtf8.size()), &produced,
                       reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), 0xFFFD,
                       nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    expectedUtf8.resize(static_cast<std::size_t>(produced));
    ASSERT_EQ(ToUtf8(units), expectedUtf8);
  }
}

// ---- Lengths and cuts -------------------------------------------------------------------------

// "ab", an emoji (two units), "c", then "e" with a combining acute accent (its own unit).
// Units: a=0 b=1 pair=2,3 c=4 e=5 U+0301=6; bytes: a=0 b=1 emoji=2..5 c=6 e=7 U+0301=8..9.
const std::string kCutText = "ab\xF0\x9F\x98\x80" "ce\xCC\x81";

TEST(Text, LengthAndOffsetsAroundEmojiAndCombiningMark) {
  // a, b, c and e take one unit each, the emoji two and U+0301 one: 7 in all.
  EXPECT_EQ(Utf16Length(kCutText), 7u);
  // Bytes 3 and 5 lie inside the emoji and map to its first unit, 2. Byte 9 lies inside U+0301 and
  // maps to 6. Byte 10, the size, maps to the length 7.
  const std::pair<std::size_t, std::size_t> byteToUnit[] = {{0, 0}, {2, 2}, {3, 2}, {5, 2}, {6, 4},
                                                            {8, 6}, {9, 6}, {10, 7}};
  for (auto [byte, unit] : byteToUnit) EXPECT_EQ(Utf16IndexFromByteOffset(kCutText, byte), unit) << byte;
  // Unit 3 falls between the pair's halves and maps back to the pair's start byte, 2.
  const std::pair<std::size_t, std::size_t> unitToByte[] = {{0, 0}, {2, 2}, {3, 2}, {4, 6},
                                                            {6, 8}, {7, 10}};
  for (auto [unit, byte] : unitToByte) EXPECT_EQ(ByteOffsetFromUtf16Index(kCutText, unit), byte) << unit;
  // Byte 10 and unit 7 (the ends) are accepted above; one past them throws.
  EXPECT_THROW(Utf16IndexFromByteOffset(kCutText, 11), ArgumentOutOfRangeException);
  EXPECT_THROW(ByteOffsetFromUtf16Index(kCutText, 8), ArgumentOutOfRangeException);
}

TEST(Text, CutsNeverSplitACharacter) {
  struct Cut {
    const char* name;
    std::string actual;
    std::string expected;
  };
  // Cuts count units, not visible characters. Prefix 6 keeps "e" without its accent. Substring(3,
  // 2) covers unit 3, the pair's second half, and unit 4, so the pair drops out and only "c"
  // remains.
  const Cut cuts[] = {
      {"prefix 0", Utf16Prefix(kCutText, 0), ""},
      {"prefix 3 leaves the pair out", Utf16Prefix(kCutText, 3), "ab"},
      {"prefix 4", Utf16Prefix(kCutText, 4), "ab\xF0\x9F\x98\x80"},
      {"prefix 6 keeps the base letter", Utf16Prefix(kCutText, 6), "ab\xF0\x9F\x98\x80" "ce"},
      {"prefix beyond the end", Utf16Prefix(kCutText, 100), kCutText},
      {"suffix 1 is the combining mark", Utf16Suffix(kCutText, 1), "\xCC\x81"},
      {"suffix 4 leaves the pair out", Utf16Suffix(kCutText, 4), "ce\xCC\x81"},
      {"suffix 5", Utf16Suffix(kCutText, 5), "\xF0\x9F\x98\x80" "ce\xCC\x81"},
      {"suffix beyond the start", Utf16Suffix(kCutText, 100), kCutText},
      {"substring from inside the pair", Utf16Substring(kCutText, 3, 2), "c"},
      {"substring ending inside the pair", Utf16Substring(kCutText, 1, 2), "b"},
      {"substring of one unit of the pair", Utf16Substring(kCutText, 2, 1), ""},
      {"substring of the pair", Utf16Substring(kCutText, 2, 2), "\xF0\x9F\x98\x80"},
      {"substring to the end", Utf16Substring(kCutText, 1), "b\xF0\x9F\x98\x80" "ce\xCC\x81"},
      {"substring past the end", Utf16Substring(kCutText, 10, 1), ""},
      {"substring with a huge length", Utf16Substring(kCutText, 4, npos - 1), "ce\xCC\x81"},
      {"damaged input comes out valid", Utf16Prefix("a\xE2\x82" "bc", 3), "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& cut : cuts) EXPECT_EQ(cut.actual, cut.expected) << cut.name;
}

// ---- Comparison -------------------------------------------------------------------------------

TEST(Text, IgnoreCaseEqualityAndHash) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  };
  const Row rows[] = {
      {"Content-Type", "CONTENT-TYPE", true},
      {"Straße", "STRASSE", false},  // simple mappings only: ß stays ß
      {"straße", "STRAßE", true},
      {"ı", "I", false},              // dotless i upper-cases to itself
      {"ı", "i", false},
      {"İ", "i", false},
      {"i", "I", true},
      {"ΣΑΣ", "σας", true},           // both small sigmas upper-case to Σ
      {"ς", "σ", true},
      {"ǅ", "ǆ", true},               // title case and lower case meet in upper case
      {"\xE2\x84\xAA", "k", false},  // KELVIN SIGN upper-cases to itself, not to K
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true},  // DESERET small and capital long i
      {"ÄÖÜé", "äöüÉ", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyz", true},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyzw", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    EXPECT_EQ(EqualsOrdinalIgnoreCase(row.a, row.b), row.equal);
    EXPECT_EQ(EqualsOrdinalIgnoreCase(row.b, row.a), row.equal);
    EXPECT_EQ(CompareOrdinalIgnoreCase(row.a, row.b) == 0, row.equal);
    // The two directions must give exactly negated values, not only opposite signs.
    EXPECT_EQ(CompareOrdinalIgnoreCase(row.a, row.b), -CompareOrdinalIgnoreCase(row.b, row.a));
    // For these rows, unequal texts must also hash differently, not only equal ones alike.
    EXPECT_EQ(HashOrdinalIgnoreCase(row.a) == HashOrdinalIgnoreCase(row.b), row.equal);
    EXPECT_EQ(OrdinalIgnoreCaseHash{}(row.a) == OrdinalIgnoreCaseHash{}(row.b), row.equal);
  }
  // Default-constructed views hold no data pointer.
  EXPECT_TRUE(EqualsOrdinalIgnoreCase(std::string_view(), std::string_view()));
  EXPECT_FALSE(EqualsOrdinalIgnoreCase(std::string_view(), "a"));
}

TEST(Text, OrdinalOrderIsUtf16Order) {
  // In UTF-16 a character above U+FFFF (a surrogate pair) sorts below U+E000..U+FFFF, unlike in
  // UTF-8 or code-point order.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string privateUse = "\xEE\x80\x80";  // U+E000
  const std::string hangul = "\xED\x9F\xBF";      // U+D7FF
  // The emoji's first UTF-16 unit is the high surrogate D83D, below E000.
  EXPECT_LT(CompareOrdinal(emoji, privateUse), 0);
  // D7FF is below D83D, so U+D7FF sorts before the emoji.
  EXPECT_LT(CompareOrdinal(hangul, emoji), 0);
  EXPECT_LT(CompareOrdinal("x" + emoji, "x\xEF\xBF\xBD"), 0);
  // A and a compare equal, so the pair against U+E000 decides.
  EXPECT_LT(CompareOrdinalIgnoreCase("A" + emoji, "a" + privateUse), 0);
  EXPECT_LT(CompareOrdinal("a", "ab"), 0);
  EXPECT_GT(CompareOrdinal("b", "ab"), 0);
  EXPECT_EQ(CompareOrdinal("same", "same"), 0);
  // 'B' (0x42) is below 'a' (0x61) ordinally. Ignoring case, B is compared with A and sorts after
  // it.
  EXPECT_LT(CompareOrdinal("B", "a"), 0);
  EXPECT_GT(CompareOrdinalIgnoreCase("B", "a"), 0);
  // A damaged sequence that differs from a valid one only in its last byte: E2 82 41 reads as
  // U+FFFD "A", which sorts above E2 82 AC (U+20AC) although 0x41 < 0xAC.
  EXPECT_GT(CompareOrdinal("\xE2\x82" "A", "\xE2\x82\xAC"), 0);
  EXPECT_LT(CompareOrdinal("\xE2\x82\xAC", "\xE2\x82" "A"), 0);
  // A text that is a byte prefix of another but ends in a truncated sequence: EE 80 reads as
  // U+FFFD, above the U+E000 that EE 80 80 completes.
  EXPECT_GT(CompareOrdinal("\xEE\x80", "\xEE\x80\x80"), 0);
  EXPECT_LT(CompareOrdinal("\xEE\x80\x80", "\xEE\x80"), 0);

  // The expected order places the emoji between U+D7FF and U+E000, matching UTF-16 unit order.
  std::vector<std::string> sorted = {privateUse, "b", emoji, "a", hangul, "ab"};
  std::sort(sorted.begin(), sorted.end(), OrdinalLess{});
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "ab", "b", hangul, emoji, privateUse}));
}

TEST(Text, StartsEndsWithAndIndexOfIgnoringCase) {
  EXPECT_TRUE(StartsWithIgnoreCase("Content-Type: text/plain", "content-type"));
  EXPECT_FALSE(StartsWithIgnoreCase("ab", "abc"));
  EXPECT_TRUE(StartsWithIgnoreCase("\xC5\xBFtop", "ST"));  // LONG S upper-cases to S
  EXPECT_TRUE(StartsWithIgnoreCase("x", ""));
  EXPECT_TRUE(EndsWithIgnoreCase("report.MSG", ".msg"));
  EXPECT_TRUE(EndsWithIgnoreCase("x\xCE\xA3", "\xCF\x82"));  // Σ and ς
  // ß does not expand to SS under simple mappings.
  EXPECT_FALSE(EndsWithIgnoreCase("Straße", "SSE"));
  EXPECT_FALSE(EndsWithIgnoreCase("se", "ase"));
  EXPECT_TRUE(EndsWithIgnoreCase("a", ""));

  EXPECT_EQ(IndexOfIgnoreCase("Hello WORLD", "world"), 6u);
  // "ß" is 2 bytes, "traße" 6 and the space 1, so Š starts at byte 9.
  EXPECT_EQ(IndexOfIgnoreCase("ßtraße ŠKODA", "škoda"), 9u);  // byte offset
  // ſ upper-cases to S, so "ſb" matches "SB" starting at byte 1.
  EXPECT_EQ(IndexOfIgnoreCase("a\xC5\xBF" "b", "SB"), 1u);     // the match starts at a non-ASCII character
  // Starting at byte 1 skips the match at 0.
  EXPECT_EQ(IndexOfIgnoreCase("abab", "AB", 1), 2u);
  EXPECT_EQ(IndexOfIgnoreCase("abc", ""), 0u);
  EXPECT_EQ(IndexOfIgnoreCase("abc", "", 3), 3u);
  // Start 3 equals the size and still matches the empty value; 4 is past the end.
  EXPECT_EQ(IndexOfIgnoreCase("abc", "", 4), npos);
  EXPECT_EQ(IndexOfIgnoreCase("abc", "cd"), npos);
  // ı upper-cases to itself, so it matches nothing here.
  EXPECT_EQ(IndexOfIgnoreCase("ab", "ı"), npos);
}

TEST(Text, TransparentFunctorsFindByStringView) {
  std::unordered_map<std::string, int, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> byName;
  byName.emplace("Content-Type", 1);
  byName.emplace("ΣΑΣ", 2);
  // The view is hashed and compared directly through the transparent functors; no std::string key
  // is built.
  const auto found = byName.find(std::string_view("CONTENT-type"));
  ASSERT_NE(found, byName.end());
  EXPECT_EQ(found->second, 1);
  EXPECT_EQ(byName.count(std::string_view("σας")), 1u);

  std::map<std::string, int, OrdinalIgnoreCaseLess> ordered{{"b", 1}, {"A", 2}};
  EXPECT_EQ(ordered.begin()->first, "A");
  // "B" finds "b" because neither is less than the other ignoring case.
  EXPECT_NE(ordered.find(std::string_view("B")), ordered.end());
}

// ---- Casing -----------------------------------------------------------------------------------

TEST(Text, InvariantCaseMappings) {
  struct Row {
    char32_t c;
    char32_t upper;
    char32_t lower;
  };
  // Mappings need not round-trip. U+0345 upper-cases to U+0399 but lower-cases to itself. The
  // Kelvin sign lower-cases to k yet upper-cases to itself. 0x110000 is returned unchanged.
  const Row rows[] = {
      {U'a', U'A', U'a'},           {U'Z', U'Z', U'z'},           {U'ß', U'ß', U'ß'},
      {U'ı', U'ı', U'ı'},           {U'İ', U'İ', U'İ'},           {U'i', U'I', U'i'},
      {U'ς', U'Σ', U'ς'},           {U'Σ', U'Σ', U'σ'},           {U'ǅ', U'Ǆ', U'ǆ'},
      {U'ſ', U'S', U'ſ'},           {U'\u212A', U'\u212A', U'k'}, {U'\u0345', U'\u0399', U'\u0345'},
      {U'\U00010428', U'\U00010400', U'\U00010428'},              {U'\U00010400', U'\U00010400', U'\U00010428'},
      {U'😀', U'😀', U'😀'},        {0x110000, 0x110000, 0x110000},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ToUpperInvariant(row.c), row.upper) << std::hex << static_cast<uint32_t>(row.c);
    EXPECT_EQ(ToLowerInvariant(row.c), row.lower) << std::hex << static_cast<uint32_t>(row.c);
  }
  // Single UTF-16 units: surrogates stay as they are.
  EXPECT_EQ(ToUpperInvariant(char16_t{0xD801}), char16_t{0xD801});
  EXPECT_EQ(ToUpperInvariant(char16_t{0xDC28}), char16_t{0xDC28});
  EXPECT_EQ(ToUpperInvariant(u'é'), u'É');
  EXPECT_EQ(ToUpperInvariant(u'ı'), u'ı');
  EXPECT_EQ(ToLowerInvariant(u'İ'), u'İ');
  EXPECT_EQ(ToLowerInvariant(u'Ω'), u'ω');
}

TEST(Text, InvariantCaseOfStrings) {
  // Mapping is per character: ß and ı stay, ǆ becomes Ǆ.
  EXPECT_EQ(ToUpperInvariant("straße ı i ǆ 😀 x"), "STRAßE ı I Ǆ 😀 X");
  EXPECT_EQ(ToLowerInvariant("İSTANBUL ΣΑΣ"), "İstanbul σασ");
  // Byte lengths change: two bytes grow to three here, and ſ shrinks from two to one below.
  EXPECT_EQ(ToUpperInvariant("\xC9\x90"), "\xE2\xB1\xAF");  // U+0250 grows to U+2C6F
  EXPECT_EQ(ToUpperInvariant("a\xC5\xBF"), "AS");            // and U+017F shrinks to S
  // The damaged byte comes out as U+FFFD, so the result is valid UTF-8.
  EXPECT_EQ(ToUpperInvariant("ok\xFF"), "OK\xEF\xBF\xBD");
  EXPECT_EQ(ToLowerInvariant("PLAIN ASCII"), "plain ascii");
}

// ---- Character classes ------------------------------------------------------------------------

TEST(Text, WhiteSpaceIsExactlyTheListedSet) {
  const std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                          0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                          0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                          0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  // Every code point, surrogates included, is checked. An extra member would fail the comparison
  // as surely as a missing one. The loop ends because 0x110000 exceeds 0x10FFFF.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (IsWhiteSpace(c)) found.push_back(c);
  }
  EXPECT_EQ(found, expected);
}

TEST(Text, TrimAndNullOrWhiteSpace) {
  // Multi-byte white space is removed from both ends: U+3000 at the start, and U+00A0 and U+2029
  // at the end.
  EXPECT_EQ(Trim("\xE3\x80\x80 \t abc\xC2\xA0\xE2\x80\xA9\n"), "abc");  // U+3000 ... U+00A0 U+2029
  EXPECT_EQ(TrimStart("  a b  "), "a b  ");
  EXPECT_EQ(TrimEnd("  a b  "), "  a b");
  EXPECT_EQ(Trim("\xE2\x80\x8B" "a\xEF\xBB\xBF"), "\xE2\x80\x8B" "a\xEF\xBB\xBF");  // U+200B, U+FEFF stay
  // A truncated tail decodes to U+FFFD, which is not white space, so it stays.
  EXPECT_EQ(TrimEnd("a\xE2\x80"), "a\xE2\x80");  // a damaged tail is not white space
  EXPECT_EQ(TrimEnd("a\xC2"), "a\xC2");
  // U+0085 counts as white space, so nothing remains.
  EXPECT_EQ(Trim(" \xC2\x85 "), "");

  // The cast selects the const char* overload, which treats null as absent.
  EXPECT_TRUE(IsNullOrWhiteSpace(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(IsNullOrWhiteSpace(std::optional<std::string>{}));
  EXPECT_TRUE(IsNullOrWhiteSpace(""));
  EXPECT_TRUE(IsNullOrWhiteSpace(std::string(" \xE2\x80\xA8\t")));
  EXPECT_FALSE(IsNullOrWhiteSpace(std::optional<std::string>{" x "}));
  // U+200B is not in the white-space set.
  EXPECT_FALSE(IsNullOrWhiteSpace(std::string_view("\xE2\x80\x8B")));
}

TEST(Text, LettersAndDigits) {
  struct Row {
    char32_t c;
    bool letter;
    bool digit;
  };
  const Row rows[] = {
      {U'a', true, false},       {U'é', true, false},        {U'ǅ', true, false},  // Lt
      {U'\u02B0', true, false},  {U'中', true, false},       {U'\U00010400', true, false},
      {U'5', false, true},       {U'\u0663', false, true},   // ARABIC-INDIC DIGIT THREE
      {U'²', false, false},      {U'\u216B', false, false},  // No and Nl are not decimal digits
      {U'_', false, false},      {0xD800, false, false},     {U'\u0301', false, false},
      {0x110000, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<uint32_t>(row.c));
    EXPECT_EQ(IsLetter(row.c), row.letter);
    EXPECT_EQ(IsDigit(row.c), row.digit);
    EXPECT_EQ(IsLetterOrDigit(row.c), row.letter || row.digit);
  }
  // D83D is high and DE00 low only in this order.
  EXPECT_TRUE(IsSurrogatePair(0xD83D, 0xDE00));
  EXPECT_FALSE(IsSurrogatePair(0xDE00, 0xD83D));
  // 0x10000 + (0x3D << 10) + 0x200 = 0x10000 + 0xF400 + 0x200 = 0x1F600.
  EXPECT_EQ(ToCodePoint(0xD83D, 0xDE00), U'\U0001F600');
}

TEST(Text, ToHex) {
  EXPECT_EQ(ToHex(12, 4, true), "000C");
  // digits is a minimum: 0xABC needs three, so padding to 2 adds nothing.
  EXPECT_EQ(ToHex(0xABC, 2, false), "abc");
  // Zero still gives one digit when no padding is asked for.
  EXPECT_EQ(ToHex(0, 0, true), "0");
  // The full 64-bit value needs 16 digits, beyond the 8 requested.
  EXPECT_EQ(ToHex(0xFFFFFFFFFFFFFFFFull, 8, true), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(ToHex(0xFFFFFFFCu, 8, true), "FFFFFFFC");
}

}  // namespace
