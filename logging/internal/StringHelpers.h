// StringHelpers: token splitting, search-and-replace with a whole-word option, and small text
// tests for the configuration and layout parsers.
//
// Example:
//   StringHelpers::SplitAndTrimTokens(" a , ,b", ',');                                    // {"a", "b"}
//   StringHelpers::Replace("cat concat cat", "cat", "dog", StringComparison::Ordinal, true);  // "dog concat dog"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "logging/internal/TextResult.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

// How Replace finds the old value: under the current or the invariant culture's collation (a match
// may differ in length from the value), or code unit by code unit, with or without case.
enum class StringComparison {
  CurrentCulture = 0,
  CurrentCultureIgnoreCase = 1,
  InvariantCulture = 2,
  InvariantCultureIgnoreCase = 3,
  Ordinal = 4,
  OrdinalIgnoreCase = 5,
};

class StringHelpers {
 public:
  StringHelpers() = delete;

  // SplitAndTrimTokens: blank text gives no tokens; text without the delimiter gives itself
  // trimmed; otherwise the non-empty pieces between delimiters, trimmed, blank ones left out.
  static std::vector<std::string> SplitAndTrimTokens(std::string_view text, char delimiter);

  // Replace: every match of oldValue in text (searched with comparison; with wholeWords only
  // matches that IsWholeWord accepts) replaced by newValue. Returns the text itself when nothing
  // was replaced. An empty oldValue is ArgumentNullException ("oldValue"); an empty text gives "".
  static TextResult Replace(std::string_view text, std::string_view oldValue, std::string_view newValue,
                            StringComparison comparison, bool wholeWords);

  // IsWholeWord: whether the match of token at byte index is a whole word: neither the character
  // right after it nor the one right before it is a letter or a decimal digit.
  static bool IsWholeWord(std::string_view text, std::string_view token, std::size_t index) noexcept;
  // The same for a match of matchLength bytes (a culture's match may differ from the token).
  static bool IsWholeWordMatch(std::string_view text, std::size_t index, std::size_t matchLength) noexcept;

  // IsNullOrEmptyString: true for null and for the empty text; false for any other value.
  static bool IsNullOrEmptyString(const Platform::Value& value) noexcept;
};

}  // namespace Inkwell::Internal
