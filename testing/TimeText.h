// Plain texts of dates for test expectations and failure messages, independent of the platform's
// date formatting: "yyyy-MM-dd HH:mm:ss.fffffff Kind" and "yyyy-MM-dd HH:mm:ss.fffffff +hh:mm".
#pragma once

#include <string>

#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"

namespace TestSupport {

std::string Describe(Platform::DateTime value);
std::string Describe(const Platform::DateTimeOffset& value);

}  // namespace TestSupport
