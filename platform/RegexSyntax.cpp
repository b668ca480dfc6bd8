/*
 * Translates a pattern written in the source syntax into an ICU pattern, and parses replacement
 * texts. Translator walks the pattern twice with the same code. The first walk (emit_ false) only
 * records capturing groups in captures_. Number() then builds the group tables, so the second walk
 * (emit_ true) can resolve back references while it writes icuPattern and one origin entry per
 * written byte. Errors go through ThrowInvalidPattern, which reports the byte offset as UTF-16
 * units; ParseReplacement reads a replacement against a finished Translation's tables.
 */
#include "platform/Format.h"
#include "platform/RegexSyntax.h"

#include <unicode/utf8.h>

#include <charconv>
#include <limits>
#include <optional>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform::RegexSyntax {

namespace {

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(unsigned char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Characters of group names: ASCII letters, digits and "_", and every non-ASCII character (the
// original engine takes Unicode word characters; this engine needs no narrower rule because names
// never reach ICU).
bool IsNameByte(unsigned char c) { return IsAsciiAlnum(c) || c == '_' || c >= 0x80; }

// Counts UTF-16 units in the first byteOffset bytes, clamped to the text length. A code point
// above U+FFFF counts two and anything else one; for example, "é(" up to byte 3 gives 2 units,
// since "é" is two bytes but one unit.
size_t Utf16Offset(std::string_view text, size_t byteOffset) {
  size_t units = 0;
  size_t i = 0;
  const size_t end = std::min(byteOffset, text.size());
  while (i < end) {
    UChar32 c;
    U8_NEXT(text.data(), i, end, c);
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// A number written in decimal digits; nullopt when it does not fit an int.
std::optional<int> ParseNumber(std::string_view digits) {
  int value = 0;
  // from_chars fails on an empty view or a value too large for int, and the end check rejects
  // trailing non-digits, so "99999999999" gives nullopt.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// One entry per capturing group in pattern order; its index in captures_ plus one is its ICU group
// number, because every group reaches ICU as a plain "(".
struct Capture {
  std::string name;  // empty for an unnamed group
};

// Walks a pattern once to collect its capturing groups and once more to write the ICU pattern;
// both walks take the same path through the text.
class Translator {
 public:
  // Only a view is kept, so the pattern text must outlive the Translator; Translate runs it at
  // once.
  explicit Translator(std::string_view pattern) : pattern_(pattern) {}

  // Number() must run between the walks, because a back reference may name a group that appears
  // later in the pattern. The last origin entry maps the end of icuPattern to the end of the
  // source.
  Translation Run() {
    Walk();  // collects captures_
    Number();
    emit_ = true;
    pos_ = 0;
    Walk();
    result_.origin.push_back(pattern_.size());
    return std::move(result_);
  }

 private:
  [[noreturn]] void Fail(size_t offset, std::string_view reason) const {
    ThrowInvalidPattern(pattern_, offset, reason);
  }

  // Reads 0 past the end, so lookahead tests such as At(pos_ + 2) fail on short patterns without
  // separate bounds checks.
  unsigned char At(size_t i) const { return i < pattern_.size() ? static_cast<unsigned char>(pattern_[i]) : 0; }

  // During the first walk nothing is written; otherwise each byte gets its source offset, keeping
  // origin as long as icuPattern.
  void Emit(std::string_view text, size_t source) {
    if (!emit_) return;
    result_.icuPattern.append(text);
    result_.origin.insert(result_.origin.end(), text.size(), source);
  }

  // Copies the source bytes [pos_, pos_ + length) and moves past them.
  void Copy(size_t length) {
    Emit(pattern_.substr(pos_, length), pos_);
    pos_ += length;
  }

  // Copies one character (a whole UTF-8 sequence, or one stray byte).
  void CopyCharacter() { Copy(NextCharacter(pattern_, pos_) - pos_); }

  // A "}" reaching this switch is a lone one, because Brace consumes the closing brace of a
  // quantifier together with its "{".
  void Walk() {
    while (pos_ < pattern_.size()) {
      switch (At(pos_)) {
        case '\\':
          Escape(false);
          break;
        case '[':
          CharacterClass();
          break;
        case '(':
          OpenParenthesis();
          break;
        case '{':
          Brace();
          break;
        case '}':
          Emit("\\}", pos_);
          ++pos_;
          break;
        default:
          CopyCharacter();
          break;
      }
    }
  }

  // pos_ is at the backslash. inClass turns "\b" into a backspace and rejects anchors, "\k" and
  // numeric back references inside a class.
  void Escape(bool inClass) {
    const size_t start = pos_;
    // A backslash as the last byte fails at the pattern's end, as in "a\" at offset 2.
    if (pos_ + 1 >= pattern_.size()) Fail(pattern_.size(), Wordings::RegexIllegalEndEscape);
    const unsigned char c = At(pos_ + 1);
    switch (c) {
      case 'v':
        Emit("\\x0B", start);
        pos_ += 2;
        return;
      case 'b':
        Emit(inClass ? "\\x08" : "\\b", start);
        pos_ += 2;
        return;
      case 'B':
      case 'A':
      case 'z':
      case 'Z':
      case 'G':
        if (inClass) UnrecognizedEscape(start);
        Copy(2);
        return;
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'd':
      case 'D':
      case 'a':
      case 'e':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        Copy(2);
        return;
      case 'p':
      case 'P': {
        // Needs "{" right after "\p", a later "}", and at least one byte between them; "\p{}" is
        // rejected because then close == pos_ + 3.
        size_t close = pattern_.find('}', pos_ + 2);
        if (At(pos_ + 2) != '{' || close == std::string_view::npos || close == pos_ + 3) {
          Fail(std::min(pos_ + 3, pattern_.size()), Wordings::RegexIncompleteProperty);
        }
        Copy(close + 1 - pos_);
        return;
      }
      case 'x':
        RequireHex(2);
        Copy(4);
        return;
      case 'u':
        RequireHex(4);
        Copy(6);
        return;
      case 'c':
        // "\c" takes one ASCII letter, digit or one of "@[\]^_"; those three bytes reach ICU
        // unchanged.
        if (!IsAsciiAlnum(At(pos_ + 2)) &&
            std::string_view("@[\\]^_").find(static_cast<char>(At(pos_ + 2))) == std::string_view::npos) {
          Fail(std::min(pos_ + 2, pattern_.size()), Wordings::RegexMissingControl);
        }
        Copy(3);
        return;
      case 'k':
        if (inClass) UnrecognizedEscape(start);
        NamedBackReference();
        return;
      default:
        break;
    }
    // "\0" is always octal; inside a class "\1" to "\7" are octal too, since back references
    // cannot occur there, so "[\1]" becomes "[\x01]".
    if (c == '0' || (inClass && c >= '1' && c <= '7')) {
      Octal();
      return;
    }
    if (IsAsciiDigit(c)) {
      if (inClass) UnrecognizedEscape(start);
      BackReferenceOrOctal();
      return;
    }
    // Any other escaped letter or digit is an error; an escaped non-alphanumeric character keeps
    // its backslash, and CopyCharacter carries a whole UTF-8 sequence such as "\é".
    if (IsAsciiAlnum(c)) UnrecognizedEscape(start);
    // A backslash before any other character makes it literal, in both engines.
    Emit("\\", start);
    ++pos_;
    CopyCharacter();
  }

  // "\N": a back reference when group N exists; otherwise one digit is an error, a run starting
  // with 8 or 9 is literal, and any other run an octal escape.
  void BackReferenceOrOctal() {
    // Greedy over all following digits.
    const size_t start = pos_;
    size_t end = pos_ + 1;
    while (IsAsciiDigit(At(end))) ++end;
    std::string_view digits = pattern_.substr(pos_ + 1, end - pos_ - 1);
    // Group counts are unknown in the first walk, so the digits are skipped without any check.
    if (!emit_) {
      pos_ = end;  // the first walk only looks for groups
      return;
    }
    std::optional<int> number = ParseNumber(digits);
    // Group N exists when N < icuGroups.size(). In "(a)\10" only groups 0 and 1 exist, so the
    // two-digit run starting with "1" falls to Octal and gives "\x08".
    if (number && static_cast<size_t>(*number) < result_.icuGroups.size()) {
      pos_ = end;
      EmitBackReference(*number, start, end);
    } else if (digits.size() == 1) {
      // With one digit and no such group, "(a)\2" fails at offset 5, just after the digit.
      Fail(end, Format(Wordings::RegexUndefinedGroupNumber, digits));
    } else if (digits[0] == '8' || digits[0] == '9') {
      // The backslash is dropped and the digits are copied as literals: "\89" matches the text
      // "89".
      ++pos_;
      Copy(digits.size());
    } else {
      Octal();
    }
  }

  [[noreturn]] void UnrecognizedEscape(size_t start) const {
    // The offset points after the escaped byte, as in "a\q" at offset 3, and the message names
    // that single byte.
    Fail(start + 2, Format(Wordings::RegexUnrecognizedEscape, pattern_.substr(start + 1, 1)));
  }

  void RequireHex(size_t digits) const {
    for (size_t i = 0; i < digits; ++i) {
      // Fails at the first position that is not a hex digit; At returns 0 past the end, so a short
      // escape fails too, at most at the pattern's length.
      if (!IsHexDigit(At(pos_ + 2 + i))) Fail(std::min(pos_ + 2 + i, pattern_.size()), Wordings::RegexInsufficientHex);
    }
  }

  // Up to three octal digits (the first one at pos_ + 1), the value cut to eight bits.
  void Octal() {
    const size_t start = pos_;
    size_t i = pos_ + 1;
    unsigned value = 0;
    // Reads at most three digits from 0 to 7. For "\101" that is 1*64 + 0*8 + 1 = 65, emitted as
    // "\x41"; "\777" is 511, cut to 255, emitted as "\xFF".
    for (int n = 0; n < 3 && At(i) >= '0' && At(i) <= '7'; ++n, ++i) value = value * 8 + (At(i) - '0');
    value &= 0xFF;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[] = {'\\', 'x', kHex[value >> 4], kHex[value & 0xF]};
    Emit(std::string_view(text, 4), start);
    pos_ = i;
  }

  // Accepts "\k<name>" or "\k'name'". The syntax is checked in both walks, so malformed references
  // fail in the first walk, while names are resolved only in the second.
  void NamedBackReference() {
    const size_t start = pos_;
    const unsigned char open = At(pos_ + 2);
    if (open != '<' && open != '\'') Fail(std::min(pos_ + 2, pattern_.size()), Wordings::RegexMalformedNamedReference);
    const char close = open == '<' ? '>' : '\'';
    size_t end = pos_ + 3;
    while (IsNameByte(At(end))) ++end;
    if (end == pos_ + 3 || At(end) != static_cast<unsigned char>(close)) {
      Fail(std::min(end, pattern_.size()), Wordings::RegexMalformedNamedReference);
    }
    std::string_view name = pattern_.substr(pos_ + 3, end - pos_ - 3);
    pos_ = end + 1;
    if (!emit_) return;
    std::optional<int> number;
    // A name starting with a digit is read as a group number, as in "\k<2>", because groupNumbers
    // holds named groups only.
    if (IsAsciiDigit(static_cast<unsigned char>(name[0]))) {
      number = ParseNumber(name);
      if (number && static_cast<size_t>(*number) >= result_.icuGroups.size()) number.reset();
    } else if (auto found = result_.groupNumbers.find(std::string(name)); found != result_.groupNumbers.end()) {
      number = found->second;
    }
    // pos_ is already past the closing delimiter, so "\k<nope>" reports offset 8.
    if (!number) Fail(pos_, Format(Wordings::RegexUndefinedGroupName, name));
    EmitBackReference(*number, start, pos_);
  }

  // A name used more than once collects several ICU groups, and one ICU reference cannot stand for
  // all of them. In "(?<q>x)(y)\1", number 1 is the unnamed group, whose entry in icuGroups is
  // {2}, so the output is "(?:\2)".
  void EmitBackReference(int number, size_t start, size_t end) {
    const std::vector<int32_t>& icu = result_.icuGroups[static_cast<size_t>(number)];
    if (icu.size() != 1) Fail(end, Wordings::RegexUnsupportedRepeatedNameReference);
    // Grouped, so that a digit after the reference stays a literal digit.
    Emit("(?:\\" + std::to_string(icu[0]) + ")", start);
  }

  // first tracks whether the current byte is the class's first member, after an optional "^"; a
  // "]" there is a member, so "[]a]" becomes "[\]a]".
  void CharacterClass() {
    const size_t start = pos_;
    Emit("[", pos_);
    ++pos_;
    if (At(pos_) == '^') Copy(1);
    bool first = true;
    while (true) {
      // Running off the end fails at the pattern length, as in "[ab" at offset 3.
      if (pos_ >= pattern_.size()) Fail(pattern_.size(), Wordings::RegexUnterminatedSet);
      const unsigned char c = At(pos_);
      if (c == ']' && !first) {
        Copy(1);
        return;
      }
      if (c == '\\') {
        Escape(true);
      } else if (c == '[' && pos_ > start + 1 && At(pos_ - 1) == '-' && !first) {
        Fail(pos_, Wordings::RegexUnsupportedSubtraction);
      } else if (c < 0x80 && c != '-' && !IsAsciiAlnum(c) && c > 0x20) {
        // Punctuation is literal in a class of the original engine; ICU gives "[", "&&", "--",
        // "{" and others a meaning there, and reads any of them literally after a backslash.
        Emit("\\", pos_);
        // "-" is excluded so that ranges such as "a-z" keep working; spaces and control bytes are
        // copied as they are.
        Copy(1);
      } else {
        CopyCharacter();
      }
      first = false;
    }
  }

  // pos_ is at "(". A bare "(" is an unnamed capture; a "(?" construct not handled here is copied
  // only as "(?", and the main walk copies the rest.
  void OpenParenthesis() {
    const size_t start = pos_;
    if (At(pos_ + 1) != '?') {
      AddCapture({});
      Copy(1);
      return;
    }
    const unsigned char kind = At(pos_ + 2);
    if (kind == '#') {
      size_t close = pattern_.find(')', pos_ + 3);
      // The comment ends at the first ")", so it cannot contain one; nothing is emitted for it.
      if (close == std::string_view::npos) Fail(pattern_.size(), Wordings::RegexUnterminatedComment);
      pos_ = close + 1;
      return;
    }
    if (kind == '(') Fail(pos_ + 3, Wordings::RegexUnsupportedConditional);
    // "(?<" is a named group unless "=" or "!" follows, which makes it a lookbehind; "(?'" always
    // opens a named group. Either way ICU receives a plain "(".
    if ((kind == '<' && At(pos_ + 3) != '=' && At(pos_ + 3) != '!') || kind == '\'') {
      const char close = kind == '<' ? '>' : '\'';
      size_t end = pos_ + 3;
      while (IsNameByte(At(end))) ++end;
      // A "-" in the name marks a balancing group; "(?<a-b>x)" fails at offset 5, one past the
      // "-".
      if (At(end) == '-') Fail(end + 1, Wordings::RegexUnsupportedBalancing);
      if (end == pos_ + 3 || At(end) != static_cast<unsigned char>(close)) Fail(end, Wordings::RegexInvalidGroupName);
      std::string_view name = pattern_.substr(pos_ + 3, end - pos_ - 3);
      if (IsAsciiDigit(static_cast<unsigned char>(name[0]))) Fail(end, Wordings::RegexUnsupportedNumberedName);
      AddCapture(name);
      Emit("(", start);
      pos_ = end + 1;
      return;
    }
    // Inline options "(?imsx-imsx)" and "(?imsx-imsx:...)": free-spacing mode would let ICU skip
    // text (comments after "#") that the group count above has read, so it is refused.
    size_t end = pos_ + 2;
    while (std::string_view("imsxn-").find(static_cast<char>(At(end))) != std::string_view::npos && At(end) != 0) ++end;
    // This applies only when the run of option letters closes an option group with ")" or ":" and
    // contains "x", as in "(?ix)", which fails at offset 4.
    if ((At(end) == ')' || At(end) == ':') &&
        pattern_.substr(pos_ + 2, end - pos_ - 2).find('x') != std::string_view::npos) {
      Fail(end, Wordings::RegexUnsupportedFreeSpacing);
    }
    Copy(2);  // "(?:", "(?=", "(?!", "(?<=", "(?<!", "(?>", inline options: ICU reads them alike
  }

  void AddCapture(std::string_view name) {
    // Only the first walk records captures, so the second walk does not add them a second time.
    if (!emit_) captures_.push_back(Capture{std::string(name)});
  }

  // "{n}", "{n,}" and "{n,m}" are quantifiers; any other "{" is literal.
  void Brace() {
    // Digits must come first: "{2}", "{2,}" and "{2,5}" are copied as they are, while "{,5}",
    // "{x}" and the "{" in "a{" become "\{".
    size_t i = pos_ + 1;
    const size_t digitsStart = i;
    while (IsAsciiDigit(At(i))) ++i;
    bool quantifier = i > digitsStart;
    if (quantifier && At(i) == ',') {
      ++i;
      while (IsAsciiDigit(At(i))) ++i;
    }
    quantifier = quantifier && At(i) == '}';
    if (quantifier) {
      Copy(i + 1 - pos_);
    } else {
      Emit("\\{", pos_);
      ++pos_;
    }
  }

  // Numbers the groups as the original engine does: the whole match, unnamed groups from left to
  // right, then each distinct name in order of first appearance.
  void Number() {
    // Group 0, the whole match, is ICU group 0. In kAdjacentEncodedWords the ICU groups are
    // first=1, Charset=2, Encoding=3, Content=4, second=5, Charset=6, Encoding=7, Content=8, so
    // Charset becomes number 2 with ICU groups {2, 6}.
    result_.groupNames.push_back("0");
    result_.icuGroups.push_back({0});
    int32_t icu = 0;
    for (const Capture& capture : captures_) {
      ++icu;
      if (capture.name.empty()) {
        // The name is the number the group receives: the current table size, written in decimal.
        result_.groupNames.push_back(std::to_string(result_.groupNames.size()));
        result_.icuGroups.push_back({icu});
      }
    }
    icu = 0;
    for (const Capture& capture : captures_) {
      ++icu;
      if (capture.name.empty()) continue;
      // emplace keeps an existing entry, so a repeated name keeps its first number and only gains
      // another ICU group.
      auto [found, added] = result_.groupNumbers.emplace(capture.name, static_cast<int>(result_.groupNames.size()));
      if (added) {
        result_.groupNames.push_back(capture.name);
        result_.icuGroups.emplace_back();
      }
      result_.icuGroups[static_cast<size_t>(found->second)].push_back(icu);
    }
  }

  std::string_view pattern_;
  size_t pos_ = 0;
  // false during the first walk; Run sets it before the second walk.
  bool emit_ = false;
  std::vector<Capture> captures_;
  Translation result_;
};

}  // namespace

size_t NextCharacter(std::string_view text, size_t offset) {
  size_t i = offset;
  // U8_FWD_1 steps over one code point and stops at text.size().
  U8_FWD_1(reinterpret_cast<const uint8_t*>(text.data()), i, text.size());
  return i;
}

void ThrowInvalidPattern(std::string_view pattern, size_t byteOffset, std::string_view reason) {
  // The offset is converted from bytes to UTF-16 units, and "pattern" is given as the parameter
  // name.
  throw ArgumentException(
      Format(Wordings::RegexInvalidPattern, pattern, std::to_string(Utf16Offset(pattern, byteOffset)), reason),
      "pattern");
}

Translation Translate(std::string_view pattern) { return Translator(pattern).Run(); }

std::vector<ReplacementPiece> ParseReplacement(std::string_view replacement, const Translation& groups) {
  std::vector<ReplacementPiece> pieces;
  auto literal = [&pieces](std::string_view text) {
    // Appends to the last piece when it is already literal, so "$" and the text that follows it
    // merge into one piece.
    if (pieces.empty() || pieces.back().kind != ReplacementPiece::Kind::Literal) pieces.emplace_back();
    pieces.back().text.append(text);
  };
  auto add = [&pieces](ReplacementPiece::Kind kind, int group = 0) {
    ReplacementPiece piece;
    piece.kind = kind;
    piece.group = group;
    pieces.push_back(std::move(piece));
  };
  const auto at = [&replacement](size_t i) -> unsigned char {
    return i < replacement.size() ? static_cast<unsigned char>(replacement[i]) : 0;
  };
  size_t i = 0;
  while (i < replacement.size()) {
    size_t dollar = replacement.find('$', i);
    if (dollar == std::string_view::npos) {
      literal(replacement.substr(i));
      break;
    }
    literal(replacement.substr(i, dollar - i));
    // Any case that matches nothing below ends at the literal("$") at the bottom, and the text
    // after the "$" is scanned again.
    i = dollar + 1;  // where scanning resumes when the "$" turns out to be literal
    const bool angled = at(i) == '{';
    size_t p = angled ? i + 1 : i;
    if (IsAsciiDigit(at(p))) {
      size_t end = p;
      while (IsAsciiDigit(at(end))) ++end;
      std::optional<int> number = ParseNumber(replacement.substr(p, end - p));
      // Digits are read greedily with no fallback. With groups 0 to 2, "$10" stays literal as
      // "$10" and does not become "$1" followed by "0"; "${1}0" gives group 1 and then "0". The
      // braced form needs a closing "}".
      if ((!angled || at(end) == '}') && number && static_cast<size_t>(*number) < groups.icuGroups.size()) {
        add(ReplacementPiece::Kind::Group, *number);
        i = angled ? end + 1 : end;
        continue;
      }
    } else if (angled && IsNameByte(at(p))) {
      size_t end = p;
      while (IsNameByte(at(end))) ++end;
      // Only existing names count: "${host}" resolves, while "${nope}" stays literal text.
      if (at(end) == '}') {
        if (auto found = groups.groupNumbers.find(std::string(replacement.substr(p, end - p)));
            found != groups.groupNumbers.end()) {
          add(ReplacementPiece::Kind::Group, found->second);
          i = end + 1;
          continue;
        }
      }
    } else if (!angled) {
      switch (at(i)) {
        case '$':
          literal("$");
          ++i;
          continue;
        case '&':
          add(ReplacementPiece::Kind::Group, 0);
          ++i;
          continue;
        case '`':
          add(ReplacementPiece::Kind::LeftPortion);
          ++i;
          continue;
        case '\'':
          add(ReplacementPiece::Kind::RightPortion);
          ++i;
          continue;
        case '+':
          add(ReplacementPiece::Kind::LastGroup);
          ++i;
          continue;
        case '_':
          add(ReplacementPiece::Kind::WholeInput);
          ++i;
          continue;
        default:
          break;
      }
    }
    literal("$");
  }
  return pieces;
}

}  // namespace Platform::RegexSyntax
