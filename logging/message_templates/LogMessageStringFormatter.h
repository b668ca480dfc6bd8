// LogMessageStringFormatter: formats a log event's message as a composite format with numbered
// holes ("{0}"), never as a template: no properties are captured. Stateless; one shared instance.
//
// The members that take a LogEventInfo are the Event templates below instantiated with it; they
// use of the event only Message(), Parameters(), FormatProvider() and FormattedMessage().
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logging/message_templates/ILogMessageFormatter.h"
#include "platform/Format.h"
#include "platform/Value.h"

namespace Inkwell::MessageTemplates {

class LogMessageStringFormatter final : public ILogMessageFormatter {
 public:
  // The shared instance.
  static const std::shared_ptr<const LogMessageStringFormatter>& Default();

  std::string MessageFormatter(const LogEventInfo& logEvent) const override;
  std::optional<bool> EnableMessageTemplateParser() const override { return false; }
  void AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const override;
  bool HasProperties(const LogEventInfo&) const override { return false; }

  // FormatMessage: with arguments and a non-empty message, the message composite-formatted under
  // the provider (null: the current culture); otherwise the message unchanged. Format errors
  // propagate (FormatException).
  static std::string FormatMessage(std::string_view message, std::span<const Platform::Value> parameters,
                                   const Platform::FormatProvider* formatProvider);

  template <typename Event>
  static std::string FormatEventMessage(const Event& logEvent) {
    return FormatMessage(logEvent.Message(), logEvent.Parameters(), logEvent.FormatProvider());
  }
  template <typename Event>
  static void AppendEventMessage(const Event& logEvent, std::string& builder) {
    builder += logEvent.FormattedMessage();
  }

  LogMessageStringFormatter() = default;
};

}  // namespace Inkwell::MessageTemplates
