// What the exception policy (Internal::ExceptionHelper::MustBeRethrown) reads of a log factory:
// its ThrowExceptions setting and its optional ThrowConfigExceptions setting.
//
// A logging item that belongs to a factory hands it out through IInternalLoggerContext::LogFactory
// (the log factory implements this interface). The global factory, the one the log manager holds,
// is reached through one process-wide accessor: until the log manager plugs its accessor in with
// SetGlobalLogFactoryAccessor, there is no global factory, and the policy reads ThrowExceptions as
// false and ThrowConfigExceptions as unset.
#pragma once

#include <optional>

namespace Inkwell {

class ILogFactoryExceptionSettings {
 public:
  virtual ~ILogFactoryExceptionSettings() = default;
  // Failures inside logging are thrown to the caller.
  virtual bool ThrowExceptions() const = 0;
  // Failures in the configuration are thrown to the caller; unset means as ThrowExceptions.
  virtual std::optional<bool> ThrowConfigExceptions() const = 0;

 protected:
  ILogFactoryExceptionSettings() = default;
  ILogFactoryExceptionSettings(const ILogFactoryExceptionSettings&) = default;
  ILogFactoryExceptionSettings& operator=(const ILogFactoryExceptionSettings&) = default;
};

// Gives the global factory's settings (creating the factory on first use), or nullptr. The object
// returned must live as long as the process.
using GlobalLogFactoryAccessor = const ILogFactoryExceptionSettings* (*)();

// Installs the accessor (null: no global factory) and returns the previous one. Safe from any thread.
GlobalLogFactoryAccessor SetGlobalLogFactoryAccessor(GlobalLogFactoryAccessor accessor) noexcept;
// The global factory's settings through the installed accessor; nullptr when none is installed.
const ILogFactoryExceptionSettings* GlobalLogFactorySettings();

}  // namespace Inkwell
