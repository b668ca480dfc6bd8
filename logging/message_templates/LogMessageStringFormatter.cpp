/*
 * Holds the shared string formatter and the composite formatting that FormatEventMessage calls for
 * each event.
 */
#include "logging/message_templates/LogMessageStringFormatter.h"

#include "platform/CultureInfo.h"

namespace Inkwell::MessageTemplates {

// The shared_ptr lives on the heap and is never freed, so the returned reference stays valid
// during static destruction.
const std::shared_ptr<const LogMessageStringFormatter>& LogMessageStringFormatter::Default() {
  // Never destroyed: events may still hold it while the process exits.
  static const auto* instance =
      new std::shared_ptr<const LogMessageStringFormatter>(std::make_shared<const LogMessageStringFormatter>());
  return *instance;
}

std::string LogMessageStringFormatter::FormatMessage(std::string_view message,
                                                     std::span<const Platform::Value> parameters,
                                                     const Platform::FormatProvider* formatProvider) {
  // A message with no arguments, such as "{0}", is returned as it is and never parsed, so it
  // cannot throw.
  if (parameters.empty() || message.empty()) return std::string(message);
  std::string text;
  // Reserves 16 bytes per argument: a 10-byte message with 2 arguments reserves 42.
  text.reserve(message.size() + 16 * parameters.size());
  if (formatProvider != nullptr) {
    Platform::AppendFormatValues(text, *formatProvider, message, parameters);
  } else {
    Platform::AppendFormatValues(text, Platform::CultureInfo::CurrentCulture(), message, parameters);
  }
  return text;
}

}  // namespace Inkwell::MessageTemplates
