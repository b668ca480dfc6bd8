/*
 * Compiles a pattern by translating it with RegexSyntax::Translate into ICU syntax and keeps the
 * result in a Program that a Regex, its copies and its matches share. Each search call builds its
 * own Searcher, an ICU matcher over the UTF-8 input read in place, so a Regex holds no search
 * state. MatchFactory turns the current match into a Match, which holds a shared copy of the input
 * and the Program, so NextMatch and lookup by name work later. Running out of the step or stack
 * limit counts as no match with one trace line; running out of memory throws.
 */
#include "platform/Format.h"
#include "platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/Exception.h"
#include "platform/RegexSyntax.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"

namespace Platform {

namespace RegexSyntax {

// The compiled form shared by a Regex, its copies and every Match made with it.
struct Program {
  // The pattern as the caller wrote it, not the translated one; used in messages and trace lines.
  std::string pattern;
  RegexOptions options = RegexOptions::None;
  int32_t timeLimit = 0;
  // Holds the ICU pattern, the ICU groups behind each group number, the group names and the way
  // back from a byte of the ICU pattern to a position in the original.
  Translation groups;
  // Only read after compiling; each Searcher makes its own matcher from it.
  std::unique_ptr<icu::RegexPattern> compiled;
};

// One matcher over one input, for the searches of one call.
class Searcher {
 public:
  Searcher(const Program& program, std::string_view input) : program_(program), input_(input) {
    UErrorCode status = U_ZERO_ERROR;
    // The text is read in place, so input must outlive the searcher; within one call it does.
    utext_openUTF8(&text_, input.data(), static_cast<int64_t>(input.size()), &status);
    matcher_.reset(program.compiled->matcher(status));
    if (U_SUCCESS(status)) matcher_->reset(&text_);
    if (U_SUCCESS(status)) matcher_->setTimeLimit(program.timeLimit, status);
    // Any failing step releases what was made and throws.
    if (U_FAILURE(status)) {
      matcher_.reset();
      utext_close(&text_);
      throw OutOfMemoryException();
    }
  }

  ~Searcher() {
    // The matcher goes before the text it was reset to, as in the constructor's failure path.
    matcher_.reset();
    utext_close(&text_);
  }

  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // Looks for a match at or after start. False when there is none, and when the search ran out of
  // its step limit (or backtracking stack): then one trace line names the pattern.
  bool Find(size_t start) {
    UErrorCode status = U_ZERO_ERROR;
    // Searches from start, yet anchors and look-behinds still see the text before it.
    bool found = matcher_->find(static_cast<int64_t>(start), status);
    if (U_SUCCESS(status)) return found;
    // Only allocation failure throws; other failures, such as running out of steps, are logged and
    // end the search as no match.
    if (status == U_MEMORY_ALLOCATION_ERROR) throw OutOfMemoryException();
    Trace::WriteLine(Format(Wordings::RegexStopped, program_.pattern, std::to_string(start), u_errorName(status), std::to_string(program_.timeLimit)));
    return false;
  }

  size_t Start() const {
    UErrorCode status = U_ZERO_ERROR;
    // Offset turns ICU's negative positions into 0.
    return Offset(matcher_->start64(status));
  }
  size_t End() const {
    UErrorCode status = U_ZERO_ERROR;
    return Offset(matcher_->end64(status));
  }

  // Where the search after the current match begins; npos when the input is used up.
  size_t NextStart() const {
    // After a non-empty match the next search begins at its end. After an empty one it moves one
    // character on, or stops at the input's end: an empty match at 3 of "abc" gives npos.
    const size_t end = End();
    if (end > Start()) return end;
    if (end >= input_.size()) return std::string_view::npos;
    return NextCharacter(input_, end);
  }

  // The span of a group by number; false when it took no part. For a name used more than once the
  // last participating occurrence counts.
  bool GroupSpan(int number, size_t& index, size_t& length) const {
    // Walks the group's ICU groups from last to first and takes the first that took part (start
    // not negative). Example: a name mapped to ICU groups 2 and 5 where 5 took no part reports
    // group 2. number must be below icuGroups.size().
    const std::vector<int32_t>& icuGroups = program_.groups.icuGroups[static_cast<size_t>(number)];
    for (auto it = icuGroups.rbegin(); it != icuGroups.rend(); ++it) {
      UErrorCode status = U_ZERO_ERROR;
      int64_t start = matcher_->start64(*it, status);
      if (U_SUCCESS(status) && start >= 0) {
        index = static_cast<size_t>(start);
        length = Offset(matcher_->end64(*it, status)) - index;
        return true;
      }
    }
    return false;
  }

  std::string_view GroupText(int number) const {
    size_t index = 0;
    size_t length = 0;
    // A group that took no part gives an empty view.
    return GroupSpan(number, index, length) ? input_.substr(index, length) : std::string_view();
  }

  // The current match as a Match over a shared copy of the input.
  Platform::Match MakeMatch(const std::shared_ptr<const std::string>& input,
                            const std::shared_ptr<const Program>& program) const;

  std::string_view Input() const { return input_; }

 private:
  static size_t Offset(int64_t native) { return native < 0 ? 0 : static_cast<size_t>(native); }

  const Program& program_;
  std::string_view input_;
  UText text_ = UTEXT_INITIALIZER;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Builds Match objects from a searcher's current match (the one friend of their private parts).
struct MatchFactory {
  static Platform::Match Make(const Searcher& searcher, const std::shared_ptr<const std::string>& input,
                              const std::shared_ptr<const Program>& program);
};

Platform::Match Searcher::MakeMatch(const std::shared_ptr<const std::string>& input,
                                    const std::shared_ptr<const Program>& program) const {
  // Goes through MatchFactory, the class that may fill a Match's private members.
  return MatchFactory::Make(*this, input, program);
}

}  // namespace RegexSyntax

using RegexSyntax::MatchFactory;
using RegexSyntax::Program;
using RegexSyntax::Searcher;

namespace {

// The byte of ICU's pattern text at which a parse error points: ICU counts lines and the code points
// within a line (a line ends at CR, LF, NEL or LS; CR LF is one end).
size_t ErrorByte(const std::string& text, const UParseError& error) {
  int32_t line = 1;
  int32_t column = 0;
  UChar32 last = 0;
  size_t i = 0;
  const size_t length = text.size();
  while (i < length) {
    if (line > error.line || (line == error.line && column >= error.offset)) break;
    UChar32 c;
    // U8_NEXT steps over a whole UTF-8 sequence, so the column counts code points, not bytes.
    U8_NEXT(text.data(), i, length, c);
    // An LF right after a CR is part of the same line end and adds neither a line nor a column.
    if (c == 0x0D || c == 0x85 || c == 0x2028 || (c == 0x0A && last != 0x0D)) {
      ++line;
      column = 0;
    } else if (c != 0x0A) {
      ++column;
    }
    last = c;
  }
  return i;
}

std::shared_ptr<const Program> Compile(std::string_view pattern, RegexOptions options, int32_t timeLimit) {
  // Checked before any work is done.
  if (timeLimit < 1) throw ArgumentOutOfRangeException("timeLimit");
  auto program = std::make_shared<Program>();
  program->pattern = std::string(pattern);
  program->options = options;
  program->timeLimit = timeLimit;
  program->groups = RegexSyntax::Translate(pattern);

  // Always set: only LF ends a line for ".", "^" and "$".
  uint32_t flags = UREGEX_UNIX_LINES;
  if (HasFlag(options, RegexOptions::IgnoreCase)) flags |= UREGEX_CASE_INSENSITIVE;
  if (HasFlag(options, RegexOptions::Multiline)) flags |= UREGEX_MULTILINE;
  if (HasFlag(options, RegexOptions::Singleline)) flags |= UREGEX_DOTALL;

  const std::string& icuPattern = program->groups.icuPattern;
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  // If opening fails, status already holds the failure, so compile does nothing and the check
  // below reports it.
  utext_openUTF8(&text, icuPattern.data(), static_cast<int64_t>(icuPattern.size()), &status);
  UParseError parseError{};
  program->compiled.reset(icu::RegexPattern::compile(&text, flags, parseError, status));
  utext_close(&text);
  if (U_FAILURE(status)) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw OutOfMemoryException();
    // The byte is clamped to the end of the ICU pattern before origin maps it to a position in the
    // original pattern for the message.
    size_t at = ErrorByte(icuPattern, parseError);
    RegexSyntax::ThrowInvalidPattern(pattern, program->groups.origin[std::min(at, icuPattern.size())],
                                     u_errorName(status));
  }
  return program;
}

void CheckStart(std::string_view input, size_t startat) {
  // startat equal to the input's size is allowed, so an empty match at the very end can still be
  // found.
  if (startat > input.size()) throw ArgumentOutOfRangeException("startat");
}

// Appends one match's replacement. Example: in "a-b" with "-" matched at 1, "$`" appends "a", "$'"
// appends "b" and "$_" appends "a-b".
void AppendReplacement(std::string& out, const std::vector<RegexSyntax::ReplacementPiece>& pieces,
                       const Searcher& searcher, int groupCount) {
  using Kind = RegexSyntax::ReplacementPiece::Kind;
  const std::string_view input = searcher.Input();
  for (const auto& piece : pieces) {
    switch (piece.kind) {
      case Kind::Literal:
        out.append(piece.text);
        break;
      case Kind::Group:
        out.append(searcher.GroupText(piece.group));
        break;
      case Kind::LeftPortion:
        out.append(input.substr(0, searcher.Start()));
        break;
      case Kind::RightPortion:
        out.append(input.substr(searcher.End()));
        break;
      case Kind::LastGroup:
        // The last group is the one with the highest number, groupCount - 1.
        out.append(searcher.GroupText(groupCount - 1));
        break;
      case Kind::WholeInput:
        out.append(input);
        break;
    }
  }
}

}  // namespace

// ---- Group, GroupCollection, Match ----------------------------------------------------------

std::string Group::Value() const { return std::string(ValueView()); }

std::string_view Group::ValueView() const noexcept {
  return success_ && input_ ? std::string_view(*input_).substr(index_, length_) : std::string_view();
}

Group GroupCollection::operator[](int number) const {
  // An unknown number gives an unsuccessful group rather than an exception.
  if (number < 0 || number >= Count()) return Group();
  return groups_[static_cast<size_t>(number)];
}

Group GroupCollection::operator[](std::string_view name) const {
  if (!program_) return Group();
  // Unnamed groups answer to their number written in digits, which no group name can be.
  const std::vector<std::string>& names = program_->groups.groupNames;
  for (size_t i = 0; i < names.size(); ++i) {
    // A name's index in groupNames is its group number.
    if (names[i] == name) return (*this)[static_cast<int>(i)];
  }
  return Group();
}

Platform::Match MatchFactory::Make(const Searcher& searcher, const std::shared_ptr<const std::string>& input,
                                   const std::shared_ptr<const Program>& program) {
  Platform::Match match;
  // One Group per group number, including 0 for the whole match.
  const size_t count = program->groups.icuGroups.size();
  match.groups_.program_ = program;
  match.groups_.groups_.resize(count);
  for (size_t number = 0; number < count; ++number) {
    Group& group = match.groups_.groups_[number];
    // GroupSpan writes into the group only on success, so a group that took no part keeps index
    // and length 0.
    if (searcher.GroupSpan(static_cast<int>(number), group.index_, group.length_)) {
      group.success_ = true;
      group.input_ = input;
    }
  }
  // Copies group 0 into the Match's own Group part, so Index, Length and Value of a Match describe
  // the whole match.
  static_cast<Group&>(match) = match.groups_.groups_[0];
  return match;
}

Match Match::NextMatch() const {
  const std::shared_ptr<const RegexSyntax::Program>& program = groups_.program_;
  if (!Success() || !program) return Match();
  // The searcher reads the copy this match already holds, so the new match shares it too.
  Searcher searcher(*program, *input_);
  size_t start = Index() + Length();
  if (Length() == 0) {
    // An empty match at the end leaves nothing to search: for "abcd" an empty match at 4 gives an
    // unsuccessful match.
    if (start >= input_->size()) return Match();
    start = RegexSyntax::NextCharacter(*input_, start);
  }
  if (!searcher.Find(start)) return Match();
  return searcher.MakeMatch(input_, program);
}

// ---- Regex ----------------------------------------------------------------------------------

Regex::Regex(std::string_view pattern, RegexOptions options, int32_t timeLimit)
    : program_(Compile(pattern, options, timeLimit)) {}

const std::string& Regex::Pattern() const noexcept { return program_->pattern; }
RegexOptions Regex::Options() const noexcept { return program_->options; }
int32_t Regex::TimeLimit() const noexcept { return program_->timeLimit; }

std::vector<std::string> Regex::GetGroupNames() const { return program_->groups.groupNames; }

int Regex::GroupNumberFromName(std::string_view name) const {
  const auto& names = program_->groups.groupNames;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool Regex::IsMatch(std::string_view input, size_t startat) const {
  CheckStart(input, startat);
  Searcher searcher(*program_, input);
  return searcher.Find(startat);
}

Platform::Match Regex::Match(std::string_view input, size_t startat) const {
  CheckStart(input, startat);
  Searcher searcher(*program_, input);
  if (!searcher.Find(startat)) return Platform::Match();
  // The input is copied only once a match is found.
  return searcher.MakeMatch(std::make_shared<const std::string>(input), program_);
}

std::vector<Platform::Match> Regex::Matches(std::string_view input, size_t startat) const {
  CheckStart(input, startat);
  std::vector<Platform::Match> matches;
  std::shared_ptr<const std::string> shared;
  Searcher searcher(*program_, input);
  // Stops when NextStart reaches the end or Find reports no match or runs out of its limit;
  // matches found before stay in the result.
  for (size_t start = startat; start != std::string_view::npos && searcher.Find(start); start = searcher.NextStart()) {
    // One copy of the input, made at the first match and shared by all of them.
    if (!shared) shared = std::make_shared<const std::string>(input);
    matches.push_back(searcher.MakeMatch(shared, program_));
  }
  return matches;
}

size_t Regex::Count(std::string_view input) const {
  size_t count = 0;
  // Builds no Match and copies nothing; it only counts the searches that succeed.
  Searcher searcher(*program_, input);
  for (size_t start = 0; start != std::string_view::npos && searcher.Find(start); start = searcher.NextStart()) {
    ++count;
  }
  return count;
}

std::string Regex::Replace(std::string_view input, std::string_view replacement) const {
  // Parsed once, before any search, and applied to every match.
  const auto pieces = RegexSyntax::ParseReplacement(replacement, program_->groups);
  const int groupCount = static_cast<int>(program_->groups.icuGroups.size());
  std::string out;
  size_t copied = 0;
  Searcher searcher(*program_, input);
  for (size_t start = 0; start != std::string_view::npos && searcher.Find(start); start = searcher.NextStart()) {
    // copied is the end of the previous match, so this appends the text between matches. Example:
    // "\d+" with "[$0]" on "a1b22" appends "a", "[1]", then "b", "[22]".
    out.append(input.substr(copied, searcher.Start() - copied));
    AppendReplacement(out, pieces, searcher, groupCount);
    copied = searcher.End();
  }
  // The rest after the last match, which is the whole unsearched part when a search ran out of its
  // limit.
  out.append(input.substr(copied));
  return out;
}

std::string Regex::Replace(std::string_view input, const MatchEvaluator& evaluator) const {
  std::string out;
  size_t copied = 0;
  std::shared_ptr<const std::string> shared;
  Searcher searcher(*program_, input);
  for (size_t start = 0; start != std::string_view::npos && searcher.Find(start); start = searcher.NextStart()) {
    // The evaluator may keep the Match it gets, since the Match owns a share of this copy.
    if (!shared) shared = std::make_shared<const std::string>(input);
    out.append(input.substr(copied, searcher.Start() - copied));
    out.append(evaluator(searcher.MakeMatch(shared, program_)));
    copied = searcher.End();
  }
  out.append(input.substr(copied));
  return out;
}

}  // namespace Platform
