// The message formatters' members that take a log event: each hands the event to the formatter's
// Event template, instantiated here with LogEventInfo.
#include "logging/LogEventInfo.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"

namespace Inkwell::MessageTemplates {

std::string LogMessageTemplateFormatter::MessageFormatter(const LogEventInfo& logEvent) const {
  return FormatEventMessage(logEvent);
}
void LogMessageTemplateFormatter::AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const {
  AppendEventMessage(logEvent, builder);
}
bool LogMessageTemplateFormatter::HasProperties(const LogEventInfo& logEvent) const {
  return EventHasProperties(logEvent);
}
std::string LogMessageStringFormatter::MessageFormatter(const LogEventInfo& logEvent) const {
  return FormatEventMessage(logEvent);
}
void LogMessageStringFormatter::AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const {
  AppendEventMessage(logEvent, builder);
}

}  // namespace Inkwell::MessageTemplates
