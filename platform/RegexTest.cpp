/*
 * Tests Platform::Regex through its public interface: matching and offsets on UTF-8 input, group
 * numbering and names, the meaning of escapes and line ends, replacement syntax, error messages
 * and the match time limit. Patterns shared between tests are constants written as their callers
 * use them. TraceCapture swaps the process-wide trace sink for the life of a test, so that tests
 * can count the lines written when a match runs out of time.
 */
#include "platform/Regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Trace.h"

namespace {

using Platform::ArgumentException;
using Platform::Match;
using Platform::Regex;
using Platform::RegexOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The patterns the message readers run, written as they use them.
constexpr const char* kAddressInText = "[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}";
// The classes list only lowercase letters, so the first test compiles it with IgnoreCase. Its
// classes also hold punctuation such as "{|}", which the translation escapes inside a class.
constexpr const char* kEmailAddress =
    "(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|\"(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x21"
    "\\x23-\\x5b\\x5d-\\x7f]|\\\\[\\x01-\\x09\\x0b\\x0c\\x0e-\\x7f])*\")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-"
    "z0-9]"
    "(?:[a-z0-9-]*[a-z0-9])?|\\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9]"
    "[0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x21-\\x5a\\x53-\\x7f]|\\\\[\\x01-\\x09\\x0b\\x0c"
    "\\x0e-\\x7f])+)\\])";
// Charset, Encoding and Content each appear twice, so each of those names collects two ICU groups,
// while first and second appear once.
constexpr const char* kAdjacentEncodedWords =
    "(?<first>=\\?(?<Charset>[\\w]+[^\\r\\n\\t\\f\\v\\?]+?)\\?(?<Encoding>\\w)\\?(?<Content>.*?)\\?\\=)\\s+"
    "(?<second>=\\?(?<Charset>[\\w]+[^\\r\\n\\t\\f\\v\\?]+?)\\?(?<Encoding>\\w)\\?(?<Content>.*?)\\?\\=)";
// The single unnamed group becomes number 1, ahead of every named group.
constexpr const char* kEncodedWordPieces =
    "(=\\?(?<Charset>[\\w]+[^\\r\\n\\t\\f\\v\\?]+?)\\?(?<Encoding>\\w)\\?(?<Content>.*?)\\?\\=)|(?<Unencoded>[^=]+)";
constexpr const char* kTwoTokens = "^(?<first>[^;\\s]+)\\s(?<second>[^;\\s]+)";
// The unnamed seconds group inside "time" becomes group 1, because unnamed groups are numbered
// before named ones.
constexpr const char* kAsctimeDate =
    "(?<weekDay>Mon|Tue|Wed|Thu|Fri|Sat|Sun) +(?<month>[A-Za-z]+) +(?<day>\\d?\\d) +"
    "(?<time>\\d?\\d:\\d?\\d(:\\d?\\d)?) +(?<year>\\d\\d\\d\\d) +\\((?<timeZone>[A-Z]{3})\\)";
// Only unnamed groups, so the numbering follows the order of the opening parentheses.
constexpr const char* kDateShapes =
    "(\\d\\d? [^\\d]+ (\\d\\d\\d\\d|\\d\\d) \\d?\\d[:.]\\d?\\d([:.]\\d?\\d)?)|((\\d\\d\\d\\d|\\d\\d)-\\d?\\d-\\d?\\d "
    "\\d?\\d[:.]\\d?\\d([:.]\\d?\\d)?)|(\\d\\d?-[A-Za-z]{3}-(\\d\\d\\d\\d|\\d\\d) \\d?\\d[:.]\\d?\\d([:.]\\d?\\d)?)";
constexpr const char* kZoneOffset = "[\\+-](?<hours>\\d\\d)(?<minutes>\\d\\d)";
// The lazy ".+?" makes each parenthesised comment end at its first ")".
constexpr const char* kReceivedEntry = "(?<name>[^\\s]+)\\s(?<value>[^\\s]+(\\s\\(.+?\\))*)";

// Installs a trace sink for the life of the object and keeps the lines.
class TraceCapture {
 public:
  TraceCapture() {
    // SetSink returns the sink it replaces, which the destructor puts back. The lambda captures
    // this, so the object must outlive its installation.
    previous_ = Platform::Trace::SetSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~TraceCapture() { Platform::Trace::SetSink(std::move(previous_)); }
  std::vector<std::string> lines;

 private:
  Platform::Trace::Sink previous_;
};

std::vector<std::string> Values(const std::vector<Match>& matches) {
  std::vector<std::string> values;
  for (const Match& match : matches) values.push_back(match.Value());
  return values;
}

TEST(Regex, AddressInsideDisplayText) {
  const std::string input = "Name <a.b@ex-ample.com>";
  Match match = Regex(kAddressInText).Match(input);
  ASSERT_TRUE(match.Success());
  EXPECT_EQ(match.Value(), "a.b@ex-ample.com");
  // Offsets are bytes: "Name <" is 6 bytes and the address 16. "user@localhost" fails because the
  // pattern needs a dot followed by two or more letters.
  EXPECT_EQ(match.Index(), 6u);
  EXPECT_EQ(match.Length(), 16u);
  EXPECT_FALSE(Regex(kAddressInText).IsMatch("user@localhost"));
}

TEST(Regex, EmailExpressionCountsMatchesIgnoringCase) {
  const Regex email(kEmailAddress, RegexOptions::IgnoreCase);
  struct Case {
    const char* text;
    size_t count;
    const char* first;
  } cases[] = {
      {"John Doe <John.Doe@Example.COM>", 1, "John.Doe@Example.COM"},
      {"a@b.com c@d.com", 2, "a@b.com"},
      {"\"john..doe\"@example.com", 1, "\"john..doe\"@example.com"},
      {"admin@[192.168.0.1]", 1, "admin@[192.168.0.1]"},
      {"/O=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(email.Count(c.text), c.count);
    // A failed match, as on the empty input, has an empty Value.
    EXPECT_EQ(email.Match(c.text).Value(), c.first);
  }
  // Without the option the classes take no capitals.
  EXPECT_FALSE(Regex(kEmailAddress).IsMatch("John.Doe@Example.COM"));
}

TEST(Regex, AdjacentEncodedWordsWithRepeatedNames) {
  const Regex words(kAdjacentEncodedWords);
  // Each distinct name is listed once, in order of first appearance, after the group number "0".
  EXPECT_THAT(words.GetGroupNames(), ElementsAre("0", "first", "Charset", "Encoding", "Content", "second"));
  const std::string input = "=?iso-8859-1?Q?caf=E9?= \r\n =?utf-8?B?w6k=?= end";
  Match match = words.Match(input);
  ASSERT_TRUE(match.Success());
  EXPECT_EQ(match.Groups()["first"].Value(), "=?iso-8859-1?Q?caf=E9?=");
  EXPECT_EQ(match.Groups()["second"].Value(), "=?utf-8?B?w6k=?=");
  // A repeated name reports its last capture.
  EXPECT_EQ(match.Groups()["Charset"].Value(), "utf-8");
  // Group 3 is Encoding, which reports the "B" of the second word.
  EXPECT_EQ(match.Groups()[3].Value(), "B");
  EXPECT_EQ(match.Groups()["Content"].Value(), "w6k=");
  EXPECT_EQ(words.Replace(input, "${first}${second}"), "=?iso-8859-1?Q?caf=E9?==?utf-8?B?w6k=?= end");
}

TEST(Regex, EncodedWordPiecesNumberUnnamedGroupsFirst) {
  const Regex pieces(kEncodedWordPieces);
  EXPECT_THAT(pieces.GetGroupNames(), ElementsAre("0", "1", "Charset", "Encoding", "Content", "Unencoded"));
  std::vector<Match> matches = pieces.Matches("Hi =?utf-8?Q?W=C3=B6rld?= a = b");
  // "[^=]+" stops at each "=", so " a " and " b" are separate matches.
  EXPECT_THAT(Values(matches), ElementsAre("Hi ", "=?utf-8?Q?W=C3=B6rld?=", " a ", " b"));
  ASSERT_EQ(matches.size(), 4u);
  EXPECT_TRUE(matches[0].Groups()["Unencoded"].Success());
  EXPECT_FALSE(matches[0].Groups()[1].Success());
  EXPECT_EQ(matches[1].Groups()[1].Value(), "=?utf-8?Q?W=C3=B6rld?=");
  EXPECT_EQ(matches[1].Groups()["Content"].Value(), "W=C3=B6rld");
  EXPECT_FALSE(matches[1].Groups()["Unencoded"].Success());
}

TEST(Regex, HeaderAndDatePatterns) {
  EXPECT_EQ(Regex(kTwoTokens).Replace("attachment filename=a.txt", "${first}; ${second}"),
            "attachment; filename=a.txt");
  // "^" anchors the search, and the ";" after "attachment" is not whitespace, so nothing matches
  // and the input comes back unchanged.
  EXPECT_EQ(Regex(kTwoTokens).Replace("attachment; filename=a.txt", "${first}; ${second}"),
            "attachment; filename=a.txt");

  const Regex asctime(kAsctimeDate);
  EXPECT_THAT(asctime.GetGroupNames(), ElementsAre("0", "1", "weekDay", "month", "day", "time", "year", "timeZone"));
  // The two spaces before "1" are covered by " +".
  Match date = asctime.Match("Fri Mar  1 10:00:00 2019 (CET)");
  ASSERT_TRUE(date.Success());
  EXPECT_EQ(date.Groups()[1].Value(), ":00");
  EXPECT_EQ(date.Groups()["day"].Value(), "1");
  EXPECT_EQ(date.Groups()["time"].Value(), "10:00:00");
  EXPECT_EQ(date.Groups()["timeZone"].Value(), "CET");

  const Regex shapes(kDateShapes);
  EXPECT_EQ(shapes.Match("Fri, 1 Mar 2019 10:00:00 +0100").Value(), "1 Mar 2019 10:00:00");
  EXPECT_EQ(shapes.Match("2019-03-01 10.00 Z").Value(), "2019-03-01 10.00");
  EXPECT_EQ(shapes.Match("01-Mar-19 9:05").Value(), "01-Mar-19 9:05");
  EXPECT_FALSE(shapes.IsMatch("March first"));

  // In "[\+-]" the escaped "+" and the trailing "-" are both literal, so "-0530" gives hours "05"
  // and minutes "30".
  Match zone = Regex(kZoneOffset).Match("10:00:00 -0530");
  EXPECT_EQ(zone.Groups()["hours"].Value(), "05");
  EXPECT_EQ(zone.Groups()["minutes"].Value(), "30");

  std::vector<Match> entries =
      Regex(kReceivedEntry).Matches("from mail.example.com (mail [10.0.0.1]) by mx.example.org");
  // The second match starts after the first one ends and takes "by" as its name.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Groups()["name"].Value(), "from");
  EXPECT_EQ(entries[0].Groups()["value"].Value(), "mail.example.com (mail [10.0.0.1])");
  EXPECT_EQ(entries[1].Groups()["value"].Value(), "mx.example.org");
}

TEST(Regex, OffsetsAreBytesOfTheUtf8Input) {
  const std::string input = "Grüße von 山田 🙂 <yamada@example.jp>";
  Match match = Regex(kAddressInText).Match(input);
  ASSERT_TRUE(match.Success());
  EXPECT_EQ(match.Index(), input.find("yamada"));
  EXPECT_EQ(input.substr(match.Index(), match.Length()), "yamada@example.jp");

  // Empty matches step over whole characters, and a start offset is honoured.
  std::vector<Match> empties = Regex("x*").Matches("aé🙂");
  std::vector<size_t> indexes;
  for (const Match& m : empties) indexes.push_back(m.Index());
  EXPECT_THAT(indexes, ElementsAre(0u, 1u, 3u, 7u));
  // "山" and "田" take 3 bytes each and the space 1, so "太" starts at byte 7.
  EXPECT_EQ(Regex("\\w+").Match("山田 太郎", 7).Value(), "太郎");
  EXPECT_EQ(Regex("^\\w+").Match("山田 太郎", 7).Success(), false);  // "^" stays at the input's start
  // A start offset of 4 lies past the end of the 3-byte input.
  EXPECT_THROW(Regex("a").Match("abc", 4), Platform::ArgumentOutOfRangeException);
}

TEST(Regex, LineEndsAreLineFeedsOnly) {
  struct Case {
    const char* pattern;
    RegexOptions options;
    const char* input;
    bool matches;
  } cases[] = {
      {"a.b", RegexOptions::None, "a\rb", true},       {"a.b", RegexOptions::None, "a\nb", false},
      {"a.b", RegexOptions::Singleline, "a\nb", true}, {"a$", RegexOptions::None, "a\n", true},
      {"a$", RegexOptions::None, "a\r\n", false},      {"a\\r$", RegexOptions::None, "a\r\n", true},
      {"a$", RegexOptions::None, "a\nb", false},       {"a$", RegexOptions::Multiline, "a\nb", true},
      {"a$", RegexOptions::Multiline, "a\rb", false},  {"^b", RegexOptions::Multiline, "a\nb", true},
      {"^b", RegexOptions::Multiline, "a\rb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.input);
    EXPECT_EQ(Regex(c.pattern, c.options).IsMatch(c.input), c.matches);
  }
  // "$" finds no line end before "\r", so ".+" keeps the "\r".
  EXPECT_EQ(Regex(".+$").Match("abc\r\n").Value(), "abc\r");
}

TEST(Regex, EscapesKeepTheOriginalMeaning) {
  // \v is U+000B alone, also inside a class; \s covers it, NEL and Unicode spaces.
  EXPECT_TRUE(Regex("\\v").IsMatch("\x0B"));
  EXPECT_FALSE(Regex("\\v").IsMatch("\n\r\f"));
  EXPECT_EQ(Regex("[^\\r\\n\\t\\f\\v]+")
                .Match("ab\x0B"
                       "cd")
                .Value(),
            "ab");
  EXPECT_EQ(Regex("[^\\r\\n\\t\\f\\v]+")
                .Match("\x0B"
                       "ab\x0B")
                .Value(),
            "ab");
  // Eight bytes: space, tab and "\x0B" take one each, NEL takes two and U+3000 takes three.
  EXPECT_EQ(Regex("\\s+").Match("a \t\x0B\xC2\x85\xE3\x80\x80z").Length(), 8u);
  EXPECT_EQ(Regex("\\d+").Match("x٣٤").Value(), "٣٤");
  EXPECT_EQ(Regex("\\w+").Match("-Ünïcode_1-").Value(), "Ünïcode_1");
  EXPECT_EQ(Regex("[\\b]").Match("a\bb").Index(), 1u);
  EXPECT_EQ(Regex("\\101\\x42\\u0043").Match("zABC").Value(), "ABC");
  // Braces that form no quantifier, and punctuation inside a class, are literal.
  EXPECT_EQ(Regex("a{").Match("ba{").Index(), 1u);
  EXPECT_EQ(Regex("{x},y}").Match("{x},y}").Length(), 6u);
  EXPECT_EQ(Regex("a{2}").Match("aaa").Value(), "aa");
  // "[" and "&" are members of the class, so "&&" is no intersection here.
  EXPECT_EQ(Regex("[[&&]+").Match("x[&&]").Value(), "[&&");
  EXPECT_EQ(Regex("[]a]+").Match("x]a]").Value(), "]a]");
  EXPECT_EQ(Regex("a(?#note)b").Match("ab").Value(), "ab");
}

TEST(Regex, BackReferencesUseTheOriginalNumbering) {
  // (?<q>...) is group 2 because the unnamed group comes first.
  const Regex numbered("(?<q>x)(y)\\1");
  EXPECT_TRUE(numbered.IsMatch("xyy"));
  EXPECT_FALSE(numbered.IsMatch("xyx"));
  EXPECT_TRUE(Regex("(?<q>x)(y)\\2").IsMatch("xyx"));
  const Regex quoted("(?<q>['\"])\\w+\\k<q>");
  EXPECT_EQ(quoted.Match("\"ab' 'cd'").Value(), "'cd'");
  EXPECT_TRUE(Regex("(a)\\10").IsMatch("aa0") == false);  // no group 10: octal \10, a backspace
  EXPECT_TRUE(Regex("(a)\\10").IsMatch("a\b"));
}

TEST(Regex, ReplacementSyntax) {
  // Group 1 is the unnamed "(\w+)" and host is group 2. Replace changes only "joe@example" and
  // keeps the angle brackets around it.
  const Regex at("(\\w+)@(?<host>\\w+)");
  struct Case {
    const char* replacement;
    const char* result;
  } cases[] = {
      {"$$1", "<$1>"},
      {"\\1", "<\\1>"},
      {"$1 at ${host}", "<joe at example>"},
      {"${1}0", "<joe0>"},
      {"$10", "<$10>"},
      {"$0|$&", "<joe@example|joe@example>"},
      {"$`|$'|$+|$_", "<<|>|example|<joe@example>>"},
      {"${nope}$", "<${nope}$>"},
      {"$x", "<$x>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    EXPECT_EQ(at.Replace("<joe@example>", c.replacement), c.result);
  }
  // "x*" matches empty at 0, 1, 2 and 3, giving four dashes.
  EXPECT_EQ(Regex("x*").Replace("abc", "-"), "-a-b-c-");
  EXPECT_EQ(Regex("\\d").Replace("a1b22", [](const Match& m) { return "<" + m.Value() + ">"; }), "a<1>b<2><2>");
}

TEST(Regex, GroupsAndNextMatch) {
  const Regex pairs("(?<key>\\w+)=(\\w*)");
  Match match = pairs.Match(std::string("a=1; b=; c=3"));  // the input may go away: the match keeps a copy
  std::vector<std::string> seen;
  for (; match.Success(); match = match.NextMatch()) {
    seen.push_back(match.Groups()["key"].Value() + ":" + match.Groups()[1].Value());
  }
  EXPECT_THAT(seen, ElementsAre("a:1", "b:", "c:3"));
  Match first = pairs.Match("a=1");
  // Count covers group 0, the unnamed group and key.
  EXPECT_EQ(first.Groups().Count(), 3);
  EXPECT_FALSE(first.Groups()["missing"].Success());
  // An unknown name or a number past the last group yields an unsuccessful group rather than an
  // exception.
  EXPECT_FALSE(first.Groups()[7].Success());
  EXPECT_EQ(first.Groups()["1"].Value(), "1");
  EXPECT_EQ(pairs.GroupNumberFromName("key"), 2);
  EXPECT_FALSE(Match().NextMatch().Success());
}

TEST(Regex, InvalidPatternsNameErrorAndOffset) {
  struct Case {
    const char* pattern;
    const char* message;
  } cases[] = {
      {"ab(c", "Invalid pattern 'ab(c' at offset 4. U_REGEX_MISMATCHED_PAREN"},
      {"é(?<n>x))", "Invalid pattern 'é(?<n>x))' at offset 9. U_REGEX_MISMATCHED_PAREN"},
      {"a\\q", "Invalid pattern 'a\\q' at offset 3. Unrecognized escape sequence \\q."},
      {"(a)\\2", "Invalid pattern '(a)\\2' at offset 5. Reference to undefined group number 2."},
      {"\\k<nope>", "Invalid pattern '\\k<nope>' at offset 8. Reference to undefined group name 'nope'."},
      {"[ab", "Invalid pattern '[ab' at offset 3. Unterminated [] set."},
      {"(?<a-b>x)", "Invalid pattern '(?<a-b>x)' at offset 5. Balancing groups are not supported."},
      {"(?<n>a)(?<n>b)\\k<n>",
       "Invalid pattern '(?<n>a)(?<n>b)\\k<n>' at offset 19. A back reference to a group name used more than "
       "once is not supported."},
      {"a\\", "Invalid pattern 'a\\' at offset 2. Illegal \\ at end of pattern."},
      {"(?ix) a # (b)",
       "Invalid pattern '(?ix) a # (b)' at offset 4. The inline option x (free spacing) is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      Regex regex(c.pattern);
      ADD_FAILURE() << "no exception";
    } catch (const ArgumentException& e) {
      // Every message ends with the parameter suffix that ArgumentException adds for "pattern".
      EXPECT_EQ(e.Message(), std::string(c.message) + " (Parameter 'pattern')");
    }
  }
  // A third constructor argument of 0 is out of range.
  EXPECT_THROW(Regex("a", RegexOptions::None, 0), Platform::ArgumentOutOfRangeException);
}

TEST(Regex, CatastrophicBacktrackingRunsOutAsNoMatch) {
  // With a limit of 20, forty "a"s followed by "!" exhaust the nested quantifier. Each of the
  // three calls gives a no-match result and writes one trace line that names the pattern and ICU's
  // U_REGEX_TIME_OUT; Replace returns the input unchanged.
  const Regex nested("(a+)+$", RegexOptions::None, 20);
  const std::string input = std::string(40, 'a') + "!";
  TraceCapture trace;
  EXPECT_FALSE(nested.IsMatch(input));
  EXPECT_FALSE(nested.Match(input).Success());
  EXPECT_EQ(nested.Replace(input, "x"), input);
  ASSERT_EQ(trace.lines.size(), 3u);
  EXPECT_THAT(trace.lines[0], HasSubstr("\"(a+)+$\""));
  EXPECT_THAT(trace.lines[0], HasSubstr("U_REGEX_TIME_OUT"));
  // The same pattern with the default limit still finds ordinary matches.
  EXPECT_EQ(Regex("(a+)+$").Match("xaaa").Value(), "aaa");
}

TEST(Regex, MatchesBeforeAStallingTailStand) {
  // The "x" at byte 0 matches at once; the search after it runs out of time, so matching stops
  // with one match.
  const Regex pattern("x|(a+)+$", RegexOptions::None, 20);
  const std::string input = "x" + std::string(40, 'a') + "!";
  TraceCapture trace;
  std::vector<Match> matches = pattern.Matches(input);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].Index(), 0u);
  EXPECT_EQ(pattern.Count(input), 1u);
  EXPECT_EQ(pattern.Replace(input, "y"), "y" + input.substr(1));
  EXPECT_FALSE(matches[0].NextMatch().Success());
  // Four lines, one for each of the four calls made while capturing that search past the "x".
  EXPECT_EQ(trace.lines.size(), 4u);
}

}  // namespace
