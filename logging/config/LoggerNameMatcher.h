// LoggerNameMatcher: decides whether a logging rule applies to a logger, by the logger's name.
//
// Create(pattern) picks the kind from the positions of '*' and '?' in the pattern:
//
//   pattern                                        kind              matching argument
//   none (null)                                    None              none (matches no logger)
//   "*" after trimming                             All               none (matches every logger)
//   no '*' and no '?'                              Equals            the whole pattern, untrimmed
//   no '?', one '*' first and one '*' last          Contains          the text between them
//   no '?', one '*', first                         EndsWith          the text after it
//   no '?', one '*', last                          StartsWith        the text before it
//   anything else with '*' or '?'                  MultiplePattern   the whole pattern
//
// Equals, StartsWith, EndsWith and Contains compare ordinally. MultiplePattern is a wildcard
// match ('*' any run of characters, possibly empty; '?' exactly one character; the rest ordinal)
// over the UTF-16 form of pattern and name, so '?' is one UTF-16 unit: a character outside the
// basic plane takes "??". It backtracks to the last '*' when a segment does not match, so
// "*a?c*x" matches "abdabcx".
//
// A matcher is immutable; a rule replaces its matcher as a whole. ToString() is the precomputed
// "logNamePattern: (<matching argument>:<MatchMode>)", e.g. "logNamePattern: (MyApp.:StartsWith)"
// for "MyApp.*" and "logNamePattern: (:All)" for "*".
//
// Example:
//   auto matcher = LoggerNameMatcher::Create("Quillon.*");
//   matcher->NameMatches("Quillon.MyLog");   // true
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Inkwell::Config {

class LoggerNameMatcher {
 public:
  virtual ~LoggerNameMatcher() = default;
  LoggerNameMatcher(const LoggerNameMatcher&) = delete;
  LoggerNameMatcher& operator=(const LoggerNameMatcher&) = delete;

  // The matcher for a pattern (see the table above). None and All are shared instances.
  static std::shared_ptr<const LoggerNameMatcher> Create(std::optional<std::string_view> pattern);
  // The shared None matcher (pattern "", matches nothing): the matcher of a new rule.
  static const std::shared_ptr<const LoggerNameMatcher>& None();

  // The pattern as given ("" for None, "*" for All).
  const std::string& Pattern() const noexcept { return pattern_; }
  // The text actually compared (none for None and All).
  const std::optional<std::string>& MatchingArgument() const noexcept { return matchingArgument_; }
  virtual std::string_view MatchMode() const noexcept = 0;
  virtual bool NameMatches(std::string_view loggerName) const = 0;

  const std::string& ToString() const noexcept { return text_; }

 protected:
  LoggerNameMatcher(std::string pattern, std::optional<std::string> matchingArgument, std::string_view matchMode);

  // The matching argument, for kinds that always have one.
  const std::string& Argument() const noexcept { return *matchingArgument_; }

 private:
  std::string pattern_;
  std::optional<std::string> matchingArgument_;
  std::string text_;
};

class NoneLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  NoneLoggerNameMatcher();
  std::string_view MatchMode() const noexcept override { return "None"; }
  bool NameMatches(std::string_view) const override { return false; }
};

class AllLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  AllLoggerNameMatcher();
  std::string_view MatchMode() const noexcept override { return "All"; }
  bool NameMatches(std::string_view) const override { return true; }
};

class EqualsLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  explicit EqualsLoggerNameMatcher(std::string pattern);
  std::string_view MatchMode() const noexcept override { return "Equals"; }
  bool NameMatches(std::string_view loggerName) const override;
};

class StartsWithLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  explicit StartsWithLoggerNameMatcher(std::string pattern);
  std::string_view MatchMode() const noexcept override { return "StartsWith"; }
  bool NameMatches(std::string_view loggerName) const override;
};

class EndsWithLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  explicit EndsWithLoggerNameMatcher(std::string pattern);
  std::string_view MatchMode() const noexcept override { return "EndsWith"; }
  bool NameMatches(std::string_view loggerName) const override;
};

class ContainsLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  explicit ContainsLoggerNameMatcher(std::string pattern);
  std::string_view MatchMode() const noexcept override { return "Contains"; }
  bool NameMatches(std::string_view loggerName) const override;
};

class MultiplePatternLoggerNameMatcher final : public LoggerNameMatcher {
 public:
  explicit MultiplePatternLoggerNameMatcher(std::string pattern);
  std::string_view MatchMode() const noexcept override { return "MultiplePattern"; }
  bool NameMatches(std::string_view loggerName) const override;

 private:
  std::u16string pattern16_;
};

}  // namespace Inkwell::Config
