// ConditionParseException: a syntax error in condition text (message, optional inner failure).
#pragma once

#include "platform/Exception.h"

namespace Inkwell::Conditions {

PLATFORM_DECLARE_EXCEPTION(ConditionParseException, Platform::Exception, "Inkwell.Conditions.ConditionParseException",
                           "Condition could not be parsed.");

}  // namespace Inkwell::Conditions
