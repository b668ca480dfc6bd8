/*
 * Finds where the console's highlighting rules apply: whether a rule's condition holds for an
 * event, and which byte spans of a message a word rule colours. GetWordsForHighlighting drives the
 * search. It upper-cases the message once per rule when IgnoreCase is set. It then runs
 * YieldMatchesForHighlighting for Text, or for each word in turn. That method calls
 * FindNextWordForHighlighting repeatedly and trims each hit with GenerateMatch. CaseBlindText
 * holds the upper-cased message by reference, so that vector must outlive every search made
 * through it.
 */
#include "logging/targets/ConsoleHighlightingRules.h"

#include <algorithm>

#include "logging/internal/StringHelpers.h"
#include "platform/CultureInfo.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

// A missing condition accepts every event. A condition whose value is not a bool counts as false,
// the same as a false one.
bool ConditionHolds(const std::shared_ptr<Conditions::ConditionExpression>& condition, const LogEventInfo& logEvent) {
  if (condition == nullptr) return true;
  const Platform::Value value = condition->Evaluate(logEvent);
  const bool* result = value.TryGet<bool>();
  return result != nullptr && *result;
}

// The characters of text with their code points mapped to upper case by the culture (one to one).
std::vector<Platform::Utf8CodePoint> UpperCodePoints(std::string_view text, const Platform::CultureInfo& culture) {
  std::vector<Platform::Utf8CodePoint> result;
  result.reserve(text.size());
  std::string one;
  for (Platform::Utf8CodePoint c : Platform::CodePoints(text)) {
    // ASCII letters other than 'i' are upper-cased here without asking the culture. 'i' goes to
    // the culture, whose upper case of it need not be 'I'.
    if (c.value < 0x80 && c.value != U'i') {
      if (c.value >= U'a' && c.value <= U'z') c.value -= (U'a' - U'A');
    } else if (c.valid) {
      one.clear();
      Platform::AppendUtf8(one, c.value);
      const std::string upper = culture.ToUpper(one);
      // Only the first code point of the culture's result is kept, so the output has exactly one
      // entry per input character. Invalid sequences keep their value unchanged.
      c.value = upper.empty() ? c.value : Platform::DecodeUtf8At(upper, 0).value;
    }
    // Each entry keeps the offset and length of the original bytes. A match found in the
    // upper-cased text can therefore be reported as a byte span of the unchanged message.
    result.push_back(c);
  }
  return result;
}

char32_t FirstCodePoint(std::string_view text) { return text.empty() ? 0 : Platform::DecodeUtf8At(text, 0).value; }

char32_t LastCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t offset = text.size() - 1;
  while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return Platform::DecodeUtf8At(text, offset).value;
}

}  // namespace

// The searched text upper-cased once per rule and one needle upper-cased; each search looks from
// the given offset on, so all the matches of one needle together cost one pass over the text.
struct ConsoleWordHighlightingRule::CaseBlindText {
  // The first match of the needle at or after the byte offset start.
  std::optional<Match> Find(std::size_t start) const {
    // Both sizes count code points, not bytes. A needle with more characters than the text cannot
    // match.
    if (word.empty() || word.size() > text.size()) return std::nullopt;
    // Binary search for the first character starting at or after start. For example, with "aé b"
    // the offsets are 0, 1, 3, 4, so start 3 gives entry 2.
    const auto first =
        std::lower_bound(text.begin(), text.end(), start,
                         [](const Platform::Utf8CodePoint& c, std::size_t offset) { return c.offset < offset; });
    for (std::size_t i = static_cast<std::size_t>(first - text.begin()); i + word.size() <= text.size(); ++i) {
      std::size_t k = 0;
      while (k < word.size() && text[i + k].value == word[k].value) ++k;
      if (k == word.size()) {
        const Platform::Utf8CodePoint& last = text[i + k - 1];
        // The length is in bytes of the searched text, so it may differ from the needle's byte
        // length when upper-casing changes a character's encoded size.
        return Match{text[i].offset, last.offset + last.length - text[i].offset};
      }
    }
    return std::nullopt;
  }

  // This only refers to the caller's vector. The upper-cased needle in word is owned here.
  const std::vector<Platform::Utf8CodePoint>& text;
  std::vector<Platform::Utf8CodePoint> word;
};

// ---- Row rules ----

bool ConsoleRowHighlightingRule::CheckCondition(const LogEventInfo& logEvent) const {
  return ConditionHolds(condition_, logEvent);
}

const std::shared_ptr<ConsoleRowHighlightingRule>& ConsoleRowHighlightingRule::Default() {
  // The rule is allocated and never freed. The returned reference therefore stays valid even
  // during static destruction.
  static const auto* const rule =
      new std::shared_ptr<ConsoleRowHighlightingRule>(std::make_shared<ConsoleRowHighlightingRule>());
  return *rule;
}

// ---- Word rules ----

bool ConsoleWordHighlightingRule::CheckCondition(const LogEventInfo& logEvent) const {
  return ConditionHolds(condition_, logEvent);
}

std::optional<std::vector<ConsoleWordHighlightingRule::Match>> ConsoleWordHighlightingRule::GetWordsForHighlighting(
    std::string_view message) const {
  std::vector<Platform::Utf8CodePoint> upperMessage;
  // The message is upper-cased at most once, and only when IgnoreCase is set and there is
  // something to search for. Without IgnoreCase, upperMessage stays empty and is never read.
  if (ignoreCase_ && (!text_.empty() || !words_.empty())) {
    upperMessage = UpperCodePoints(message, Platform::CultureInfo::CurrentCulture());
  }
  // A non-empty Text takes precedence, and Words is then ignored.
  if (!text_.empty()) {
    std::vector<Match> matches;
    YieldMatchesForHighlighting(message, text_, upperMessage, matches);
    if (matches.empty()) return std::nullopt;
    return matches;
  }
  if (words_.empty()) return std::nullopt;
  // Each word's matches come sorted: merge them into one sorted list, then join the overlapping
  // spans in one sweep (what MergeWordMatches gives match by match, without moving the list's tail
  // for every match).
  std::vector<Match> all;
  const auto byIndex = [](const Match& x, const Match& y) { return x.index < y.index; };
  for (const std::string& word : words_) {
    if (word.empty()) continue;
    const auto middle = static_cast<std::ptrdiff_t>(all.size());
    YieldMatchesForHighlighting(message, word, upperMessage, all);
    // The matches of the new word are appended already sorted after position middle. A merge keeps
    // the whole list sorted by index.
    std::inplace_merge(all.begin(), all.begin() + middle, all.end(), byIndex);
  }
  if (all.empty()) return std::nullopt;
  std::vector<Match> merged;
  merged.reserve(all.size());
  for (const Match& match : all) {
    // Only a strict overlap joins spans. For example, {0,5} and {3,4} become {0,7}, because the
    // end is max(5,7). {0,5} and {5,2} stay apart.
    if (!merged.empty() && match.index < merged.back().index + merged.back().length) {
      Match& last = merged.back();
      last.length = std::max(last.index + last.length, match.index + match.length) - last.index;
    } else {
      merged.push_back(match);
    }
  }
  return merged;
}

void ConsoleWordHighlightingRule::YieldMatchesForHighlighting(
    std::string_view haystack, std::string_view needle, const std::vector<Platform::Utf8CodePoint>& upperHaystack,
    std::vector<Match>& matches) const {
  std::optional<CaseBlindText> caseBlind;
  if (ignoreCase_) caseBlind.emplace(upperHaystack, UpperCodePoints(needle, Platform::CultureInfo::CurrentCulture()));
  const CaseBlindText* search = caseBlind ? &*caseBlind : nullptr;
  // Each new search starts where the previous raw occurrence ended, before any trimming. One
  // needle's matches therefore never overlap and come in order.
  std::optional<Match> occurrence = FindNextWordForHighlighting(haystack, needle, 0, search);
  while (occurrence) {
    matches.push_back(GenerateMatch(haystack, *occurrence));
    occurrence = FindNextWordForHighlighting(haystack, needle, occurrence->index + occurrence->length, search);
  }
}

std::optional<ConsoleWordHighlightingRule::Match> ConsoleWordHighlightingRule::FindNextWordForHighlighting(
    std::string_view haystack, std::string_view needle, std::size_t start, const CaseBlindText* caseBlind) const {
  // A rejected WholeWords candidate moves start past itself, so the loop ends once start passes
  // the text's end or no candidate is left.
  while (start <= haystack.size()) {
    std::optional<Match> found;
    if (caseBlind != nullptr) {
      found = caseBlind->Find(start);
    } else if (const std::size_t index = haystack.find(needle, start); index != std::string_view::npos) {
      found = Match{index, needle.size()};
    }
    if (!found || !wholeWords_) return found;
    if (Internal::StringHelpers::IsWholeWordMatch(haystack, found->index, found->length)) return found;
    // Fallback for needles that end in a character that is not a letter or digit. For example,
    // "error:" found at index 0 of "error:x" counts. So does ":x:" anywhere, because it also
    // starts with such a character.
    if (!Platform::IsLetterOrDigit(LastCodePoint(needle)) &&
        (found->index == 0 || !Platform::IsLetterOrDigit(FirstCodePoint(needle)))) {
      return found;
    }
    // The search resumes after the rejected occurrence, not one character later.
    start = found->index + found->length;
  }
  return std::nullopt;
}

ConsoleWordHighlightingRule::Match ConsoleWordHighlightingRule::GenerateMatch(std::string_view haystack,
                                                                              Match occurrence) const {
  // Trimming applies only to WholeWords. For example, "(error:" at 3 with length 7 yields {4,5}:
  // '(' is dropped at the front and ':' at the back.
  if (!wholeWords_) return occurrence;
  const std::string_view matched = haystack.substr(occurrence.index, occurrence.length);
  std::size_t begin = 0;
  std::size_t end = matched.size();
  for (Platform::Utf8CodePoint c : Platform::CodePoints(matched)) {
    if (Platform::IsLetterOrDigit(c.value)) break;
    begin = c.offset + c.length;
  }
  // Nothing to trim to: the whole occurrence is returned.
  if (begin == matched.size()) return occurrence;  // no letter or digit: the whole span
  while (end > begin) {
    std::size_t offset = end - 1;
    while (offset > begin && (static_cast<unsigned char>(matched[offset]) & 0xC0) == 0x80) --offset;
    if (Platform::IsLetterOrDigit(Platform::DecodeUtf8At(matched, offset).value)) break;
    end = offset;
  }
  return Match{occurrence.index + begin, end - begin};
}

void ConsoleWordHighlightingRule::MergeWordMatches(std::vector<Match>& matches, Match match) {
  // upper_bound puts the new span after any spans with the same index.
  auto position = std::upper_bound(matches.begin(), matches.end(), match.index,
                                   [](std::size_t index, const Match& existing) { return index < existing.index; });
  std::size_t i = static_cast<std::size_t>(position - matches.begin());
  matches.insert(position, match);
  // For example, with {0,3},{10,2} and added {2,9}: the insert lands at 1. Since 2 < 3, i moves to
  // 0, and the loop folds everything into {0,12}.
  if (i > 0 && matches[i].index < matches[i - 1].index + matches[i - 1].length) --i;
  // The list held no overlaps before: the new span may overlap the one before it and any after it.
  while (i + 1 < matches.size() && matches[i + 1].index < matches[i].index + matches[i].length) {
    const std::size_t end = std::max(matches[i].index + matches[i].length, matches[i + 1].index + matches[i + 1].length);
    matches[i].length = end - matches[i].index;
    matches.erase(matches.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

}  // namespace Inkwell::Targets
