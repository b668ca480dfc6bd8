// File: msg_reader/support/ExceptionHelpers.h
//
// ExceptionHelpers: the text of an exception chain.
#pragma once

#include <exception>
#include <string>

namespace RivUroraz::Helpers {

class ExceptionHelpers {
 public:
  // GetInnerException: the error's message and "\r\n", followed by the same for its inner error,
  // and so on down the chain. A null error gives "".
  static std::string GetInnerException(const std::exception_ptr& error);
};

}  // namespace RivUroraz::Helpers
