// File: mime/ParseException.h
//
// The syntax error of the strict header, address and parameter parsers: a FormatException with
// where the offending token starts and where the error was found (offsets into the parsed bytes).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/Exception.h"

namespace Missive {

class ParseException : public Platform::FormatException {
 public:
  ParseException(std::string message, int32_t tokenIndex, int32_t errorIndex, std::exception_ptr inner = nullptr)
      : FormatException(std::move(message), std::move(inner)), tokenIndex_(tokenIndex), errorIndex_(errorIndex) {}

  int32_t TokenPosition() const noexcept { return tokenIndex_; }
  int32_t ErrorPosition() const noexcept { return errorIndex_; }
  std::string TypeName() const override { return "Missive.ParseException"; }

 private:
  int32_t tokenIndex_;
  int32_t errorIndex_;
};

}  // namespace Missive
