// What the exception policy (Internal::ExceptionHelper::MustBeRethrown) reads of a log factory:
// its ThrowExceptions setting and its optional ThrowConfigExceptions setting.
//
// A logging item that belongs to a factory hands it out through IInternalLoggerContext::LogFactory
// (the log factory implements this interface). The global factory, the one the log manager holds,
// is the log manager's shared factory; while it is not made yet there is none, and the policy reads
// ThrowExceptions as false and ThrowConfigExceptions as unset (a new factory's settings). An
// accessor installed with SetGlobalLogFactoryAccessor (tests use it) answers in its place.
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

// Installs the accessor (null: the shared factory) and returns the previous one. Safe from any thread.
GlobalLogFactoryAccessor SetGlobalLogFactoryAccessor(GlobalLogFactoryAccessor accessor) noexcept;
// The installed accessor's answer, else the shared factory's settings (nullptr while it is not made).
const ILogFactoryExceptionSettings* GlobalLogFactorySettings();

}  // namespace Inkwell
