// Regular expressions over ICU, with the pattern and replacement syntax and the group numbering of
// the original engine, and a limit on the work of every search.
//
// A Regex is immutable and may be shared freely across threads: it holds one compiled pattern and
// makes a matcher per call. Input is UTF-8 and is matched in place; every index and length is a byte
// offset into that input.
//
// Example:
//   static const Platform::Regex address("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}");
//   Platform::Match match = address.Match("Name <a.b@ex-ample.com>");
//   if (match.Success()) use(match.Value());  // "a.b@ex-ample.com", Index() 6
//
// Line ends: ".", "^" and "$" know only LF ("." matches CR; "$" matches at the end and before a final
// LF). "\d", "\w" and "\s" are Unicode classes.
//
// Time limit: every search (one IsMatch, one Match or NextMatch, each step of Matches, Count and
// Replace) may take at most the Regex's limit of ICU match-engine steps, counted by the engine, so
// an outcome never depends on the machine's speed. A search that runs out is treated as finding no
// match from where it started: IsMatch gives false, Match an unsuccessful match, Matches and Count
// end, Replace leaves the rest of the input unchanged; matches found before stand. Each such search
// writes one Platform::Trace line naming the pattern. ICU's backtracking-stack limit is handled the
// same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class RegexOptions : uint32_t {
  None = 0,
  IgnoreCase = 1,
  Multiline = 2,   // "^" and "$" also match after and before every LF
  Singleline = 16  // "." also matches LF
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
  return static_cast<RegexOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasFlag(RegexOptions options, RegexOptions flag) {
  return (static_cast<uint32_t>(options) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

namespace RegexSyntax {
struct Program;
struct MatchFactory;
}  // namespace RegexSyntax

// One capture: whether the group took part in the match, and where. A group keeps the input it was
// found in alive, so it may outlive the Match and the input passed to the search.
class Group {
 public:
  Group() = default;

  bool Success() const noexcept { return success_; }
  size_t Index() const noexcept { return index_; }    // byte offset; 0 when not successful
  size_t Length() const noexcept { return length_; }  // bytes; 0 when not successful
  std::string Value() const;                          // "" when not successful
  std::string_view ValueView() const noexcept;        // valid while this Group (or a copy) lives

 protected:
  friend struct RegexSyntax::MatchFactory;
  std::shared_ptr<const std::string> input_;
  size_t index_ = 0;
  size_t length_ = 0;
  bool success_ = false;
};

class Match;

// The groups of a match, by number (0 is the whole match) and by name. An unknown number or name
// gives an unsuccessful group, as does a group that took no part in the match. A name used more than
// once in the pattern reports the last of its occurrences (in pattern order) that took part.
class GroupCollection {
 public:
  int Count() const noexcept { return static_cast<int>(groups_.size()); }
  Group operator[](int number) const;
  Group operator[](std::string_view name) const;

 private:
  friend class Match;
  friend struct RegexSyntax::MatchFactory;
  std::vector<Group> groups_;
  std::shared_ptr<const RegexSyntax::Program> program_;
};

class Match : public Group {
 public:
  Match() = default;  // unsuccessful

  const GroupCollection& Groups() const noexcept { return groups_; }

  // The next match after this one (after an empty match, one character further on); unsuccessful
  // when this one was.
  Match NextMatch() const;

 private:
  friend struct RegexSyntax::MatchFactory;
  GroupCollection groups_;
};

class Regex {
 public:
  // The default time limit, in ICU match-engine steps (ICU's unit for RegexMatcher::setTimeLimit):
  // about two seconds of matching at the 6,400 steps per second measured on the reference machine
  // (bench/RegexBench.cpp, BM_MatchStepsPerSecond; see platform/README.md).
  static constexpr int32_t DefaultTimeLimit = 13000;

  using MatchEvaluator = std::function<std::string(const Platform::Match&)>;

  // Compiles a pattern. An invalid pattern raises ArgumentException ("Invalid pattern '...' at
  // offset N. ...", the offset in UTF-16 units of the pattern); a time limit below 1 raises
  // ArgumentOutOfRangeException.
  explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::None,
                 int32_t timeLimit = DefaultTimeLimit);

  const std::string& Pattern() const noexcept;
  RegexOptions Options() const noexcept;
  int32_t TimeLimit() const noexcept;
  // Group names by number ("0", "1", ... for unnamed groups), and the number of a name (-1 if none).
  std::vector<std::string> GetGroupNames() const;
  int GroupNumberFromName(std::string_view name) const;

  // startat is a byte offset into input; beyond its end raises ArgumentOutOfRangeException.
  // Anchors and look-behinds still see the text before startat.
  bool IsMatch(std::string_view input, size_t startat = 0) const;
  Platform::Match Match(std::string_view input, size_t startat = 0) const;
  // Every non-overlapping match from startat on; after an empty match the search moves on by one
  // character.
  std::vector<Platform::Match> Matches(std::string_view input, size_t startat = 0) const;
  size_t Count(std::string_view input) const;

  // Replaces every match. The replacement text uses the original syntax: "$1", "${1}", "${name}",
  // "$0" and "$&" (the match), "$`" and "$'" (the text before and after it), "$+" (the last group),
  // "$_" (the whole input) and "$$" (one "$"); "$" before anything else, and every backslash, are
  // literal.
  std::string Replace(std::string_view input, std::string_view replacement) const;
  std::string Replace(std::string_view input, const MatchEvaluator& evaluator) const;

 private:
  std::shared_ptr<const RegexSyntax::Program> program_;
};

}  // namespace Platform
