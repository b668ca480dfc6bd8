// InkwellRuntimeException: a failure of the logging library while it runs (writing, flushing,
// shutting down), thrown to the caller only when ThrowExceptions is set.
#pragma once

#include <exception>
#include <string>

#include "platform/Exception.h"

namespace Inkwell {

PLATFORM_DECLARE_EXCEPTION(InkwellRuntimeException, Platform::Exception, "Inkwell.InkwellRuntimeException",
                           "Exception of type 'Inkwell.InkwellRuntimeException' was thrown.");

}  // namespace Inkwell
