// Logger: what code writes events through.
//
// For each level the logger holds the head of a chain of targets (TargetWithFilterChain) built by
// its log factory from the active configuration's rules. The array of chain heads is immutable and
// replaced as a whole when the configuration changes; writers read it without a lock and see
// either the old or the new chains. Six flags (IsTraceEnabled .. IsFatalEnabled) tell whether a
// level has a chain; they are read relaxed, so a disabled level costs one flag test and allocates
// nothing.
//
// Loggers are made by LogFactory::GetLogger (or LogManager); a logger made directly has no chains
// and belongs to the shared factory. A class derived from Logger needs a default constructor (the
// factory makes it with GetLogger<T>).
//
// Example:
//   std::shared_ptr<Inkwell::Logger> log = Inkwell::LogManager::GetLogger("MyApp.Db");
//   log->Info("Connected");
//   log->Error(std::current_exception());
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/TargetWithFilterChain.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Platform {
class FormatProvider;
class ModuleBuilder;
}

namespace Inkwell {

class LogFactory;

class Logger : public Platform::Object {
 public:
  Logger();
  ~Logger() override;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // "" until the factory names it.
  const std::string& Name() const noexcept { return name_; }
  // The owning factory (the shared one until the factory sets itself).
  std::shared_ptr<LogFactory> Factory() const;

  bool IsTraceEnabled() const noexcept { return enabled_[0].load(std::memory_order_relaxed); }
  bool IsDebugEnabled() const noexcept { return enabled_[1].load(std::memory_order_relaxed); }
  bool IsInfoEnabled() const noexcept { return enabled_[2].load(std::memory_order_relaxed); }
  bool IsWarnEnabled() const noexcept { return enabled_[3].load(std::memory_order_relaxed); }
  bool IsErrorEnabled() const noexcept { return enabled_[4].load(std::memory_order_relaxed); }
  bool IsFatalEnabled() const noexcept { return enabled_[5].load(std::memory_order_relaxed); }
  // Whether the level has a chain (false for Off).
  bool IsEnabled(const LogLevel& level) const noexcept {
    return level.Ordinal() < 6 && enabled_[level.Ordinal()].load(std::memory_order_relaxed);
  }

  // Writes the text as an Info (Error) event, when the level is enabled. The text is the message as
  // it is; it has no parameters.
  void Info(std::string_view message) {
    if (IsInfoEnabled()) WriteToTargets(LogLevel::Info, message);
  }
  void Error(std::string_view message) {
    if (IsErrorEnabled()) WriteToTargets(LogLevel::Error, message);
  }
  // Writes an Error event made from the value (LogEventInfo::Create): message "{0}" with the value
  // as its parameter; an exception is also the event's exception.
  template <typename T>
    requires(!std::is_convertible_v<const T&, std::string_view> && std::is_constructible_v<Platform::Value, const T&>)
  void Error(const T& value) {
    if (IsErrorEnabled()) WriteValueToTargets(LogLevel::Error, Platform::Value(value));
  }

  // Writes a message event of the level through the level's chain (nothing when it has none). A
  // failure is thrown on when the factory's or the shared factory's ThrowExceptions is set, else
  // written to the internal log at Error "Failed to write LogEvent".
  void WriteToTargets(const LogLevel& level, std::string_view message);
  // Writes a made event through the chain of its level.
  void WriteToTargets(const std::shared_ptr<LogEventInfo>& logEvent);

  // The chain head for the level (null: no target). InvalidOperationException "Log level must be
  // defined" for an absent level.
  TargetWithFilterChain::NodePtr GetTargetsForLevel(const std::optional<LogLevel>& level) const;

  // Raised after each new configuration, with the logger.
  Platform::Event<Logger&>& LoggerReconfigured() noexcept { return loggerReconfigured_; }

  // ---- Used by the log factory ----

  // Names the logger and ties it to its factory (before the logger is handed out).
  void Initialize(std::string name, const std::shared_ptr<LogFactory>& factory);
  // Installs new chains (null: none), sets the flags and raises LoggerReconfigured. A
  // configuration older than the one installed (a lower version) is ignored, so racing refreshes
  // leave the newest in place.
  void SetConfiguration(TargetWithFilterChain::LevelChainsPtr configuration, uint64_t version = 0);
  // SetConfiguration without the event, for the factory, which raises it with
  // RaiseLoggerReconfigured once it holds no lock; false when the configuration was ignored.
  bool InstallConfiguration(TargetWithFilterChain::LevelChainsPtr configuration, uint64_t version);
  void RaiseLoggerReconfigured() { loggerReconfigured_.Raise(*this); }

 private:
  void WriteValueToTargets(const LogLevel& level, const Platform::Value& value);
  void WriteEvent(const TargetWithFilterChain::NodePtr& head, const std::shared_ptr<LogEventInfo>& logEvent);
  // The culture events are formatted under (null: none).
  const Platform::CultureInfo* DefaultCulture() const;

  std::string name_;
  std::shared_ptr<LogFactory> factory_;
  Internal::PublishedPointer<const TargetWithFilterChain::LevelChains> configuration_;
  std::array<std::atomic<bool>, 6> enabled_{};
  std::mutex configurationMutex_;  // serialises SetConfiguration
  uint64_t configurationVersion_ = 0;
  Platform::Event<Logger&> loggerReconfigured_;
};

// Describes Logger ("Inkwell.Logger") in the library's module.
void DescribeLoggers(Platform::ModuleBuilder& module);

}  // namespace Inkwell
