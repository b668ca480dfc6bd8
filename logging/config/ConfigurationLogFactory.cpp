#include "logging/config/ConfigurationLogFactory.h"

#include "logging/config/LoggingConfiguration.h"

namespace Inkwell::Config {

const ILogFactoryExceptionSettings* ConfigurationLogFactory(const LoggingConfiguration* configuration) noexcept {
  return configuration != nullptr ? configuration->LogFactory() : nullptr;
}

}  // namespace Inkwell::Config
