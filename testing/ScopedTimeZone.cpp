/*
 * Swaps TZ for the object's life, remembering whether it was set at all, so the destructor can
 * restore the old value or unset it.
 */
#include "testing/ScopedTimeZone.h"

#include <stdlib.h>
#include <time.h>

namespace TestSupport {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  if (const char* current = getenv("TZ")) previous_ = current;
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    setenv("TZ", previous_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace TestSupport
