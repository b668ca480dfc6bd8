// File: storage/FileFormatException.h
//
// The format error of the compound-file library: a header, table, chain or directory entry that
// breaks the format's rules. Derives from FormatException, so callers that handle format errors of
// any library catch it too.
#pragma once

#include <exception>
#include <string>

#include "platform/Exception.h"

namespace Cfb {

class FileFormatException : public Platform::FormatException {
 public:
  explicit FileFormatException(std::string message, std::exception_ptr inner = nullptr)
      : Platform::FormatException(std::move(message), std::move(inner)) {}
  std::string TypeName() const override { return "Cfb.FileFormatException"; }
};

}  // namespace Cfb
