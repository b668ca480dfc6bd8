/*
 * Implements the IDN conversions by passing each name to the platform mapping and returning the
 * input text unchanged whenever the mapping raises ArgumentException. The indexed Encode turns a
 * UTF-16 index into a byte offset and reuses the plain Encode.
 */
#include "mime/encodings/Punycode.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive::Encodings {

const Punycode& Punycode::Shared() {
  // Allocated once and never deleted, so the reference stays valid even during static destruction.
  static const auto* punycode = new Punycode();
  return *punycode;
}

std::string Punycode::Encode(std::string_view domain) const {
  try {
    return idn_.GetAscii(domain);
  } catch (const Platform::ArgumentException&) {
    return std::string(domain);
  }
}

std::string Punycode::Encode(std::string_view domain, size_t startIndex) const {
  // An index equal to the UTF-16 length is allowed and encodes an empty tail.
  if (startIndex > Platform::Utf16Length(domain)) {
    throw Platform::ArgumentOutOfRangeException("startIndex");
  }
  return Encode(domain.substr(Platform::ByteOffsetFromUtf16Index(domain, startIndex)));
}

std::string Punycode::Decode(std::string_view domain) const {
  try {
    return idn_.GetUnicode(domain);
  } catch (const Platform::ArgumentException&) {
    return std::string(domain);
  }
}

}  // namespace Missive::Encodings
