/*
 * Exercises ParseUtils on short byte strings, made into spans by Bytes and given their end offsets
 * by End. ErrorOf renders any ParseException as "message @token/error", so each error case fixes
 * both offsets. The table-driven tests then rerun every failing input with throwOnError false and
 * expect false, showing that the two error modes agree. Success cases check the parsed value and,
 * where it matters, where index stopped.
 */
#include "mime/utils/ParseUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "mime/ParseException.h"

namespace {

using Missive::ParseException;
using Missive::Utils::ParseUtils;

// The span aliases the view's bytes; every input here is a string literal, so the bytes outlive
// each call.
ParseUtils::Text Bytes(std::string_view text) {
  return ParseUtils::Text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int32_t End(std::string_view text) { return static_cast<int32_t>(text.size()); }

// The message, token index and error index of the ParseException an action raises ("" when none).
template <typename Action>
std::string ErrorOf(Action&& action) {
  // Only ParseException is caught; any other exception propagates and fails the test.
  try {
    action();
  } catch (const ParseException& e) {
    return e.Message() + " @" + std::to_string(e.TokenPosition()) + "/" + std::to_string(e.ErrorPosition());
  }
  return "";
}

TEST(ParseUtils, SkipsNestedCommentsAndWhiteSpace) {
  // "(a(b)c)" nests to depth 2. The space and the second comment are skipped too, leaving index on
  // 'x' at 11.
  const std::string_view text = "(a(b)c) (d)x";
  int32_t index = 0;
  EXPECT_TRUE(ParseUtils::SkipCommentsAndWhiteSpace(Bytes(text), index, End(text), true));
  EXPECT_EQ(index, 11);

  // The only closing parenthesis is escaped, so the comment never closes.
  const std::string_view unclosed = " (a\\)";
  index = 0;
  EXPECT_FALSE(ParseUtils::SkipCommentsAndWhiteSpace(Bytes(unclosed), index, End(unclosed), false));
  index = 0;
  // Token position 1 is the '(' and error position 5 is the end, where scanning stopped.
  EXPECT_EQ(ErrorOf([&] { ParseUtils::SkipCommentsAndWhiteSpace(Bytes(unclosed), index, End(unclosed), true); }),
            "Incomplete comment token at offset 1 @1/5");

  // The string form, as the header writer uses it.
  index = 0;
  // The offsets count bytes: '(' plus two non-ASCII bytes, a space, "(x)" and ')' make 8.
  EXPECT_TRUE(ParseUtils::SkipComment(std::string_view("(\xC3\xA9 (x)) rest"), index));
  EXPECT_EQ(index, 8);
}

TEST(ParseUtils, SkipQuotedHonoursEscapes) {
  const std::string_view text = "\"a\\\\\"b";  // "a\\" then b: the pair is one escaped backslash
  int32_t index = 0;
  EXPECT_TRUE(ParseUtils::SkipQuoted(Bytes(text), index, End(text), true));
  // Index 5 is just past the closing quote at 4, on 'b'.
  EXPECT_EQ(index, 5);

  // The last quote follows a single backslash, so it is escaped and the scan runs to the end at 6.
  const std::string_view escapedEnd = "\"abc\\\"";
  index = 0;
  EXPECT_FALSE(ParseUtils::SkipQuoted(Bytes(escapedEnd), index, End(escapedEnd), false));
  EXPECT_EQ(index, End(escapedEnd));
  index = 0;
  EXPECT_EQ(ErrorOf([&] { ParseUtils::SkipQuoted(Bytes(escapedEnd), index, End(escapedEnd), true); }),
            "Incomplete quoted-string token at offset 0 @0/6");
}

TEST(ParseUtils, DotAtoms) {
  struct Case {
    std::string_view text;
    std::string_view sentinels;
    std::string expected;  // value, or the error with its indexes
    int32_t index;         // where the index stops on success
  };
  // The stop indexes show that a dropped trailing dot is consumed (6 and 3), while white space or
  // comments after the last word are not (4 and 13).
  const Case cases[] = {
      {"ab.cd.", "", "ab.cd", 6},
      {"a . b", "", "a.b", 5},
      {"a (x) . (y) b rest", "", "a.b", 13},
      {"ab.>", ">", "ab", 3},
      {"host name", "", "host", 4},
      {"a..b", "", "Invalid domain token at offset 0 @0/2", 0},
      {".a", "", "Invalid domain token at offset 0 @0/0", 0},
      {"b\xFF\xFE.c", "", "Internationalized domains may only contain UTF-8 characters. @0/0", 0},
      {"b\xC3\xBC" "cher.example", "", "b\xC3\xBC" "cher.example", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t index = 0;
    std::string value;
    std::string error =
        ErrorOf([&] { ParseUtils::TryParseDotAtom(Bytes(c.text), index, End(c.text), c.sentinels, true, "domain", value); });
    if (!error.empty()) {
      EXPECT_EQ(error, c.expected);
      // The throwing call moved index, so it is reset before the non-throwing rerun.
      index = 0;
      EXPECT_FALSE(ParseUtils::TryParseDotAtom(Bytes(c.text), index, End(c.text), c.sentinels, false, "domain", value));
    } else {
      EXPECT_EQ(value, c.expected);
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST(ParseUtils, DomainLiterals) {
  int32_t index = 0;
  std::string value;
  const std::string_view spaced = "[ 1.2.3.4 ]x";
  EXPECT_TRUE(ParseUtils::TryParseDomainLiteral(Bytes(spaced), index, End(spaced), true, value));
  EXPECT_EQ(value, "[1.2.3.4]");
  // Index 11 is just past ']', on 'x'.
  EXPECT_EQ(index, 11);

  const std::string_view open = "[1.2";
  index = 0;
  EXPECT_EQ(ErrorOf([&] { ParseUtils::TryParseDomainLiteral(Bytes(open), index, End(open), true, value); }),
            "Incomplete domain literal token at offset 0 @0/4");
  const std::string_view nested = "[1[2]";
  index = 0;
  EXPECT_EQ(ErrorOf([&] { ParseUtils::TryParseDomainLiteral(Bytes(nested), index, End(nested), true, value); }),
            "Invalid domain literal token at offset 0 @0/2");
}

TEST(ParseUtils, MessageIds) {
  struct Case {
    std::string_view text;
    bool requireAngle;
    std::string expected;
  };
  // In the error cases, "  <abc." reports token 2 (the '<'), not 0. "  " gives 2/2 because the
  // white space was skipped before the check. "<a@,>" reports the domain parser's own start, 3.
  const Case cases[] = {
      {"<abc@x>", true, "abc@x"},
      {"abc def@x", false, "abcdef@x"},
      {"<>", true, ""},
      {" (note) < a . b @ [1.2.3.4] >", true, "a.b@[1.2.3.4]"},
      {"<\"quoted id\"@x>", true, "\"quoted id\"@x"},
      {"<a@xn--bcher-kva.example>", true, "a@b\xC3\xBC" "cher.example"},
      {"<a@@x@y>", true, "a@x@y"},
      {"<a@>", true, "a@"},
      {"[a@b]", false, "[a@b]"},
      {"<abc", true, "Incomplete msg-id at offset 0 @0/4"},
      {"  <abc.", true, "Incomplete msg-id at offset 2 @2/7"},
      {"abc.", false, "Incomplete msg-id at offset 0 @0/4"},
      {"<", true, "Incomplete msg-id token at offset 0 @0/1"},
      {"<a@x", true, "Incomplete msg-id token at offset 0 @0/4"},
      {"abc", true, "No msg-id token found. @0/0"},
      {"  ", false, "No msg-id token found. @2/2"},
      {"<a@,>", true, "Invalid domain token at offset 3 @3/3"},
      {"<\xFF@x>", true, "Internationalized local-part tokens may only contain UTF-8 characters. @1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t index = 0;
    std::string id;
    const std::string error =
        ErrorOf([&] { ParseUtils::TryParseMsgId(Bytes(c.text), index, End(c.text), c.requireAngle, true, id); });
    if (error.empty()) {
      EXPECT_EQ(id, c.expected);
    } else {
      EXPECT_EQ(error, c.expected);
      index = 0;
      EXPECT_FALSE(ParseUtils::TryParseMsgId(Bytes(c.text), index, End(c.text), c.requireAngle, false, id));
    }
  }
}

TEST(ParseUtils, Int32StopsAtTheRange) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t value;
    int32_t index;
  };
  // "2147483648" stops on its last digit at 9. "21474836470" already holds 2147483647 when the
  // eleventh digit arrives, so index stops at 10. "007x" reads leading zeros and stops on 'x'.
  const Case cases[] = {
      {"2147483647", true, 2147483647, 10}, {"2147483648", false, 0, 9}, {"21474836470", false, 0, 10},
      {"007x", true, 7, 3},                 {"x", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t index = 0;
    int32_t value = -1;
    EXPECT_EQ(ParseUtils::TryParseInt32(Bytes(c.text), index, End(c.text), value), c.ok);
    // The value is checked only on success, because a failure can leave the -1 in place.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(index, c.index);
  }
}

TEST(ParseUtils, AtomsTokensAndDomainTests) {
  const std::string_view text = "ab#c/d=e f";
  int32_t index = 0;
  EXPECT_TRUE(ParseUtils::SkipAtom(Bytes(text), index, End(text)));
  EXPECT_EQ(index, 8);  // '/', '=' and '#' are atom characters
  index = 0;
  EXPECT_TRUE(ParseUtils::SkipToken(Bytes(text), index, End(text)));
  EXPECT_EQ(index, 4);  // '/' is a token special
  index = 9;
  // Starting on the byte 0x80 at offset 9, SkipToken does not move, so that byte is not a token
  // character here even though SkipAtom accepts bytes above 127.
  EXPECT_FALSE(ParseUtils::SkipToken(Bytes("ab#c/d=e \x80"), index, 10));

  // Only a lower-case "xn--" at the start or after a dot counts.
  EXPECT_TRUE(ParseUtils::IsIdnEncoded("xn--bcher-kva.example"));
  EXPECT_TRUE(ParseUtils::IsIdnEncoded("mail.xn--bcher-kva.example"));
  EXPECT_FALSE(ParseUtils::IsIdnEncoded("XN--abc"));
  EXPECT_FALSE(ParseUtils::IsIdnEncoded("axn--b"));

  // Offsets 2 to 4 include the two bytes above 127. Starting at offset 2 in the second string
  // leaves only "@b".
  EXPECT_TRUE(ParseUtils::IsInternational("a@b\xC3\xBC", 2, 3));
  EXPECT_FALSE(ParseUtils::IsInternational("\xC3\xBC@b", 2, 2));
}

}  // namespace
