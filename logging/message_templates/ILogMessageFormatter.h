// ILogMessageFormatter: turns a log event's message and parameters into its formatted message.
// Two kinds exist: LogMessageTemplateFormatter (message templates with named holes, whose
// arguments also become event properties) and LogMessageStringFormatter (composite formats with
// numbered holes only). Formatters are shared, immutable objects
// (std::shared_ptr<const ILogMessageFormatter>): every logger of a factory uses the same one, and an
// event keeps the one it was given alive after its factory registers another.
#pragma once

#include <optional>
#include <string>

namespace Inkwell {

class LogEventInfo;

class ILogMessageFormatter {
 public:
  virtual ~ILogMessageFormatter() = default;

  // The event's formatted message. May set the event's template parameters as properties. Parse
  // and format failures propagate (the event keeps its raw message and reports them).
  virtual std::string MessageFormatter(const LogEventInfo& logEvent) const = 0;
  // Whether messages are parsed as templates: true (always), false (never) or unset (decided per
  // message).
  virtual std::optional<bool> EnableMessageTemplateParser() const = 0;
  // Appends the event's formatted message to builder.
  virtual void AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const = 0;
  // Whether formatting the event gives it properties.
  virtual bool HasProperties(const LogEventInfo& logEvent) const = 0;

 protected:
  ILogMessageFormatter() = default;
  ILogMessageFormatter(const ILogMessageFormatter&) = default;
  ILogMessageFormatter& operator=(const ILogMessageFormatter&) = default;
};

}  // namespace Inkwell
