/*
 * Looks up a set's tables by key with a linear scan and returns the first matching entry, or null
 * when none matches.
 */
#include "charset_detection/models/ModelData.h"

namespace CharsetDetection::Core::Models {

const LanguageMatrix* ModelSet::FindMatrix(std::string_view language) const noexcept {
  for (const LanguageMatrix& entry : matrices) {
    if (entry.language == language) {
      return &entry;
    }
  }
  return nullptr;
}

const CharToOrderMap* ModelSet::FindMap(std::string_view language, std::string_view charset) const noexcept {
  for (const CharToOrderMap& entry : maps) {
    // Both keys must match, and each is compared as an exact, case-sensitive string.
    if (entry.language == language && entry.charset == charset) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace CharsetDetection::Core::Models
