// MessageLayoutRenderer ("message"; trait ThreadAgnostic): the event's formatted message,
// optionally followed by its exception.
//
// Options: WithException (false) appends the event's exception after ExceptionSeparator ("|");
// Raw (false) writes the message template as it is instead of the formatted message.
//
// The formatted message comes from the event's formatter (LogEventInfo::MessageFormatter(): the one
// set on the event, else the shared factory's default), appended straight into the builder when it
// can. The exception's text is the platform's ExceptionToString of its primary exception: an
// aggregate holding exactly one exception that is no aggregate gives that one; other aggregates are
// flattened, and a flattened list of one gives that one. When producing the text fails, the Warn
// "Message-LayoutRenderer Could not output ToString for Exception: {0}" (the type name) is logged
// and "<type name>: <message>" is written instead, followed by a line break and the inner
// exception's text made the same way when there is one.
//
// The exception-only case: an event made from an exception alone (LogEventInfo::Create, template
// "{0}" with that same exception as its one parameter) writes the exception text alone, without
// the separator and without repeating the message.
//
// Direct text: none with WithException (the layout then renders through Append); else the
// template with Raw, otherwise the formatted message.
//
// Example:
//   auto message = std::make_shared<MessageLayoutRenderer>();
//   message->SetWithException(true);    // "Disk full|System.IO.IOException: ..."
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class MessageLayoutRenderer final : public LayoutRenderer {
 public:
  bool WithException() const noexcept { return withException_; }
  void SetWithException(bool withException) noexcept { withException_ = withException; }
  const std::string& ExceptionSeparator() const noexcept { return exceptionSeparator_; }
  void SetExceptionSeparator(std::string separator) { exceptionSeparator_ = std::move(separator); }
  bool Raw() const noexcept { return raw_; }
  void SetRaw(bool raw) noexcept { raw_ = raw; }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

  // The exception that stands for `exception` in the text (see the top of this file).
  static std::exception_ptr PrimaryException(const std::exception_ptr& exception);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  bool withException_ = false;
  std::string exceptionSeparator_ = "|";
  bool raw_ = false;
};

}  // namespace Inkwell::LayoutRenderers
