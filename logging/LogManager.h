// LogManager: the one shared log factory of the process and shortcuts to it.
//
// The shared factory is made on first use and published by compare-exchange (a factory that loses
// the race is disposed at once); it is never destroyed, so loggers, targets and the exit handler
// can use it until the process ends. The library's seams read it: the exception settings of the
// global factory (ExceptionHelper), the default message formatter of events without one, and the
// service repository that ConfigurationItemFactory::Default and GetService without a provider use
// (each seam answers with the shared factory unless a test installs an accessor of its own).
//
// GetCurrentClassLogger<T>() names the logger after T (Platform::NameOf<T>(): "Quillon.MyLog" for
// Quillon::MyLog), which works anywhere, also while statics are initialised. The form without a
// type names it after the calling frame's class, in full: "AuditProbe.Widget" for a member of
// AuditProbe::Widget, also when no registered module claims the namespace. It needs the caller's
// frame, so call it from a function that is not inlined (or use the typed form); a caller whose
// frame names no class gets the first class of a registered module found further up the stack.
//
// Example:
//   static const auto log = Inkwell::LogManager::GetCurrentClassLogger<MyApp::Importer>();
//   log->Info("Importing");
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "logging/LogFactory.h"
#include "logging/Logger.h"
#include "platform/TypeOf.h"

namespace Inkwell {

namespace Config {
class LoggingConfiguration;
}

class LogManager {
 public:
  LogManager() = delete;

  // The shared factory (made on first use). Never null.
  static std::shared_ptr<Inkwell::LogFactory> LogFactory();

  // The shared factory when it was made already, else null (never makes one).
  static Inkwell::LogFactory* LogFactoryIfCreated() noexcept;

  static bool ThrowExceptions() { return LogFactory()->ThrowExceptions(); }
  static void SetThrowExceptions(bool value) { LogFactory()->SetThrowExceptions(value); }
  static std::optional<bool> ThrowConfigExceptions() { return LogFactory()->ThrowConfigExceptions(); }
  static void SetThrowConfigExceptions(std::optional<bool> value) { LogFactory()->SetThrowConfigExceptions(value); }

  static std::shared_ptr<Config::LoggingConfiguration> Configuration() { return LogFactory()->Configuration(); }
  static void SetConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration) {
    LogFactory()->SetConfiguration(std::move(configuration));
  }

  static std::shared_ptr<Logger> GetLogger(std::string name) { return LogFactory()->GetLogger(std::move(name)); }
  // The logger named after the class T.
  template <typename T>
  static std::shared_ptr<Logger> GetCurrentClassLogger() {
    return LogFactory()->GetLogger(Platform::NameOf<T>());
  }
  // The logger named after the calling frame's class ("" when no frame names one).
  [[gnu::noinline]] static std::shared_ptr<Logger> GetCurrentClassLogger();

  static bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(15)) { return LogFactory()->Flush(timeout); }
  // Disposes the shared factory (its configuration is closed).
  static void Shutdown() { LogFactory()->Dispose(); }

  // For tests: puts the shared factory's configuration (none) and settings back to their defaults;
  // a disposed shared factory is replaced by a new one (the old one is kept alive).
  static void ResetForTesting();
};

}  // namespace Inkwell
