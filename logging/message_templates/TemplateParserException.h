// TemplateParserException: a message template that cannot be parsed. Index is the byte offset in
// the template where the parser stopped; Template is the whole template text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace Inkwell::MessageTemplates {

class TemplateParserException : public Platform::Exception {
 public:
  TemplateParserException(std::string message, std::size_t index, std::string_view templateText)
      : Platform::Exception(std::move(message)), index_(index), template_(templateText) {}

  std::size_t Index() const noexcept { return index_; }
  const std::string& Template() const noexcept { return template_; }
  std::string TypeName() const override { return "Inkwell.MessageTemplates.TemplateParserException"; }

 private:
  std::size_t index_;
  std::string template_;
};

}  // namespace Inkwell::MessageTemplates
