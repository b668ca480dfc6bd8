/*
 * Shortens a text to its first and last n / 2 UTF-16 units joined by "...", and leaves it whole
 * when it fits. The optional overload forwards present values.
 */
#include "app/StringExt.h"

#include "platform/Text.h"

namespace Quillon {

std::string StringExt::HeadAndTail(const std::string& text, std::size_t n) {
  if (Platform::Utf16Length(text) <= n) return text;
  const std::size_t half = n / 2;
  return Platform::Utf16Prefix(text, half) + "..." + Platform::Utf16Suffix(text, half);
}

std::optional<std::string> StringExt::HeadAndTail(const std::optional<std::string>& text, std::size_t n) {
  if (!text) return std::nullopt;
  return HeadAndTail(*text, n);
}

}  // namespace Quillon
