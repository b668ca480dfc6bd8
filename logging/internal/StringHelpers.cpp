/*
 * Implements the StringHelpers functions over UTF-8 text, with byte offsets throughout. Replace
 * calls Find repeatedly; Find chooses a byte search, a case-insensitive search or a culture's
 * IndexOf from the comparison and returns the match's offset and byte length. With whole words
 * each match goes to IsWholeWordMatch, which decodes the code points on either side. Ill-formed
 * bytes next to a match count as non-word characters.
 */
#include "logging/internal/StringHelpers.h"

#include <optional>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

namespace {

// A match: byte offset and byte length in the searched text.
struct Match {
  std::size_t offset;
  std::size_t length;
};

// The byte length of the text's first `count` characters from offset (as many as there are).
std::size_t LengthOfCharacters(std::string_view text, std::size_t offset, std::size_t count) {
  std::size_t end = offset;
  // Counts code points, not bytes: three characters of "ſa s" cover 4 bytes, since "ſ" takes two.
  for (; count > 0 && end < text.size(); --count) end += Platform::DecodeUtf8At(text, end).length;
  return end - offset;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Used only for OrdinalIgnoreCase, whose byte length has to be counted in the searched text.
  for (std::size_t i = 0; i < text.size(); ++count) i += Platform::DecodeUtf8At(text, i).length;
  return count;
}

std::optional<Match> Find(std::string_view text, std::string_view value, std::size_t start, StringComparison comparison,
                          std::size_t valueCharacters) {
  using Platform::CompareOptions;
  using Platform::CultureInfo;
  switch (comparison) {
    case StringComparison::Ordinal: {
      // A byte-for-byte search, so the match length is always the value's length.
      const std::size_t at = text.find(value, start);
      if (at == std::string_view::npos) return std::nullopt;
      return Match{at, value.size()};
    }
    case StringComparison::OrdinalIgnoreCase: {
      // Simple case mapping pairs characters one to one, but not always bytes ("ſ" and "s").
      const std::size_t at = Platform::IndexOfIgnoreCase(text, value, start);
      if (at == std::string_view::npos) return std::nullopt;
      // The match spans as many characters as the value, counted in the text's bytes: "SA" in "ſa"
      // covers 3 bytes though the value has 2.
      return Match{at, LengthOfCharacters(text, at, valueCharacters)};
    }
    default: {
      const bool current = comparison == StringComparison::CurrentCulture ||
                           comparison == StringComparison::CurrentCultureIgnoreCase;
      const bool ignoreCase = comparison == StringComparison::CurrentCultureIgnoreCase ||
                              comparison == StringComparison::InvariantCultureIgnoreCase;
      // Each of the four culture comparisons ends here, and the culture's IndexOf reports the
      // matched length; "cafe" plus a combining accent (6 bytes) matches the 5-byte "café".
      const CultureInfo& culture = current ? CultureInfo::CurrentCulture() : CultureInfo::InvariantCulture();
      auto match = culture.IndexOf(text, value, start, ignoreCase ? CompareOptions::IgnoreCase : CompareOptions::None);
      if (!match) return std::nullopt;
      return Match{match->offset, match->length};
    }
  }
}

// The code point that ends right before byte `end` (which starts a character), or none at 0.
std::optional<char32_t> CharacterBefore(std::string_view text, std::size_t end) {
  if (end == 0) return std::nullopt;
  std::size_t begin = end - 1;
  // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte of the previous
  // code point, as UTF-8 has no longer sequence.
  for (int back = 0; back < 3 && begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80; ++back) {
    --begin;
  }
  // Decoding within text up to end keeps a truncated sequence from reading the match's bytes.
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text.substr(0, end), begin);
  // The decoded point does not end at end, so the bytes before it are ill-formed and count as the
  // replacement character.
  if (begin + c.length != end) return Platform::ReplacementCharacter;
  return c.value;
}

// The replacement character is excluded, so ill-formed bytes never join a word.
bool IsWordCharacter(char32_t c) noexcept { return c != Platform::ReplacementCharacter && Platform::IsLetterOrDigit(c); }

}  // namespace

std::vector<std::string> StringHelpers::SplitAndTrimTokens(std::string_view text, char delimiter) {
  std::vector<std::string> tokens;
  if (Platform::IsNullOrWhiteSpace(text)) return tokens;
  if (text.find(delimiter) == std::string_view::npos) {
    tokens.emplace_back(Platform::Trim(text));
    return tokens;
  }
  std::size_t start = 0;
  // Using <= also handles the piece after a trailing delimiter; start then passes the size and the
  // loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = Platform::Trim(text.substr(start, end - start));
    if (!piece.empty()) tokens.emplace_back(piece);
    start = end + 1;
  }
  return tokens;
}

TextResult StringHelpers::Replace(std::string_view text, std::string_view oldValue, std::string_view newValue,
                                  StringComparison comparison, bool wholeWords) {
  if (text.empty()) return TextResult(text);
  if (oldValue.empty()) throw Platform::ArgumentNullException("oldValue");
  // Find ignores the count for other comparisons, so it is computed only where it is used.
  const std::size_t oldCharacters = comparison == StringComparison::OrdinalIgnoreCase ? CharacterCount(oldValue) : 0;
  std::optional<std::string> result;
  std::size_t copied = 0;
  std::size_t searchFrom = 0;
  while (searchFrom <= text.size()) {
    const std::optional<Match> match = Find(text, oldValue, searchFrom, comparison, oldCharacters);
    // A match of zero length would leave searchFrom unchanged and loop for ever.
    if (!match || match->length == 0) break;  // an empty match would never move on
    // The search moves past every match, even one rejected as not a whole word, so matches never
    // overlap: in "catcat" the second "cat" is found at 3, not rechecked from 1.
    searchFrom = match->offset + match->length;
    if (wholeWords && !IsWholeWordMatch(text, match->offset, match->length)) continue;
    // The result is allocated only at the first accepted match; with none the text itself comes
    // back uncopied.
    if (!result) result.emplace().reserve(text.size());
    // Copies the text since the last replacement, then the new value; copied then skips the
    // matched bytes.
    result->append(text.substr(copied, match->offset - copied)).append(newValue);
    copied = searchFrom;
  }
  if (!result) return TextResult(text);
  result->append(text.substr(copied));
  return TextResult(std::move(*result));
}

bool StringHelpers::IsWholeWord(std::string_view text, std::string_view token, std::size_t index) noexcept {
  return IsWholeWordMatch(text, index, token.size());
}

bool StringHelpers::IsWholeWordMatch(std::string_view text, std::size_t index, std::size_t matchLength) noexcept {
  const std::size_t end = index + matchLength;
  // With end at or past the size there is no following character to check.
  if (end < text.size() && IsWordCharacter(Platform::DecodeUtf8At(text, end).value)) return false;
  // Index 0 has no previous character; an index past the size is not looked at.
  if (index > 0 && index <= text.size()) {
    const std::optional<char32_t> before = CharacterBefore(text, index);
    if (before && IsWordCharacter(*before)) return false;
  }
  return true;
}

bool StringHelpers::IsNullOrEmptyString(const Platform::Value& value) noexcept {
  if (value.IsNull()) return true;
  const std::string* text = value.TryGet<std::string>();
  // Any value that is neither null nor a string gives false, as does a non-empty string.
  return text != nullptr && text->empty();
}

}  // namespace Inkwell::Internal
