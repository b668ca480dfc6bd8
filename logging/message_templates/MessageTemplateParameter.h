// MessageTemplateParameter: one named (or numbered) hole of a message template with the argument it
// captured: the hole's name, the value, the hole's format text (absent when the hole has none) and how
// the value was captured.
//
// Example:
//   MessageTemplateParameter user("user", Platform::Value("alice"), std::nullopt, CaptureType::Normal);
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "logging/message_templates/CaptureType.h"
#include "platform/Value.h"

namespace Inkwell::MessageTemplates {

class MessageTemplateParameter {
 public:
  // A parameter with no name, a null value, no format and the unknown capture type (0).
  MessageTemplateParameter() = default;
  MessageTemplateParameter(std::string name, Platform::Value value, std::optional<std::string> format,
                           MessageTemplates::CaptureType captureType)
      : name_(std::move(name)), value_(std::move(value)), format_(std::move(format)), captureType_(captureType) {}

  const std::string& Name() const noexcept { return name_; }
  const Platform::Value& Value() const noexcept { return value_; }
  const std::optional<std::string>& Format() const noexcept { return format_; }
  MessageTemplates::CaptureType CaptureType() const noexcept { return captureType_; }

  // A copy under another name, keeping value, format and capture type.
  MessageTemplateParameter WithName(std::string name) const {
    return MessageTemplateParameter(std::move(name), value_, format_, captureType_);
  }

 private:
  std::string name_;
  Platform::Value value_;
  std::optional<std::string> format_;
  MessageTemplates::CaptureType captureType_{};
};

}  // namespace Inkwell::MessageTemplates
