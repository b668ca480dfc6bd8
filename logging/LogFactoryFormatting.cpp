/*
 * Resolves the process-wide default formatters. An atomic accessor, when installed and returning
 * non-null, supplies the message formatter; otherwise the message formatter, and always the value
 * formatter, come from the log manager's shared factory.
 */
#include "logging/LogFactoryFormatting.h"

#include <atomic>

#include "logging/LogFactory.h"
#include "logging/LogManager.h"

namespace Inkwell {

namespace {

std::atomic<DefaultMessageFormatterAccessor> g_accessor{nullptr};

}  // namespace

DefaultMessageFormatterAccessor SetDefaultMessageFormatterAccessor(DefaultMessageFormatterAccessor accessor) noexcept {
  // The acq_rel exchange pairs with the acquire load in DefaultMessageFormatter, so a thread that
  // sees the new accessor also sees what was written before it was installed.
  return g_accessor.exchange(accessor, std::memory_order_acq_rel);
}

std::shared_ptr<const ILogMessageFormatter> DefaultMessageFormatter() {
  if (const DefaultMessageFormatterAccessor accessor = g_accessor.load(std::memory_order_acquire)) {
    if (std::shared_ptr<const ILogMessageFormatter> formatter = accessor()) return formatter;
  }
  return LogManager::LogFactory()->ActiveMessageFormatter();
}

std::shared_ptr<IValueFormatter> DefaultValueFormatter() { return LogManager::LogFactory()->ValueFormatterService(); }

}  // namespace Inkwell
