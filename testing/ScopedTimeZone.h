// Sets the local time zone (TZ, then tzset) for the life of the object and restores the previous
// TZ value (or its absence) afterwards. setenv is not thread-safe: single-threaded tests only.
#pragma once

#include <optional>
#include <string>

namespace TestSupport {

class ScopedTimeZone {
 public:
  // zone: a tzdata name such as "Europe/Rome", or any TZ value.
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace TestSupport
