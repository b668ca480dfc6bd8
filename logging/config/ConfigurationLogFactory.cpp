#include "logging/config/ConfigurationLogFactory.h"

namespace Inkwell::Config {

const ILogFactoryExceptionSettings* ConfigurationLogFactory(const LoggingConfiguration* /*configuration*/) noexcept {
  // Configurations carry no factory yet.
  return nullptr;
}

}  // namespace Inkwell::Config
