// File: msg_reader/tnef/MRTnefException.h
//
// MRTnefException: the TNEF reader's failure in its enforcing mode, a FormatException that carries
// the compliance flag behind it.
#pragma once

#include <exception>
#include <string>

#include "msg_reader/tnef/ComplianceStatus.h"
#include "platform/Exception.h"

namespace RivUroraz::Exceptions {

class MRTnefException : public Platform::FormatException {
 public:
  MRTnefException(Tnef::Enums::ComplianceStatus error, std::string message, std::exception_ptr inner = nullptr)
      : Platform::FormatException(std::move(message), std::move(inner)), error_(error) {}

  Tnef::Enums::ComplianceStatus Error() const noexcept { return error_; }
  std::string TypeName() const override { return "RivUroraz.Exceptions.MRTnefException"; }

 private:
  Tnef::Enums::ComplianceStatus error_;
};

}  // namespace RivUroraz::Exceptions
