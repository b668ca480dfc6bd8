// A clock that stands still until told to move, installed for the whole process while the object
// lives (the previous clock comes back when it is destroyed). Reading it is safe from any thread.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace TestSupport {

class FixedClock {
 public:
  // A Local value is converted to UTC; other kinds' ticks are taken as UTC.
  explicit FixedClock(Platform::DateTime utcNow);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  Platform::DateTime UtcNow() const;
  void Set(Platform::DateTime utcNow);
  void Advance(Platform::TimeSpan by);

 private:
  class Source;
  std::shared_ptr<Source> source_;
  std::shared_ptr<const Platform::Clock> previous_;
};

}  // namespace TestSupport
