#include "logging/targets/archive/ArchiveNamePattern.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "logging/targets/archive/ArchivePathParts.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

constexpr std::size_t kUnbounded = SIZE_MAX;
constexpr std::string_view kSequenceSuffixDefault = "_{0:00}";

std::vector<char32_t> CodePointsOf(std::string_view text) {
  std::vector<char32_t> points;
  for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) points.push_back(point.value);
  return points;
}

// The suffix as names are given it: formatted with the number and the date, or an empty text in
// place of the date.
std::string Render(std::string_view format, int number, const std::optional<Platform::DateTime>& date) {
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  if (date) return Platform::Format(invariant, format, number, *date);
  return Platform::Format(invariant, format, number, std::string());
}

struct Piece {
  bool hole = false;
  std::string text;  // the literal text, or the hole with its braces
};

// A format that formats, cut into literal text ("{{" and "}}" as single braces) and holes.
std::vector<Piece> Split(std::string_view format) {
  std::vector<Piece> pieces;
  const auto literal = [&pieces]() -> std::string& {
    if (pieces.empty() || pieces.back().hole) pieces.push_back({false, {}});
    return pieces.back().text;
  };
  for (std::size_t at = 0; at < format.size();) {
    const char c = format[at];
    if ((c == '{' || c == '}') && at + 1 < format.size() && format[at + 1] == c) {
      literal() += c;
      at += 2;
    } else if (c == '{') {
      const std::size_t close = format.find('}', at);
      pieces.push_back({true, std::string(format.substr(at, close - at + 1))});
      at = close + 1;
    } else {
      literal() += c;
      ++at;
    }
  }
  return pieces;
}

}  // namespace

void AddLetterRuns(std::string_view text, std::vector<std::string>& runs) {
  std::size_t start = 0;
  std::size_t end = 0;  // of the run being read; start == end: none
  const auto close = [&] {
    if (end > start) runs.emplace_back(text.substr(start, end - start));
  };
  for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
    if (!Platform::IsLetter(point.value)) continue;
    if (point.offset != end) {
      close();
      start = point.offset;
    }
    end = point.offset + point.length;
  }
  close();
}

std::vector<std::string> DateLetterRuns(const std::function<std::string(const Platform::DateTime&)>& render,
                                        std::vector<std::string> runs) {
  try {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 7; ++day) {
        for (const int hour : {1, 13}) AddLetterRuns(render(Platform::DateTime(2024, month, day, hour, 0, 0)), runs);
      }
    }
  } catch (const Platform::Exception&) {
  }
  std::sort(runs.begin(), runs.end());
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  return runs;
}

std::array<Platform::DateTime, 3> DigitWidthStamps() {
  return {Platform::DateTime(2001, 1, 1, 1, 1, 1),
          Platform::DateTime(Platform::DateTime(2024, 5, 9, 14, 30, 45).Ticks() + 5000000),
          Platform::DateTime(Platform::DateTime(2024, 12, 28, 23, 59, 58).Ticks() + 9999999)};
}

std::vector<ArchiveNamePattern::Token> ArchiveNamePattern::Shape(std::string_view text) {
  std::vector<Token> tokens;
  for (const char32_t point : CodePointsOf(text)) {
    const Kind kind = Platform::IsDigit(point) ? Kind::Digits : Platform::IsLetter(point) ? Kind::Letters : Kind::Char;
    if (kind != Kind::Char && !tokens.empty() && tokens.back().kind == kind) {
      ++tokens.back().min;
      ++tokens.back().max;
    } else {
      tokens.push_back({kind, kind == Kind::Char ? point : 0, 1, 1});
    }
  }
  return tokens;
}

std::vector<ArchiveNamePattern::Token> ArchiveNamePattern::SuffixTokens(std::string_view format, bool dated) {
  // Narrow and wide numbers and dates, a month with a short name, and a time past noon.
  const auto [narrow, may, wide] = DigitWidthStamps();
  const struct {
    int number;
    Platform::DateTime date;
  } samples[] = {{0, narrow}, {7, may}, {42, wide}, {INT32_MAX, wide}};
  const auto render = [dated](std::string_view text, int number, Platform::DateTime date) {
    return Render(text, number, dated ? std::optional(date) : std::nullopt);
  };
  try {
    render(format, 0, narrow);
  } catch (const Platform::Exception&) {
    format = kSequenceSuffixDefault;  // as BuildFullFilePath names the archives then
  }

  std::vector<Token> tokens;
  for (const Piece& piece : Split(format)) {
    if (!piece.hole) {
      for (const char32_t point : CodePointsOf(piece.text)) tokens.push_back({Kind::Char, point, 1, 1});
      continue;
    }
    std::size_t indexEnd = 1;
    while (indexEnd < piece.text.size() && piece.text[indexEnd] >= '0' && piece.text[indexEnd] <= '9') ++indexEnd;
    const bool number = piece.text.substr(1, indexEnd - 1) == "0";
    // The shape all samples share: the same characters, and runs of digits or letters where the
    // samples have them, as long as the shortest and the longest of them.
    std::optional<std::vector<Token>> shape;
    try {
      for (const auto& sample : samples) {
        const std::vector<Token> next = Shape(render(piece.text, sample.number, sample.date));
        if (!shape) {
          shape = next;
          continue;
        }
        bool alike = next.size() == shape->size();
        for (std::size_t i = 0; alike && i < next.size(); ++i) {
          Token& token = (*shape)[i];
          alike = next[i].kind == token.kind && next[i].ch == token.ch;
          token.min = std::min(token.min, next[i].min);
          token.max = std::max(token.max, next[i].max);
        }
        if (!alike) {
          shape.reset();
          break;
        }
      }
    } catch (const Platform::Exception&) {
      shape.reset();
    }
    if (!shape) {
      tokens.push_back({Kind::Any, 0, 0, kUnbounded});
      continue;
    }
    std::optional<std::size_t> names;  // what a date hole can write as letters, in words_
    for (Token token : *shape) {
      // A number grows without end; a date's letters are one of the names (of months, days, ...)
      // it can write there.
      if (token.kind == Kind::Digits && number) token.max = kUnbounded;
      if (token.kind == Kind::Letters && dated && !number) {
        if (!names) {
          names = words_.size();
          std::vector<std::u32string>& runs = words_.emplace_back();
          const std::string hole = piece.text;
          for (const std::string& run : DateLetterRuns(
                   [&hole](const Platform::DateTime& stamp) { return Render(hole, 0, stamp); }, {})) {
            const std::vector<char32_t> points = CodePointsOf(run);
            runs.emplace_back(points.begin(), points.end());
          }
        }
        token = {Kind::Words, 0, 1, 1, *names};
      } else if (token.kind == Kind::Letters) {
        token = {Kind::Letters, 0, 1, kUnbounded};
      }
      tokens.push_back(token);
    }
  }
  return tokens;
}

ArchiveNamePattern ArchiveNamePattern::Of(std::string_view fileName, const std::vector<NameByte>& kinds,
                                          const std::vector<DateText>& dates, std::string_view suffixFormat,
                                          bool dated) {
  const ArchivePathParts parts = ArchivePathParts::Of(fileName);
  ArchiveNamePattern pattern;
  for (const DateText& date : dates) {
    std::vector<std::u32string>& runs = pattern.words_.emplace_back();
    for (const std::string& run : date.runs) {
      const std::vector<char32_t> points = CodePointsOf(run);
      if (!points.empty()) runs.emplace_back(points.begin(), points.end());
    }
  }
  // The renderer that wrote a byte, if any.
  const auto dateAt = [&](std::size_t offset) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < dates.size(); ++i) {
      if (dates[i].from <= offset && offset < dates[i].to) return i;
    }
    return std::nullopt;
  };
  std::vector<std::size_t> digitRuns(dates.size(), 0);  // each renderer's runs of digits read so far
  std::size_t digitsEnd = SIZE_MAX;                     // where the last run of varying digits ends
  std::optional<std::size_t> digitsDate;                // and whose it is
  // The tokens of `text`, which starts at byte `offset` of the file name.
  const auto tokensOf = [&](std::string_view text, std::size_t offset) {
    std::vector<Token> tokens;
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
      const std::size_t at = offset + point.offset;
      const std::optional<std::size_t> date = dateAt(at);
      if (NameCharVaries(point.value, NameByteAt(kinds, at))) {
        // A run of a date's digits stands for as many digits as its renderer writes there, one of
        // a renderer of the run (or not known) for any run of digits.
        if (Platform::IsDigit(point.value)) {
          if (at != digitsEnd || date != digitsDate) {
            const std::size_t run = date ? digitRuns[*date]++ : 0;
            if (date && run < dates[*date].digits.size()) {
              const auto [fewest, most] = dates[*date].digits[run];
              tokens.push_back({Kind::Digits, 0, fewest, most});
            } else if (tokens.empty() || tokens.back().kind != Kind::Digits || tokens.back().max != kUnbounded) {
              tokens.push_back({Kind::Digits, 0, 1, kUnbounded});
            }
          }
          digitsEnd = at + point.length;
          digitsDate = date;
          continue;
        }
        // A date's letter: one run of letters stands for one of the runs its renderer can write.
        if (date && !pattern.words_[*date].empty()) {
          if (tokens.empty() || tokens.back().kind != Kind::Words || tokens.back().words != *date) {
            tokens.push_back({Kind::Words, 0, 1, 1, *date});
          }
          continue;
        }
      }
      tokens.push_back({Kind::Char, point.value, 1, 1});
    }
    return tokens;
  };
  pattern.base_ = tokensOf(parts.baseName, 0);
  pattern.suffix_ = pattern.SuffixTokens(suffixFormat, dated);
  pattern.extension_ = tokensOf(parts.extension, parts.fileName.size() - parts.extension.size());
  return pattern;
}

bool ArchiveNamePattern::MatchTokens(const std::vector<Token>& tokens, const std::vector<char32_t>& name) const {
  // failed[t * (n + 1) + i]: tokens from t on cannot match the name from i on. Each pair is tried
  // once, so a name costs at most tokens x length x (length, or the letters of a token's words)
  // steps.
  const std::size_t n = name.size();
  std::vector<bool> failed((tokens.size() + 1) * (n + 1), false);
  const auto fits = [](const Token& token, char32_t point) {
    switch (token.kind) {
      case Kind::Char: return point == token.ch;
      case Kind::Digits: return Platform::IsDigit(point);
      case Kind::Letters: return Platform::IsLetter(point);
      case Kind::Any: return point != U'/';
      case Kind::Words: break;
    }
    return false;
  };
  const auto match = [&](const auto& self, std::size_t t, std::size_t i) -> bool {
    if (t == tokens.size()) return i == n;
    if (failed[t * (n + 1) + i]) return false;
    const Token& token = tokens[t];
    if (token.kind == Kind::Words) {
      const auto at = name.begin() + static_cast<std::ptrdiff_t>(i);
      for (const std::u32string& word : words_[token.words]) {
        if (word.size() <= n - i && std::equal(word.begin(), word.end(), at) && self(self, t + 1, i + word.size())) {
          return true;
        }
      }
      failed[t * (n + 1) + i] = true;
      return false;
    }
    std::size_t count = 0;
    while (count < token.max && i + count < n && fits(token, name[i + count])) ++count;
    // The longest run first, down to the shortest allowed.
    for (std::size_t take = count + 1; take-- > token.min;) {
      if (self(self, t + 1, i + take)) return true;
    }
    failed[t * (n + 1) + i] = true;
    return false;
  };
  return match(match, 0, 0);
}

bool ArchiveNamePattern::Matches(std::string_view name) const {
  const std::vector<char32_t> points = CodePointsOf(name);
  std::vector<Token> tokens = base_;
  tokens.insert(tokens.end(), extension_.begin(), extension_.end());
  if (MatchTokens(tokens, points)) return true;
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(base_.size()), suffix_.begin(), suffix_.end());
  return MatchTokens(tokens, points);
}

}  // namespace Inkwell::Targets
