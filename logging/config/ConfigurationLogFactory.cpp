/*
 * Decides whether a failure caught while initialising a configuration's item is rethrown. Fatal
 * kinds are checked first, then the configuration's own log-factory settings, and finally the
 * context-free policy.
 */
#include "logging/config/ConfigurationLogFactory.h"

#include <optional>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"

namespace Inkwell::Config {

std::shared_ptr<const ILogFactoryExceptionSettings> ConfigurationLogFactory(const LoggingConfiguration* configuration) {
  return configuration != nullptr ? configuration->LogFactory() : nullptr;
}

bool MustBeRethrownUnderConfiguration(const std::exception_ptr& exception, const LoggingConfiguration* configuration) {
  using Internal::ExceptionHelper;
  if (ExceptionHelper::MustBeRethrownImmediately(exception)) return true;
  const std::shared_ptr<const ILogFactoryExceptionSettings> own = ConfigurationLogFactory(configuration);
  if (own != nullptr) {
    bool mustThrow = own->ThrowExceptions();
    if (Platform::ExceptionIs<InkwellConfigurationException>(exception)) {
      mustThrow = own->ThrowConfigExceptions().value_or(mustThrow);
    }
    if (mustThrow) {
      if (!ExceptionHelper::IsLoggedToInternalLogger(exception)) InternalLogger::Error(exception, "Error has been raised.");
      return true;
    }
  }
  // Also reached when the configuration's own factory says not to throw, so the global settings
  // can still force a rethrow.
  return ExceptionHelper::MustBeRethrown(exception);
}

}  // namespace Inkwell::Config
