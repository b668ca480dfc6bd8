// Conversion of internationalised domain names between Unicode and their ASCII ("xn--") form, by
// the UTS #46 mapping of ICU: non-transitional processing (so "ß" and "ς" stay themselves), with the
// bidi and CONTEXTJ checks and without the STD3 rules (host names with "_" pass).
//
// Example:
//   Platform::IdnMapping idn;
//   idn.GetAscii("bücher.example");           // "xn--bcher-kva.example"
//   idn.GetUnicode("xn--bcher-kva.example");  // "bücher.example"
#pragma once

#include <string>
#include <string_view>

namespace Platform {

class IdnMapping {
 public:
  // Both take and give UTF-8; a name the mapping rejects (an empty or over-long label, a disallowed
  // character, a bad "xn--" label, a failed bidi or joiner check) raises ArgumentException
  // ("Decoded string is not a valid IDN name.", parameter "unicode" or "ascii"). Safe from any thread.
  std::string GetAscii(std::string_view unicode) const;
  std::string GetUnicode(std::string_view ascii) const;
};

}  // namespace Platform
