// The message formatters' members that take a log event: each hands the event to the formatter's
// Event template. They are compiled once LogEventInfo is defined; until then no event can exist,
// so no caller can reach them.
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"

#if __has_include("logging/LogEventInfo.h")
#include "logging/LogEventInfo.h"
#define INKWELL_HAS_LOG_EVENT 1
#else
#include <cstdlib>
#define INKWELL_HAS_LOG_EVENT 0
#endif

namespace Inkwell::MessageTemplates {

#if INKWELL_HAS_LOG_EVENT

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

#else

std::string LogMessageTemplateFormatter::MessageFormatter(const LogEventInfo&) const { std::abort(); }
void LogMessageTemplateFormatter::AppendFormattedMessage(const LogEventInfo&, std::string&) const { std::abort(); }
bool LogMessageTemplateFormatter::HasProperties(const LogEventInfo&) const { std::abort(); }
std::string LogMessageStringFormatter::MessageFormatter(const LogEventInfo&) const { std::abort(); }
void LogMessageStringFormatter::AppendFormattedMessage(const LogEventInfo&, std::string&) const { std::abort(); }

#endif

}  // namespace Inkwell::MessageTemplates
