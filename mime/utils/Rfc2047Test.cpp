/*
 * Exercises Rfc2047's encoders, decoders and folder through its public static functions. Small
 * helpers call them with default options and UTF-8 and convert between string views, byte spans
 * and Bytes. Two checkers compare results where the exact layout is not fixed: SquashWhiteSpace
 * ignores white-space runs and EncodedWordsAreWhole inspects each folded line. Table-driven tests
 * pin exact outputs, and a seeded random test checks round trips and folding over many generated
 * texts.
 */
#include "mime/utils/Rfc2047.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::ParserOptions;
using Missive::RfcComplianceMode;
using Missive::Utils::Rfc2047;

// Views the bytes of text without copying, so the span is only usable while the caller's storage
// lives.
std::span<const uint8_t> Bytes(std::string_view text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string EncodePhrase(std::string_view phrase,
                         const std::shared_ptr<const Platform::Encoding>& charset = Platform::Encoding::UTF8()) {
  return Rfc2047::EncodePhraseAsString(FormatOptions::Default(), charset, phrase);
}

std::string EncodeText(std::string_view text) {
  return Text(Rfc2047::EncodeText(FormatOptions::Default(), Platform::Encoding::UTF8(), text));
}

std::string DecodeText(std::string_view text, const ParserOptions& options = *ParserOptions::Default()) {
  return Rfc2047::DecodeText(options, Bytes(text));
}

std::string DecodePhrase(std::string_view text, const ParserOptions& options = *ParserOptions::Default()) {
  return Rfc2047::DecodePhrase(options, Bytes(text), 0, static_cast<int32_t>(text.size()));
}

// The result starts after "<field>:", which is why every expected fold begins with a space.
std::string Fold(std::string_view field, std::string_view value) {
  return Text(Rfc2047::FoldUnstructuredHeader(FormatOptions::Default(), field, Bytes(value)));
}

// Runs of white space as one space, without leading or trailing white space.
std::string SquashWhiteSpace(std::string_view text) {
  std::string result;
  bool pendingSpace = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A space is held back and written only before the next non-space character, so leading runs
      // never set it and a trailing run is dropped: "  a \t b " gives "a b".
      pendingSpace = !result.empty();
      continue;
    }
    if (pendingSpace) result.push_back(' ');
    pendingSpace = false;
    result.push_back(c);
  }
  return result;
}

// The length of the encoded word ("=?" charset "?" b|q "?" payload "?=") at the start of text, or 0.
size_t EncodedWordLength(std::string_view text) {
  auto plain = [](char c) { return c != '?' && c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  // Starts after the "=?" that the caller found; the charset run may contain '*', so a language
  // passes too.
  size_t i = 2;
  while (i < text.size() && plain(text[i])) ++i;
  // Needs a non-empty charset, then "?", a b/q letter and "?"; the size check keeps text[i + 1]
  // and text[i + 2] in range. For "=?utf-8?q?x?=" i stops at 7, the payload ends at 11 and the
  // length is 13.
  if (i == 2 || i + 2 >= text.size() || text[i] != '?' ||
      std::string_view("bqBQ").find(text[i + 1]) == std::string_view::npos || text[i + 2] != '?') {
    return 0;
  }
  i += 3;
  while (i < text.size() && plain(text[i])) ++i;
  return text.substr(i).starts_with("?=") ? i + 2 : 0;
}

// Every encoded word that starts on a line also ends on it.
::testing::AssertionResult EncodedWordsAreWhole(const std::string& folded) {
  size_t lineStart = 0;
  while (lineStart < folded.size()) {
    // The last line may lack a CRLF; taking the rest of the string as that line ends the loop
    // after it.
    size_t lineEnd = folded.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = folded.size();
    const std::string_view line = std::string_view(folded).substr(lineStart, lineEnd - lineStart);
    for (size_t at = line.find("=?"); at != std::string_view::npos; at = line.find("=?", at)) {
      const size_t length = EncodedWordLength(line.substr(at));
      // Any "=?" that does not start a whole word fails, which is why the random test keeps "=?"
      // out of its texts.
      if (length == 0) {
        return ::testing::AssertionFailure() << "split encoded word in line \"" << line << "\"";
      }
      // The next search starts after the word, so "=?" inside a payload is never examined on its
      // own.
      at += length;
    }
    lineStart = lineEnd + 2;
  }
  return ::testing::AssertionSuccess();
}

TEST(Rfc2047, EncodesPhrases) {
  const std::string letters100(100, 'a');
  struct Case {
    std::string phrase;
    std::string expected;
  };
  // The comma forces quoting, edge white space is trimmed while inner runs stay, quotes inside are
  // backslash-escaped, and "a\x01z" takes 'q' because none of its 3 bytes is 128 or more while the
  // control byte still needs escaping.
  const Case cases[] = {
      {"John Smith", "John Smith"},
      {"Smith, John", "\"Smith, John\""},
      {"  John   Smith ", "John   Smith"},
      {"J. \"Jack\" Smith", "\"J. \\\"Jack\\\" Smith\""},
      {"J\xC3\xBCrgen M\xC3\xBCller", "=?utf-8?b?SsO8cmdlbiBNw7xsbGVy?="},
      // One long ASCII word: cut at the line limit, the cut moved back so the second part is not a
      // lone scrap; both parts are encoded words, the second one after a tab.
      {letters100, "=?utf-8?q?" + letters100.substr(0, 61) + "?=\t=?utf-8?q?" + letters100.substr(61) + "?="},
      // The atom after an encoded word stays plain when no other word needs encoding.
      {"Caf\xC3\xA9 Bar", "=?utf-8?b?Q2Fmw6k=?= Bar"},
      {"a\x01z", "=?utf-8?q?a=01z?="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(EncodePhrase(c.phrase), c.expected);
  }
  // The long-word case must decode back whole, so the cut into two encoded words loses nothing.
  EXPECT_EQ(DecodePhrase(EncodePhrase("J\xC3\xBCrgen M\xC3\xBCller")), "J\xC3\xBCrgen M\xC3\xBCller");
  EXPECT_EQ(DecodePhrase(EncodePhrase(letters100)), letters100);
}

TEST(Rfc2047, Iso2022JpAlwaysUsesB) {
  // ISO-2022-JP bytes are all below 128, which would otherwise choose 'q'.
  const auto jis = Platform::Encoding::GetEncoding(50220);
  // With 'q' this word would fit, but the expected 'b' shows the charset alone chooses the form.
  EXPECT_EQ(EncodePhrase("x\x01y", jis), "=?iso-2022-jp?b?eAF5?=");
  const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  const std::string encoded = EncodePhrase(nihongo, jis);
  EXPECT_TRUE(encoded.starts_with("=?iso-2022-jp?b?")) << encoded;
  EXPECT_EQ(DecodePhrase(encoded), nihongo);

  // Only ASCII text stays plain even with ISO-2022-JP.
  EXPECT_EQ(EncodePhrase("plain words", jis), "plain words");
}

TEST(Rfc2047, AppendEncodedWordFallsBackToUtf8) {
  std::string builder = "x ";
  // The last argument selects the text rules rather than the phrase rules.
  const int32_t written =
      Rfc2047::AppendEncodedWord(builder, *Platform::Encoding::Latin1(), "\xE2\x82\xAC", true);  // the euro sign
  // Latin-1 has no euro sign, so the word falls back to UTF-8, and all 3 bytes are 128 or more,
  // giving 'b'.
  EXPECT_EQ(builder, "x =?utf-8?b?4oKs?=");
  // The returned count covers only the appended word: 2 + 5 + 3 + 4 + 2 = 16, not the "x " already
  // in the builder.
  EXPECT_EQ(written, 16);

  builder.clear();
  Rfc2047::AppendEncodedWord(builder, *Platform::Encoding::Latin1(), "d\xC3\xA9j\xC3\xA0 vu encore", true);
  // Latin-1 can encode this text: 2 of its 14 bytes are 128 or more, about 14 %, below 17 %, so
  // 'q' is used and spaces become '_'.
  EXPECT_EQ(builder, "=?iso-8859-1?q?d=E9j=E0_vu_encore?=");
}

TEST(Rfc2047, EncodesTextAndComments) {
  // In text mode parentheses and quotes are left alone, and EncodeText does not fold a long ASCII
  // line.
  EXPECT_EQ(EncodeText("Hello (World) \"x\""), "Hello (World) \"x\"");
  const std::string longAscii = "word " + std::string(60, 'x') + " and more words that go past the line";
  EXPECT_EQ(EncodeText(longAscii), longAscii);

  // A long subject that needs encoding: several encoded words, one space between them.
  std::string subject;
  // Twelve repeats make the text too long for one encoded word, so several must come out.
  for (int i = 0; i < 12; ++i) subject += "\xC3\x9C" "bersicht \xE2\x82\xAC ";
  const std::string encoded = EncodeText(subject);
  size_t words = 0;
  // Each space-separated piece must be a whole encoded word; no plain ASCII gaps are left between
  // them.
  for (size_t start = 0; start < encoded.size();) {
    size_t end = encoded.find(' ', start);
    if (end == std::string::npos) end = encoded.size();
    const std::string word = encoded.substr(start, end - start);
    EXPECT_TRUE(word.starts_with("=?utf-8?") && word.ends_with("?=")) << word;
    ++words;
    start = end + 1;
  }
  EXPECT_GT(words, 2u);
  // Decoding drops the space between adjacent encoded words but not the subject's text, so only
  // its trailing space is lost.
  EXPECT_EQ(DecodeText(encoded), std::string(Platform::TrimEnd(subject)));

  std::string comment;
  Rfc2047::Encode(comment, FormatOptions::Default(), *Platform::Encoding::UTF8(), "caf\xC3\xA9 ok",
                  Rfc2047::EncodeMode::Comment);
  // Comment mode writes the parentheses itself and keeps the ASCII word "ok" plain.
  EXPECT_EQ(comment, "(=?utf-8?b?Y2Fmw6k=?= ok)");
}

TEST(Rfc2047, RejectsANullCharset) {
  const TestSupport::ExpectedError nullCharset{"System.ArgumentNullException",
                                               TestSupport::WithParameter("Value cannot be null.", "charset")};
  // The null pointer converts to an empty shared_ptr, which each entry point rejects before
  // encoding.
  EXPECT_TRUE(TestSupport::Raises(nullCharset, [] { Rfc2047::EncodePhraseAsString(FormatOptions::Default(), nullptr, "a"); }));
  EXPECT_TRUE(TestSupport::Raises(nullCharset, [] { Rfc2047::EncodeText(FormatOptions::Default(), nullptr, "a"); }));
}

TEST(Rfc2047, DecodesText) {
  // A clone is changed so the shared default options stay tolerant for the other tests.
  auto strict = ParserOptions::Default()->Clone();
  strict->SetEncodedWordConformance(RfcComplianceMode::Rigorous);
  struct Case {
    std::string text;
    std::string tolerant;
    std::string strict;
  };
  // Each case is decoded twice; the strict column differs only where an encoded word touches other
  // text without white space between them.
  const Case cases[] = {
      {"=?iso-8859-1?q?a?= =?iso-8859-1?q?b?=", "ab", "ab"},
      {"=?iso-8859-1?q?a?= b", "a b", "a b"},
      {"=?utf-8*en?q?x?=", "x", "x"},
      {"=?utf-8?x?abc?=", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"abc=?utf-8?q?x?=", "abcx", "abc=?utf-8?q?x?="},
      {"=?utf-8?q?x?=abc", "xabc", "=?utf-8?q?x?=abc"},
      // One character split across two words, in Q and in base64 (mid-quartet).
      {"=?utf-8?q?=C3?= =?UTF-8?Q?=BC?=", "\xC3\xBC", "\xC3\xBC"},
      {"=?utf-8?b?SsO?= =?utf-8?b?8cmdlbg==?=", "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
      // Different charsets are converted separately; the space between them still goes.
      {"=?iso-8859-1?q?=E9?=  =?utf-8?q?=C3=A9?=", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
      {"=?utf-8?q?a_b?= \t c", "a b \t c", "a b \t c"},
      {"=?x-unknown?q?abc?=", "abc", "abc"},
      {"caf\xE9 =?utf-8?q?=C3=A9?=", "caf\xC3\xA9 \xC3\xA9", "caf\xC3\xA9 \xC3\xA9"},  // undeclared Latin-1
      {"=?utf-8?q?unclosed", "=?utf-8?q?unclosed", "=?utf-8?q?unclosed"},
      {"=??q?x?= =?*en?q?x?= =?a?q?=", "=??q?x?= =?*en?q?x?= =?a?q?=", "=??q?x?= =?*en?q?x?= =?a?q?="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeText(c.text), c.tolerant);
    EXPECT_EQ(DecodeText(c.text, *strict), c.strict);
  }
}

// StartIndex 13 is just past "=?utf-8*en?q?" (2 + 8 + 3 bytes) and Length 1 covers the "x"; the
// name keeps its "*en" suffix while the code page comes from "utf-8".
TEST(Rfc2047, RecognisesEncodedWordsWithALanguage) {
  const std::string word = "=?utf-8*en?q?x?=";
  Rfc2047::Token token;
  ASSERT_TRUE(Rfc2047::TryGetEncodedWordToken(Bytes(word), 0, static_cast<int32_t>(word.size()), token));
  EXPECT_EQ(token.CharsetName, "utf-8*en");
  EXPECT_EQ(token.CodePage, 65001);
  EXPECT_EQ(token.Encoding, 'q');
  EXPECT_EQ(token.StartIndex, 13);
  EXPECT_EQ(token.Length, 1);

  // Rejected in turn: an empty payload, a space in the charset, an unknown letter, a space in the
  // language, and reversed delimiters.
  for (const std::string bad : {"=?a?q?=", "=?a b?q?x?=", "=?a?x?y?=", "=?a*e n?q?x?=", "?=a?q?x=?"}) {
    EXPECT_FALSE(Rfc2047::TryGetEncodedWordToken(Bytes(bad), 0, static_cast<int32_t>(bad.size()), token)) << bad;
  }
}

TEST(Rfc2047, DecodesPhrasesAndVotesForACodePage) {
  EXPECT_EQ(DecodePhrase("\"J\xC3\xBCrgen\" =?utf-8?q?x?="), "\"J\xC3\xBCrgen\" x");
  auto strict = ParserOptions::Default()->Clone();
  strict->SetEncodedWordConformance(RfcComplianceMode::Rigorous);
  EXPECT_EQ(DecodePhrase("a=?utf-8?q?x?=", *strict), "a=?utf-8?q?x?=");
  EXPECT_EQ(DecodePhrase("a=?utf-8?q?x?=", *ParserOptions::Default()), "ax");

  // Two Latin-1 words against one UTF-8 word, so the count picks 28591; the spaces around the
  // plain "x" survive.
  const std::string mixed = "=?iso-8859-1?q?a?= =?utf-8?q?b?= x =?iso-8859-1?q?c?=";
  int32_t codePage = 0;
  EXPECT_EQ(Rfc2047::DecodePhrase(*ParserOptions::Default(), Bytes(mixed), 0, static_cast<int32_t>(mixed.size()),
                                  codePage),
            "ab x c");
  EXPECT_EQ(codePage, 28591);
  // With no encoded word there is no count at all, and the code page falls back to 65001.
  Rfc2047::DecodePhrase(*ParserOptions::Default(), Bytes("plain"), 0, 5, codePage);
  EXPECT_EQ(codePage, 65001);

  const TestSupport::ExpectedError badStart{
      "System.ArgumentOutOfRangeException",
      TestSupport::WithParameter("Specified argument was out of the range of valid values.", "startIndex")};
  const TestSupport::ExpectedError badCount{
      "System.ArgumentOutOfRangeException",
      TestSupport::WithParameter("Specified argument was out of the range of valid values.", "count")};
  // A start past the 3-byte buffer fails on startIndex; in the next call 1 + 3 runs past the end
  // and fails on count.
  EXPECT_TRUE(TestSupport::Raises(badStart, [] { Rfc2047::DecodeText(*ParserOptions::Default(), Bytes("abc"), 4, 0); }));
  EXPECT_TRUE(TestSupport::Raises(badCount, [] { Rfc2047::DecodePhrase(*ParserOptions::Default(), Bytes("abc"), 1, 3); }));
  // A start equal to the size with a zero count is still in range and yields an empty string.
  EXPECT_EQ(Rfc2047::DecodeText(*ParserOptions::Default(), Bytes("abc"), 3, 0), "");
}

TEST(Rfc2047, FoldsUnstructuredValues) {
  EXPECT_EQ(Fold("Subject", "Hello World"), " Hello World\r\n");
  // An embedded CRLF stays a line break, with the next line starting with a space.
  EXPECT_EQ(Fold("Subject", "a\r\nb"), " a\r\n b\r\n");

  // Breaks go before the last white space that precedes the token that does not fit.
  const std::string words = "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg hhhhhhhhh";
  // The first line holds "Subject:", a space and seven words with six spaces, 78 characters; the
  // eighth word goes after a break made before its space.
  EXPECT_EQ(Fold("Subject", words),
            " aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg\r\n hhhhhhhhh\r\n");
  // A tab in the white space run is where the line breaks.
  EXPECT_EQ(Fold("X", std::string(70, 'a') + " \t  " + std::string(10, 'b')),
            " " + std::string(70, 'a') + " \r\n\t  " + std::string(10, 'b') + "\r\n");
  // A plain token longer than a line is cut at the limit.
  EXPECT_EQ(Fold("Subject", std::string(100, 'x')),
            " " + std::string(69, 'x') + "\r\n " + std::string(31, 'x') + "\r\n");

  const std::string encoded = EncodeText("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, " + std::string(50, 'z') +
                                         " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 fin");
  const std::string folded = Fold("Subject", encoded);
  EXPECT_TRUE(EncodedWordsAreWhole(folded));
  // The first CRLF must come before the final one, so the value needed more than one line.
  EXPECT_NE(folded.find("\r\n"), folded.size() - 2) << "expected more than one line: " << folded;
}

// For texts without "=?": decoding the encoding gives the text back (white-space runs aside), and
// folding never splits an encoded word.
TEST(Rfc2047, RandomTextRoundTrips) {
  // The space appears twice so white space comes up more often.
  const std::vector<std::string> palette = {
      "a", "b", "Z", "0", " ", " ", "  ", "\t", "\"", "\\", "(", ")", ",", ".", "?", "=", "_", "<", "@",
      "\xC3\xA9", "\xC3\x9F", "\xC3\xBF", "\xC2\xA0", "\xC4\x9F", "\xD0\x96", "\xE6\x97\xA5", "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "\x7F",
  };
  // A fixed seed makes every run produce the same texts.
  std::mt19937 engine(2047);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t length = engine() % 120;
    for (size_t i = 0; i < length; ++i) {
      text += palette[engine() % palette.size()];
      // Only the one-byte "?" after "=" can complete "=?", so dropping the last byte removes
      // exactly the piece just added.
      if (text.find("=?") != std::string::npos) text.resize(text.size() - 1);
    }
    SCOPED_TRACE(text);
    const std::string encoded = EncodeText(text);
    EXPECT_EQ(SquashWhiteSpace(DecodeText(encoded)), SquashWhiteSpace(text));
    EXPECT_TRUE(EncodedWordsAreWhole(Fold("Subject", encoded)));

    const std::string phrase = EncodePhrase(text);
    // The encoded phrase is empty exactly when the text holds nothing but white space.
    EXPECT_EQ(Platform::Utf16Length(phrase) == 0, SquashWhiteSpace(text).empty());
  }
}

}  // namespace
