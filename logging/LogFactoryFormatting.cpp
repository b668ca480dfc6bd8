#include "logging/LogFactoryFormatting.h"

#include <atomic>

#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"

namespace Inkwell {

namespace {

std::atomic<DefaultMessageFormatterAccessor> g_accessor{nullptr};

}  // namespace

DefaultMessageFormatterAccessor SetDefaultMessageFormatterAccessor(DefaultMessageFormatterAccessor accessor) noexcept {
  return g_accessor.exchange(accessor, std::memory_order_acq_rel);
}

std::shared_ptr<const ILogMessageFormatter> DefaultMessageFormatter() {
  if (const DefaultMessageFormatterAccessor accessor = g_accessor.load(std::memory_order_acquire)) {
    if (std::shared_ptr<const ILogMessageFormatter> formatter = accessor()) return formatter;
  }
  // Never destroyed: events may still hold it while the process exits.
  static const auto* library = new std::shared_ptr<const ILogMessageFormatter>(
      std::make_shared<const MessageTemplates::LogMessageTemplateFormatter>(
          std::weak_ptr<const ILogFactoryFormatting>(), false, false));
  return *library;
}

std::shared_ptr<IValueFormatter> DefaultValueFormatter() {
  static const auto* library = new std::shared_ptr<IValueFormatter>(std::make_shared<MessageTemplates::ValueFormatter>(
      std::weak_ptr<const IValueFormatterServiceProvider>(), false));
  return *library;
}

}  // namespace Inkwell
