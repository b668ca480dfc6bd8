/*
 * Helpers that the backends share: raising the error for a replacement the code page cannot
 * encode, and measuring an unfinished UTF-8 sequence at the end of text.
 */
#include "platform/Format.h"
#include "platform/encoding/EncodingBackend.h"

#include <cstdio>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform::EncodingInternal {

void ThrowRecursiveFallback(char32_t character) {
  char units[32];
  if (character >= 0x10000) {
    char32_t v = character - 0x10000;
    std::snprintf(units, sizeof units, "\\u%04X\\u%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(units, sizeof units, "\\u%04X", static_cast<unsigned>(character));
  }
  throw ArgumentException(Format(Wordings::EncodingRecursiveFallback, units));
}

size_t IncompleteUtf8Tail(std::string_view text) {
  auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  auto* end = begin + text.size();
  // A sequence is at most four bytes: look at the last three lead candidates.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const uint8_t* p = end - back;
    if ((*p & 0xC0) == 0x80) continue;  // continuation byte: look further back
    Utf8Step step = NextUtf8(p, end);
    // The first non-continuation byte from the end decides: text ending E2 82 skips 0x82, decodes
    // from E2, finds it incomplete and returns 2. Three trailing continuation bytes give 0.
    return step.incomplete ? back : 0;
  }
  return 0;
}

}  // namespace Platform::EncodingInternal
