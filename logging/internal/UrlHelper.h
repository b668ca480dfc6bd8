// UrlHelper: percent-encoding of text for URLs, in the RFC 3986 and RFC 2396 styles and a legacy
// "%uXXXX" style.
//
// Example:
//   std::string out;
//   UrlHelper::EscapeDataEncode("a b&é", out, EscapeEncodingOptions::UriString);  // "a%20b%26%c3%a9"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Inkwell::Internal {

// Flags of the URL encoder.
enum class EscapeEncodingOptions : int32_t {
  None = 0,
  // The extra pass-through set is the unreserved one (else the reserved one).
  AllowUnreserved = 0x01,
  // The RFC 2396 sets (else RFC 3986).
  Rfc2396Sets = 0x02,
  // Hexadecimal digits in lower case.
  LowerHex = 0x04,
  // A space becomes "+".
  SpaceAsPlus = 0x08,
  // With the three lowest flags (0x17): legacy escaping without UTF-8.
  PercentU = 0x10,
  // 0x07: RFC 2396 unreserved set, lower-case digits.
  UriString = 0x07,
  // 0x17: the legacy style.
  LegacyUriString = 0x17,
};

constexpr EscapeEncodingOptions operator|(EscapeEncodingOptions a, EscapeEncodingOptions b) noexcept {
  return static_cast<EscapeEncodingOptions>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr EscapeEncodingOptions operator&(EscapeEncodingOptions a, EscapeEncodingOptions b) noexcept {
  return static_cast<EscapeEncodingOptions>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

class UrlHelper {
 public:
  UrlHelper() = delete;

  // EscapeDataEncode: appends text to target with every character outside ASCII letters, digits
  // and the pass-through set of the flags percent-encoded:
  //   AllowUnreserved and Rfc2396Sets: "-_.!~*'()"   AllowUnreserved only: "-._~"
  //   Rfc2396Sets only: ";/?:@&=+$,"                 neither: ":/?#[]@!$&'()*+,;="
  // A character is written as its UTF-8 bytes, each as "%" and two hexadecimal digits (an
  // ill-formed byte sequence as U+FFFD's bytes). With SpaceAsPlus a space is "+". In the legacy
  // style (0x17) a character below U+0100 is "%" and two digits, any other "%u" and four digits,
  // a character outside the basic plane as its two UTF-16 halves ("%ud83d%ude00").
  static void EscapeDataEncode(std::string_view text, std::string& target, EscapeEncodingOptions options);

  // GetUriStringEncodingFlags: legacy gives 0x17; else rfc3986 gives 0x01, else 0x07; plus 0x08
  // when spaceAsPlus.
  static EscapeEncodingOptions GetUriStringEncodingFlags(bool legacyEncoding, bool spaceAsPlus, bool rfc3986) noexcept;
};

}  // namespace Inkwell::Internal
