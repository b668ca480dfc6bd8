/*
 * Wraps the platform's environment reads so that a failed read becomes an empty string; only the
 * fatal out-of-memory kinds that ExceptionHelper names escape the catch blocks.
 */
#include "logging/internal/EnvironmentHelper.h"

#include <exception>

#include "logging/internal/ExceptionHelper.h"
#include "platform/Environment.h"

namespace Inkwell::Internal {

std::string EnvironmentHelper::GetMachineName() {
  try {
    return Platform::Environment::MachineName();
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return {};
  }
}

std::string EnvironmentHelper::GetSafeEnvironmentVariable(std::string_view name) {
  try {
    // An unset variable comes back as an empty optional and turns into "", so callers cannot tell
    // it from a failed read.
    return Platform::Environment::GetEnvironmentVariable(name).value_or(std::string());
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return {};
  }
}

}  // namespace Inkwell::Internal
