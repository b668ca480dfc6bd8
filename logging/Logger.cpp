/*
 * Implements the logger's write path and its configuration swap. The factory calls Initialize,
 * then installs arrays of per-level chain heads through InstallConfiguration or SetConfiguration.
 * These store the array under a mutex and refresh the six enabled flags. Writers read the chain
 * head for a level without taking the lock. They build a LogEventInfo under the factory's default
 * culture and hand it to LoggerImpl::Write inside a WriteScope. A failure is either rethrown or
 * written to the internal log, depending on the exception settings.
 */
#include "logging/Logger.h"

#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogManager.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LoggerImpl.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell {

// Starts with the empty chain array, so GetTargetsForLevel works before any configuration; all
// flags start false.
Logger::Logger() : configuration_(TargetWithFilterChain::EmptyConfiguration()) {}

Logger::~Logger() = default;

// A logger that no factory has set up falls back to the shared factory, which is created on first
// use.
std::shared_ptr<LogFactory> Logger::Factory() const { return factory_ ? factory_ : LogManager::LogFactory(); }

void Logger::Initialize(std::string name, const std::shared_ptr<LogFactory>& factory) {
  name_ = std::move(name);
  factory_ = factory;
}

void Logger::SetConfiguration(TargetWithFilterChain::LevelChainsPtr configuration, uint64_t version) {
  if (InstallConfiguration(std::move(configuration), version)) RaiseLoggerReconfigured();
}

bool Logger::InstallConfiguration(TargetWithFilterChain::LevelChainsPtr configuration, uint64_t version) {
  // A null configuration becomes the empty array, so readers never index through a null pointer.
  if (!configuration) configuration = TargetWithFilterChain::EmptyConfiguration();
  std::lock_guard<std::mutex> guard(configurationMutex_);
  // Only a strictly lower version is dropped; an equal version replaces the current one, so
  // repeated installs at the same version each take effect.
  if (version < configurationVersion_) return false;
  configurationVersion_ = version;
  configuration_.Store(configuration);
  for (std::size_t ordinal = 0; ordinal < enabled_.size(); ++ordinal) {
    // Each flag mirrors whether that level's chain head is non-null. For example, a Debug-to-Fatal
    // rule leaves index 0 (Trace) false and indexes 1 to 5 true.
    enabled_[ordinal].store((*configuration)[ordinal] != nullptr, std::memory_order_relaxed);
  }
  return true;
}

TargetWithFilterChain::NodePtr Logger::GetTargetsForLevel(const std::optional<LogLevel>& level) const {
  if (!level) throw Platform::InvalidOperationException("Log level must be defined");
  const auto configuration = configuration_.Load();
  // The level's ordinal indexes the array directly.
  return (*configuration)[static_cast<std::size_t>(level->Ordinal())];
}

const Platform::CultureInfo* Logger::DefaultCulture() const {
  const std::shared_ptr<LogFactory> factory = Factory();
  return factory ? factory->DefaultCulture() : nullptr;
}

void Logger::WriteToTargets(const LogLevel& level, std::string_view message) {
  const TargetWithFilterChain::NodePtr head = GetTargetsForLevel(level);
  if (!head) return;
  const Platform::CultureInfo* culture = DefaultCulture();
  const std::optional<Platform::FormatProvider> provider =
      culture != nullptr ? std::optional<Platform::FormatProvider>(Platform::FormatProvider(*culture)) : std::nullopt;
  auto logEvent = std::make_shared<LogEventInfo>(level, name_, provider ? &*provider : nullptr, std::string(message),
                                                 std::vector<Platform::Value>{});
  WriteEvent(head, logEvent);
}

void Logger::WriteToTargets(const std::shared_ptr<LogEventInfo>& logEvent) {
  if (!logEvent) return;
  const TargetWithFilterChain::NodePtr head = GetTargetsForLevel(logEvent->Level());
  if (head) WriteEvent(head, logEvent);
}

void Logger::WriteValueToTargets(const LogLevel& level, const Platform::Value& value) {
  const TargetWithFilterChain::NodePtr head = GetTargetsForLevel(level);
  if (!head) return;
  const Platform::CultureInfo* culture = DefaultCulture();
  const std::optional<Platform::FormatProvider> provider =
      culture != nullptr ? std::optional<Platform::FormatProvider>(Platform::FormatProvider(*culture)) : std::nullopt;
  WriteEvent(head, LogEventInfo::Create(level, name_, provider ? &*provider : nullptr, value));
}

void Logger::WriteEvent(const TargetWithFilterChain::NodePtr& head, const std::shared_ptr<LogEventInfo>& logEvent) {
  const std::shared_ptr<LogFactory> factory = Factory();
  const TargetWithFilterChain::WriteScope writing;
  try {
    Internal::LoggerImpl::Write(&GetType(), head, logEvent, factory.get());
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Exceptions that ExceptionHelper marks as must-rethrow propagate before any setting is read.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    const ILogFactoryExceptionSettings* global = GlobalLogFactorySettings();
    // Either this logger's factory or the global settings having ThrowExceptions set is enough to
    // propagate the failure. Otherwise it only goes to the internal log.
    if ((factory && factory->ThrowExceptions()) || (global != nullptr && global->ThrowExceptions())) throw;
    InternalLogger::Error(error, "Failed to write LogEvent");
  }
}

void DescribeLoggers(Platform::ModuleBuilder& module) {
  module.Class<Logger>("Inkwell.Logger").Base<Platform::Object>().ReadOnly("Name", [](const Logger& logger) {
    return logger.Name();
  });
}

}  // namespace Inkwell
