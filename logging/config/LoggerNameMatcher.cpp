/*
 * Creates the logger-name matchers and gives each kind its matching test. Create examines where
 * '*' and '?' occur and picks the cheapest kind that gives the same answer. A pattern with a
 * single '*' at one end, or one at each end, becomes a plain prefix, suffix or substring test on
 * the pattern with its stars cut off. Any other wildcard pattern goes to a backtracking matcher
 * over UTF-16 units. Every matcher builds its ToString text once, in the base constructor.
 */
#include "logging/config/LoggerNameMatcher.h"

#include <cstddef>
#include <utility>

#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

// '*' any run of units (possibly empty), '?' exactly one unit, the rest equal units. When a unit
// does not match, the last '*' takes one more unit of the name and the match goes on from there;
// without an earlier '*' the match fails.
bool WildcardMatches(std::u16string_view pattern, std::u16string_view name) noexcept {
  // p walks the pattern and n walks the name; the loop ends when the whole name is consumed, and a
  // pattern that still has units left is handled after the loop.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::u16string_view::npos;  // the pattern position after the last '*' met
  std::size_t resumeAt = 0;                        // the name position that '*' has reached
  // Trace for "*a?c*x" against "abdabcx": '*' sets starAt=1, resumeAt=0. "ab" matches "a?", then
  // 'c' fails against 'd'. Backtracking restarts the pattern at 1 with the name at 1, 2, 3; at 3,
  // "abc" matches "a?c". The second '*' then moves starAt to 5, and 'x' matches 'x'.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // Each new '*' replaces the earlier backtrack point. That is enough because whatever the
      // earlier star matched is already fixed.
      starAt = ++p;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::u16string_view::npos) {
      // The star absorbs one more name unit, and the pattern after it is tried again from the next
      // name position.
      p = starAt;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Stars left at the end match the empty rest, so "a*" matches "a". Any other leftover pattern
  // unit means the name ran out too early.
  return p == pattern.size();
}

// Returns the substring of `length` units from `start`; a length of npos runs to the end of the
// text.
std::string Without(std::string_view text, std::size_t start, std::size_t length) {
  return std::string(text.substr(start, length));
}

}  // namespace

LoggerNameMatcher::LoggerNameMatcher(std::string pattern, std::optional<std::string> matchingArgument,
                                     std::string_view matchMode)
    : pattern_(std::move(pattern)), matchingArgument_(std::move(matchingArgument)) {
  text_ = "logNamePattern: (";
  if (matchingArgument_) text_ += *matchingArgument_;
  text_ += ':';
  text_ += matchMode;
  text_ += ')';
}

const std::shared_ptr<const LoggerNameMatcher>& LoggerNameMatcher::None() {
  // The shared_ptr lives on the heap and is never deleted, so the shared instance stays valid even
  // while other statics are being destroyed.
  static const auto* none = new std::shared_ptr<const LoggerNameMatcher>(std::make_shared<NoneLoggerNameMatcher>());
  return *none;
}

std::shared_ptr<const LoggerNameMatcher> LoggerNameMatcher::Create(std::optional<std::string_view> pattern) {
  if (!pattern) return None();
  const std::string_view text = *pattern;
  // Only this check looks at the trimmed text, so " * " gives All while " x" stays an untrimmed
  // Equals pattern.
  if (Platform::Trim(text) == "*") {
    static const auto* all = new std::shared_ptr<const LoggerNameMatcher>(std::make_shared<AllLoggerNameMatcher>());
    return *all;
  }
  const std::size_t star = text.find('*');
  // The second star is searched for only after the first one, so nextStar is npos when the pattern
  // has exactly one '*'.
  const std::size_t nextStar = star == std::string_view::npos ? std::string_view::npos : text.find('*', star + 1);
  const std::size_t question = text.find('?');
  if (star == std::string_view::npos && question == std::string_view::npos) {
    return std::make_shared<EqualsLoggerNameMatcher>(std::string(text));
  }
  if (question == std::string_view::npos) {
    // The text is not empty here because it holds a '*', so size() - 1 cannot wrap around.
    const std::size_t last = text.size() - 1;
    // "**" has star 0 and nextStar 1, which is last, so it becomes Contains with an empty argument
    // and matches every name.
    if (star == 0 && nextStar == last) return std::make_shared<ContainsLoggerNameMatcher>(std::string(text));
    if (star == 0 && nextStar == std::string_view::npos) {
      return std::make_shared<EndsWithLoggerNameMatcher>(std::string(text));
    }
    if (star == last && nextStar == std::string_view::npos) {
      return std::make_shared<StartsWithLoggerNameMatcher>(std::string(text));
    }
  }
  // This covers any '?', two stars that are not both at the ends, and a single star in the middle,
  // such as "a*b".
  return std::make_shared<MultiplePatternLoggerNameMatcher>(std::string(text));
}

NoneLoggerNameMatcher::NoneLoggerNameMatcher() : LoggerNameMatcher("", std::nullopt, "None") {}

AllLoggerNameMatcher::AllLoggerNameMatcher() : LoggerNameMatcher("*", std::nullopt, "All") {}

EqualsLoggerNameMatcher::EqualsLoggerNameMatcher(std::string pattern)
    : LoggerNameMatcher(pattern, pattern, "Equals") {}

bool EqualsLoggerNameMatcher::NameMatches(std::string_view loggerName) const { return loggerName == Argument(); }

StartsWithLoggerNameMatcher::StartsWithLoggerNameMatcher(std::string pattern)
    : LoggerNameMatcher(pattern, Without(pattern, 0, pattern.size() - 1), "StartsWith") {}

bool StartsWithLoggerNameMatcher::NameMatches(std::string_view loggerName) const {
  return loggerName.starts_with(Argument());
}

EndsWithLoggerNameMatcher::EndsWithLoggerNameMatcher(std::string pattern)
    : LoggerNameMatcher(pattern, Without(pattern, 1, std::string::npos), "EndsWith") {}

bool EndsWithLoggerNameMatcher::NameMatches(std::string_view loggerName) const {
  return loggerName.ends_with(Argument());
}

// Cuts off both stars: "*.Data.*" (8 units) keeps 6 units from position 1, giving ".Data.".
ContainsLoggerNameMatcher::ContainsLoggerNameMatcher(std::string pattern)
    : LoggerNameMatcher(pattern, Without(pattern, 1, pattern.size() - 2), "Contains") {}

bool ContainsLoggerNameMatcher::NameMatches(std::string_view loggerName) const {
  return loggerName.find(Argument()) != std::string_view::npos;
}

MultiplePatternLoggerNameMatcher::MultiplePatternLoggerNameMatcher(std::string pattern)
    : LoggerNameMatcher(pattern, pattern, "MultiplePattern"), pattern16_(Platform::ToUtf16(pattern)) {}

bool MultiplePatternLoggerNameMatcher::NameMatches(std::string_view loggerName) const {
  // The pattern is converted once in the constructor, but the logger name is converted again on
  // each call.
  return WildcardMatches(pattern16_, Platform::ToUtf16(loggerName));
}

}  // namespace Inkwell::Config
