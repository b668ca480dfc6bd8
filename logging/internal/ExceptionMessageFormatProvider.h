// ExceptionMessageFormatProvider: the custom formatter of an event made from an exception alone
// (LogEventInfo::Create with an exception), so its message "{0}" reads "<full type name>: <message>"
// rather than the exception's whole text.
//
// An aggregate exception is written as its primary exception: its one inner exception when that
// is not itself an aggregate; otherwise the only inner exception left after flattening, if exactly
// one is left; otherwise the aggregate itself. Any other argument is written as "{0}" under the
// current culture (the hole's format is not used).
//
// Example:
//   Platform::Format(ExceptionMessageFormatProvider::Provider(), "{0}", std::make_exception_ptr(
//       Platform::IOException("disk full")));   // "System.IO.IOException: disk full"
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace Inkwell::Internal {

class ExceptionMessageFormatProvider final : public Platform::ICustomFormatter {
 public:
  // The shared instance (lives as long as the process).
  static const ExceptionMessageFormatProvider& Instance() noexcept;
  // A format provider with the current culture and the shared instance as its custom formatter.
  static Platform::FormatProvider Provider();

  std::optional<std::string> Format(std::string_view format, const Platform::FormatArg& arg,
                                    const Platform::FormatProvider& provider) const override;

  // "<full type name>: <message>" of the exception's primary exception.
  static std::string ExceptionText(const std::exception_ptr& error);
  static std::string ExceptionText(const std::exception& error);
};

}  // namespace Inkwell::Internal
