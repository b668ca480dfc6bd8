// File: mime/encodings/Punycode.h
//
// IDN conversion of domain names over the platform's UTS #46 mapping (non-transitional, with the
// bidi and CONTEXTJ checks, without the STD3 rules, so host names with "_" pass). Whenever the
// mapping rejects a name, the name comes back unchanged: no error reaches the caller.
//
// Example:
//   Punycode().Encode("bücher.example");  // "xn--bcher-kva.example"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mime/encodings/IPunycode.h"
#include "platform/IdnMapping.h"

namespace Missive::Encodings {

class Punycode final : public IPunycode {
 public:
  // One instance for the whole process; conversion keeps no state, so any thread may use it.
  static const Punycode& Shared();

  // The ASCII form (ToASCII).
  std::string Encode(std::string_view domain) const override;
  // The ASCII form of the part of domain from startIndex (a UTF-16 index) on; an index past the
  // end raises ArgumentOutOfRangeException ("startIndex").
  std::string Encode(std::string_view domain, size_t startIndex) const override;
  // The Unicode form (ToUnicode).
  std::string Decode(std::string_view domain) const override;

 private:
  Platform::IdnMapping idn_;
};

}  // namespace Missive::Encodings
