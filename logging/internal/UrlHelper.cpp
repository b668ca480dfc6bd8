/*
 * Percent-encodes text into a caller's buffer. The flag word decides which characters stay as they
 * are and how the rest are written. EscapeDataEncode walks the text by code point: ASCII letters,
 * digits and the set PassThrough picks are copied, and a space may become '+'. Any other code
 * point is written as '%'-escaped UTF-8 bytes or, in the legacy style, as "%XX" or "%uXXXX" units.
 * GetUriStringEncodingFlags builds that flag word from three booleans.
 */
#include "logging/internal/UrlHelper.h"

#include "platform/Text.h"

namespace Inkwell::Internal {

namespace {

constexpr std::string_view kRfc2396Unreserved = "-_.!~*'()";
constexpr std::string_view kRfc3986Unreserved = "-._~";
constexpr std::string_view kRfc2396Reserved = ";/?:@&=+$,";
constexpr std::string_view kRfc3986Reserved = ":/?#[]@!$&'()*+,;=";

// True only when every bit of flag is set, so asking for LegacyUriString (0x17) needs all four of
// its bits, and 0x07 alone does not count as legacy.
bool Has(EscapeEncodingOptions options, EscapeEncodingOptions flag) noexcept {
  return (options & flag) == flag;
}

// Both bits pick the RFC 2396 unreserved set, so UriString (0x07) passes "-_.!~*'()"; None (0x00)
// falls to the RFC 3986 reserved set.
std::string_view PassThrough(EscapeEncodingOptions options) noexcept {
  const bool unreserved = Has(options, EscapeEncodingOptions::AllowUnreserved);
  const bool rfc2396 = Has(options, EscapeEncodingOptions::Rfc2396Sets);
  if (unreserved) return rfc2396 ? kRfc2396Unreserved : kRfc3986Unreserved;
  return rfc2396 ? kRfc2396Reserved : kRfc3986Reserved;
}

// Writes the low digits nibbles, most significant first: 0xE9 with two digits gives 'E' then '9';
// higher bits are dropped.
void AppendHex(std::string& target, uint32_t value, int digits, const char* hex) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) target.push_back(hex[(value >> shift) & 0xF]);
}

}  // namespace

void UrlHelper::EscapeDataEncode(std::string_view text, std::string& target, EscapeEncodingOptions options) {
  if (text.empty()) return;
  const char* hex = Has(options, EscapeEncodingOptions::LowerHex) ? "0123456789abcdef" : "0123456789ABCDEF";
  const bool legacy = Has(options, EscapeEncodingOptions::LegacyUriString);
  const bool spaceAsPlus = Has(options, EscapeEncodingOptions::SpaceAsPlus);
  const std::string_view passThrough = PassThrough(options);
  for (const Platform::Utf8CodePoint& point : Platform::CodePoints(text)) {
    const char32_t c = point.value;  // U+FFFD for an ill-formed sequence
    if (c < 0x80) {
      const char ascii = static_cast<char>(c);
      if ((ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9') ||
          passThrough.find(ascii) != std::string_view::npos) {
        target.push_back(ascii);
        continue;
      }
      if (spaceAsPlus && ascii == ' ') {
        target.push_back('+');
        continue;
      }
    }
    if (legacy) {
      if (c < 0x100) {
        target.push_back('%');
        AppendHex(target, c, 2, hex);
      } else if (c < 0x10000) {
        target.append("%u");
        AppendHex(target, c, 4, hex);
      } else {
        // Splits into UTF-16 halves: U+1F600 has offset 0xF600, giving 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00.
        const char32_t offset = c - 0x10000;
        target.append("%u");
        AppendHex(target, 0xD800 + (offset >> 10), 4, hex);
        target.append("%u");
        AppendHex(target, 0xDC00 + (offset & 0x3FF), 4, hex);
      }
      continue;
    }
    std::string bytes;
    Platform::AppendUtf8(bytes, c);
    for (char byte : bytes) {
      target.push_back('%');
      AppendHex(target, static_cast<unsigned char>(byte), 2, hex);
    }
  }
}

EscapeEncodingOptions UrlHelper::GetUriStringEncodingFlags(bool legacyEncoding, bool spaceAsPlus,
                                                           bool rfc3986) noexcept {
  EscapeEncodingOptions options = legacyEncoding ? EscapeEncodingOptions::LegacyUriString
                                  : rfc3986      ? EscapeEncodingOptions::AllowUnreserved
                                                 : EscapeEncodingOptions::UriString;
  if (spaceAsPlus) options = options | EscapeEncodingOptions::SpaceAsPlus;
  return options;
}

}  // namespace Inkwell::Internal
