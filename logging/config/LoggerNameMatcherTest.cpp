/*
 * Checks, one table row at a time, that Create picks the kind, builds the text form and gives the
 * match results the header's table describes. A second test checks what Pattern and
 * MatchingArgument hold for each kind, and that None and All are shared instances.
 */
#include "logging/config/LoggerNameMatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {
namespace {

using Inkwell::Config::LoggerNameMatcher;

TEST(LoggerNameMatcher, KindTextFormAndMatchesFollowThePattern) {
  struct Row {
    std::optional<std::string> pattern;
    const char* mode;
    const char* text;
    std::vector<std::string> matching;
    std::vector<std::string> notMatching;
  };
  const std::string astral = "a\xF0\x9F\x98\x80" "c";  // "a😀c": the middle character is two UTF-16 units
  const Row rows[] = {
      {std::nullopt, "None", "logNamePattern: (:None)", {}, {"", "a", "*"}},
      {"*", "All", "logNamePattern: (:All)", {"", "a", "Quillon.MyLog"}, {}},
      {" * ", "All", "logNamePattern: (:All)", {"", "x y"}, {}},
      {" x", "Equals", "logNamePattern: ( x:Equals)", {" x"}, {"x", "", " x "}},
      {"", "Equals", "logNamePattern: (:Equals)", {""}, {"a"}},
      {"MyApp.*", "StartsWith", "logNamePattern: (MyApp.:StartsWith)", {"MyApp.", "MyApp.Data"}, {"MyApp", "myapp.x", ""}},
      {"*.Log", "EndsWith", "logNamePattern: (.Log:EndsWith)", {".Log", "A.Log"}, {"A.Logs", ""}},
      {"*.Data.*", "Contains", "logNamePattern: (.Data.:Contains)", {"A.Data.B", ".Data."}, {"A.DataB", ""}},
      {"**", "Contains", "logNamePattern: (:Contains)", {"", "a"}, {}},
      {"a*b", "MultiplePattern", "logNamePattern: (a*b:MultiplePattern)", {"ab", "axxb", "abab"}, {"a", "abc", "", "ba"}},
      {"a?c", "MultiplePattern", "logNamePattern: (a?c:MultiplePattern)", {"abc", "a?c"}, {"abcd", "ac", astral, ""}},
      {"a??c", "MultiplePattern", "logNamePattern: (a??c:MultiplePattern)", {astral, "abbc"}, {"abc", ""}},
      // A segment that fails at the first place it could start must be tried at later places.
      {"*a?c*x", "MultiplePattern", "logNamePattern: (*a?c*x:MultiplePattern)", {"abdabcx", "abcx", "xxabcyyx"},
       {"abdabx", "abcxy", ""}},
      {"a*b*c", "MultiplePattern", "logNamePattern: (a*b*c:MultiplePattern)", {"abc", "aXbYbZc"}, {"acb", "abcd"}},
      {"*a*b", "MultiplePattern", "logNamePattern: (*a*b:MultiplePattern)", {"ab", "xaxb"}, {"ba", ""}},
      {"?", "MultiplePattern", "logNamePattern: (?:MultiplePattern)", {"a"}, {"", "ab"}},
      {"***", "MultiplePattern", "logNamePattern: (***:MultiplePattern)", {"", "anything"}, {}},
  };
  // Each row is tested through the public Create, so the table checks which kind is picked as well
  // as how that kind matches.
  for (const Row& row : rows) {
    // A null pattern is labelled "null" in the trace, so it cannot be confused with the empty
    // pattern "".
    SCOPED_TRACE(row.pattern ? "'" + *row.pattern + "'" : std::string("null"));
    const auto matcher = LoggerNameMatcher::Create(row.pattern);
    EXPECT_EQ(matcher->MatchMode(), row.mode);
    EXPECT_EQ(matcher->ToString(), row.text);
    for (const std::string& name : row.matching) EXPECT_TRUE(matcher->NameMatches(name)) << "'" << name << "'";
    for (const std::string& name : row.notMatching) EXPECT_FALSE(matcher->NameMatches(name)) << "'" << name << "'";
  }
}

TEST(LoggerNameMatcher, KeepsThePatternAsGivenAndSharesNoneAndAll) {
  EXPECT_EQ(LoggerNameMatcher::Create(std::nullopt)->Pattern(), "");
  // The All matcher stores "*" as its pattern, so the blanks given around the star are not kept.
  EXPECT_EQ(LoggerNameMatcher::Create(" * ")->Pattern(), "*");
  EXPECT_EQ(LoggerNameMatcher::Create("MyApp.*")->Pattern(), "MyApp.*");
  EXPECT_EQ(LoggerNameMatcher::Create("MyApp.*")->MatchingArgument(), "MyApp.");
  EXPECT_EQ(LoggerNameMatcher::Create("*")->MatchingArgument(), std::nullopt);
  // Both calls return the same shared All instance, so the shared_ptrs compare equal as pointers.
  EXPECT_EQ(LoggerNameMatcher::Create("*"), LoggerNameMatcher::Create(" *"));
  // Create with no pattern returns the very None instance, not a new one.
  EXPECT_EQ(LoggerNameMatcher::Create(std::nullopt), LoggerNameMatcher::None());
}

}  // namespace
}  // namespace TestSupport
