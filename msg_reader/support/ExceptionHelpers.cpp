/*
 * Walks an exception chain by rethrowing each error to read its inner exception; a chain ends at a
 * null inner exception or at any exception that is not a Platform::Exception.
 */
#include "msg_reader/support/ExceptionHelpers.h"

#include "platform/Exception.h"

namespace RivUroraz::Helpers {

std::string ExceptionHelpers::GetInnerException(const std::exception_ptr& error) {
  std::string text;
  std::exception_ptr current = error;
  while (current) {
    text += Platform::ExceptionMessage(current);
    text += "\r\n";
    std::exception_ptr inner;
    try {
      std::rethrow_exception(current);
    } catch (const Platform::Exception& e) {
      inner = e.InnerException();
    } catch (...) {
    }
    current = inner;
  }
  return text;
}

}  // namespace RivUroraz::Helpers
