/*
 * Implements the test doubles declared alongside: a configuration loader that returns whatever
 * configuration the test last set and counts every load, and RAII guards that reset the shared log
 * manager or swap one factory-wide timeout for a scope. Each timeout guard reads the current value
 * in its initializer before setting the new one, so nested guards restore their values in reverse
 * order.
 */
#include "testing/LogFactoryDoubles.h"

#include "logging/LogManager.h"

namespace TestSupport {

void FakeConfigurationLoader::SetConfiguration(std::shared_ptr<Inkwell::Config::LoggingConfiguration> configuration) {
  std::lock_guard<std::mutex> guard(mutex_);
  configuration_ = std::move(configuration);
}

std::shared_ptr<Inkwell::Config::LoggingConfiguration> FakeConfigurationLoader::Load(Inkwell::LogFactory&) {
  // Counted on every call, before the lock and whether or not a configuration is set, so a load
  // that returns null still counts. The factory argument is ignored.
  ++loads_;
  std::lock_guard<std::mutex> guard(mutex_);
  return configuration_;
}

std::vector<std::string> FakeConfigurationLoader::GetDefaultCandidateConfigFilePaths(
    std::optional<std::string_view> fileName) {
  // Gives exactly one candidate: the given name as it is (for example "a.cfg" gives {"a.cfg"}), or
  // "Inkwell.config" when no name is given.
  return {fileName ? std::string(*fileName) : std::string("Inkwell.config")};
}

// Resetting on entry as well as on exit means the test starts from defaults even if an earlier
// test left state behind.
ScopedLogManagerReset::ScopedLogManagerReset() { Inkwell::LogManager::ResetForTesting(); }
ScopedLogManagerReset::~ScopedLogManagerReset() { Inkwell::LogManager::ResetForTesting(); }

// previous_ is read in the initializer, before the set below, so the destructor puts back the
// value that was in force when this guard was made.
ScopedDisposeLockTimeout::ScopedDisposeLockTimeout(std::chrono::milliseconds timeout)
    : previous_(Inkwell::LogFactory::DisposeLockTimeout()) {
  Inkwell::LogFactory::SetDisposeLockTimeout(timeout);
}
ScopedDisposeLockTimeout::~ScopedDisposeLockTimeout() { Inkwell::LogFactory::SetDisposeLockTimeout(previous_); }

ScopedShutdownFlushTimeout::ScopedShutdownFlushTimeout(std::chrono::milliseconds timeout)
    : previous_(Inkwell::LogFactory::ShutdownFlushTimeout()) {
  Inkwell::LogFactory::SetShutdownFlushTimeout(timeout);
}
ScopedShutdownFlushTimeout::~ScopedShutdownFlushTimeout() { Inkwell::LogFactory::SetShutdownFlushTimeout(previous_); }

}  // namespace TestSupport
