/*
 * Resolves the default formatting culture by asking the configuration, and gives null when no
 * configuration is passed.
 */
#include "logging/config/ConfigurationCulture.h"

#include "logging/config/LoggingConfiguration.h"

namespace Inkwell::Config {

const Platform::CultureInfo* DefaultCultureInfo(const LoggingConfiguration* configuration) noexcept {
  return configuration != nullptr ? configuration->DefaultCultureInfo() : nullptr;
}

}  // namespace Inkwell::Config
