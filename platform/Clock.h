// The source of "now" for DateTime::UtcNow (and so Now, Today and DateTimeOffset's). The system
// clock serves unless a clock is installed for the whole process; tests install a fixed one
// (TestSupport::FixedClock). Elapsed-time measurement uses Stopwatch, which never goes through here.
#pragma once

#include <memory>

#include "platform/DateTime.h"

namespace Platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time; its ticks are taken as UTC whatever its kind. Called from any thread.
  virtual DateTime UtcNow() const = 0;

  // The system's real-time clock.
  static const Clock& System();
  // Installs clock for the whole process (null restores the system clock) and returns the one it
  // replaces (null for the system clock). Safe from any thread; a reader that fetched the previous
  // clock keeps it alive until its call returns.
  static std::shared_ptr<const Clock> Install(std::shared_ptr<const Clock> clock);
  // The installed clock's time as a Utc value.
  static DateTime CurrentUtcNow();
};

}  // namespace Platform
