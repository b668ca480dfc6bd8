// The rules of the coloured console target (ColoredConsoleTarget.h):
// - ConsoleRowHighlightingRule colours a whole row when its condition holds for the event.
// - ConsoleWordHighlightingRule colours the occurrences of a text (Text) or of several words
//   (Words) inside the row.
//
// Positions are byte offsets into the UTF-8 text; a match never splits a character. Rules are set
// up at configuration time and then only read (from any thread).
//
// Word search: ordinal, or with IgnoreCase code point by code point after the current culture's
// simple upper-case mapping (so a match covers as many characters as the needle; its length is
// counted in bytes of the searched text). The text is upper-cased once per rule and each search
// goes on from the last match, so a rule's matches cost time linear in the message length (times
// the needle's length and the number of words). With WholeWords an occurrence counts when neither the
// character before nor the one after it is a letter or digit; failing that, it still counts when
// the needle ends with a character that is no letter or digit and either starts the text or
// starts with such a character itself ("error:" in "an error: x"). The highlighted span of a whole
// word leaves out the needle's leading and trailing characters that are no letters or digits.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/conditions/ConditionExpression.h"
#include "logging/targets/ConsoleOutputColor.h"
#include "platform/Object.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

class ConsoleRowHighlightingRule : public Platform::Object {
 public:
  ConsoleRowHighlightingRule() = default;
  ConsoleRowHighlightingRule(std::shared_ptr<Conditions::ConditionExpression> condition,
                             ConsoleOutputColor foregroundColor, ConsoleOutputColor backgroundColor)
      : condition_(std::move(condition)), foregroundColor_(foregroundColor), backgroundColor_(backgroundColor) {}

  // None: the rule matches every event.
  const std::shared_ptr<Conditions::ConditionExpression>& Condition() const noexcept { return condition_; }
  void SetCondition(std::shared_ptr<Conditions::ConditionExpression> value) { condition_ = std::move(value); }
  ConsoleOutputColor ForegroundColor() const noexcept { return foregroundColor_; }  // NoChange
  void SetForegroundColor(ConsoleOutputColor value) noexcept { foregroundColor_ = value; }
  ConsoleOutputColor BackgroundColor() const noexcept { return backgroundColor_; }  // NoChange
  void SetBackgroundColor(ConsoleOutputColor value) noexcept { backgroundColor_ = value; }

  // True without a condition, else only when the condition's value is the boolean true.
  bool CheckCondition(const LogEventInfo& logEvent) const;

  // The shared rule without condition whose colours are both NoChange.
  static const std::shared_ptr<ConsoleRowHighlightingRule>& Default();

 private:
  std::shared_ptr<Conditions::ConditionExpression> condition_;
  ConsoleOutputColor foregroundColor_ = ConsoleOutputColor::NoChange;
  ConsoleOutputColor backgroundColor_ = ConsoleOutputColor::NoChange;
};

class ConsoleWordHighlightingRule : public Platform::Object {
 public:
  // One highlighted span: byte offset and byte length.
  struct Match {
    std::size_t index = 0;
    std::size_t length = 0;
    friend bool operator==(const Match&, const Match&) = default;
  };

  ConsoleWordHighlightingRule() = default;
  ConsoleWordHighlightingRule(std::string text, ConsoleOutputColor foregroundColor, ConsoleOutputColor backgroundColor)
      : text_(std::move(text)), foregroundColor_(foregroundColor), backgroundColor_(backgroundColor) {}
  ~ConsoleWordHighlightingRule() override = default;

  const std::shared_ptr<Conditions::ConditionExpression>& Condition() const noexcept { return condition_; }
  void SetCondition(std::shared_ptr<Conditions::ConditionExpression> value) { condition_ = std::move(value); }
  const std::string& Text() const noexcept { return text_; }  // ""
  void SetText(std::string value) { text_ = std::move(value); }
  const std::vector<std::string>& Words() const noexcept { return words_; }  // none
  void SetWords(std::vector<std::string> value) { words_ = std::move(value); }
  bool WholeWords() const noexcept { return wholeWords_; }  // false
  void SetWholeWords(bool value) noexcept { wholeWords_ = value; }
  bool IgnoreCase() const noexcept { return ignoreCase_; }  // false
  void SetIgnoreCase(bool value) noexcept { ignoreCase_ = value; }
  ConsoleOutputColor ForegroundColor() const noexcept { return foregroundColor_; }  // NoChange
  void SetForegroundColor(ConsoleOutputColor value) noexcept { foregroundColor_ = value; }
  ConsoleOutputColor BackgroundColor() const noexcept { return backgroundColor_; }  // NoChange
  void SetBackgroundColor(ConsoleOutputColor value) noexcept { backgroundColor_ = value; }

  // True without a condition, else only when the condition's value is the boolean true.
  bool CheckCondition(const LogEventInfo& logEvent) const;

  // The spans to highlight in `message`, sorted by index: the matches of Text when it is not
  // empty, else the merged matches of the non-empty Words; none when neither is set.
  virtual std::optional<std::vector<Match>> GetWordsForHighlighting(std::string_view message) const;

  // Adds a span to a list sorted by index: overlapping spans (touching ones do not overlap) become
  // one span from the smaller start to the larger end.
  static void MergeWordMatches(std::vector<Match>& matches, Match match);

 private:
  struct CaseBlindText;

  // The occurrence of needle at or after the byte offset start that counts, or none; with IgnoreCase
  // searched in caseBlind (the haystack upper-cased once per rule, and the needle).
  std::optional<Match> FindNextWordForHighlighting(std::string_view haystack, std::string_view needle,
                                                   std::size_t start, const CaseBlindText* caseBlind) const;
  // Appends the matches of needle, in order; upperHaystack is the haystack upper-cased (IgnoreCase).
  void YieldMatchesForHighlighting(std::string_view haystack, std::string_view needle,
                                   const std::vector<Platform::Utf8CodePoint>& upperHaystack,
                                   std::vector<Match>& matches) const;
  Match GenerateMatch(std::string_view haystack, Match occurrence) const;

  std::shared_ptr<Conditions::ConditionExpression> condition_;
  std::string text_;
  std::vector<std::string> words_;
  bool wholeWords_ = false;
  bool ignoreCase_ = false;
  ConsoleOutputColor foregroundColor_ = ConsoleOutputColor::NoChange;
  ConsoleOutputColor backgroundColor_ = ConsoleOutputColor::NoChange;
};

}  // namespace Inkwell::Targets
