// File: logging/config/XmlParserException.h
//
// The failure of the configuration XML reader: a message only, which says what failed to parse,
// followed by where (" - XML attribute: ...", " - Start-tag: ...", " - Line: n").
#pragma once

#include <exception>
#include <string>

#include "platform/Exception.h"

namespace Inkwell::Config {

class XmlParserException : public Platform::Exception {
 public:
  explicit XmlParserException(std::string message, std::exception_ptr inner = nullptr)
      : Platform::Exception(std::move(message), std::move(inner)) {}
  std::string TypeName() const override { return "Inkwell.Config.XmlParserException"; }
};

}  // namespace Inkwell::Config
