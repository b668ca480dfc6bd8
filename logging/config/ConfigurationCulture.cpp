#include "logging/config/ConfigurationCulture.h"

namespace Inkwell::Config {

const Platform::CultureInfo* DefaultCultureInfo(const LoggingConfiguration* /*configuration*/) noexcept {
  // Configurations carry no default culture yet.
  return nullptr;
}

}  // namespace Inkwell::Config
