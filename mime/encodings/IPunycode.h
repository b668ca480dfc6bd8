// File: mime/encodings/IPunycode.h
//
// Conversion of domain names between their Unicode and IDNA ASCII forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Missive::Encodings {

class IPunycode {
 public:
  virtual ~IPunycode() = default;

  virtual std::string Encode(std::string_view domain) const = 0;
  // The part of domain from startIndex on (a UTF-16 index).
  virtual std::string Encode(std::string_view domain, size_t startIndex) const = 0;
  virtual std::string Decode(std::string_view domain) const = 0;
};

}  // namespace Missive::Encodings
