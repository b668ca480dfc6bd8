// InkwellConfigurationException: a failure in the logging configuration (an unknown item, a
// property that cannot be set, a file that cannot be read). The exception policy
// (ExceptionHelper::MustBeRethrown) throws these on when ThrowConfigExceptions says so.
#pragma once

#include <exception>
#include <string>

#include "platform/Exception.h"

namespace Inkwell {

PLATFORM_DECLARE_EXCEPTION(InkwellConfigurationException, Platform::Exception, "Inkwell.InkwellConfigurationException",
                           "Exception of type 'Inkwell.InkwellConfigurationException' was thrown.");

}  // namespace Inkwell
