// Internal to platform/: the range check shared by timers and waits. Milliseconds from 0 to
// 4294967294, or -1 for "never" / "for ever".
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform::Internal {

inline constexpr int64_t kMaxTimeout = 4294967294;

inline void CheckTimeout(int64_t milliseconds, const char* parameter) {
  if (milliseconds < -1) throw ArgumentOutOfRangeException(parameter, Wordings::TimeoutNegative);
  if (milliseconds > kMaxTimeout) throw ArgumentOutOfRangeException(parameter, Wordings::TimeoutTooLarge);
}

}  // namespace Platform::Internal
