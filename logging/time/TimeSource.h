// TimeSource: where log events take their time stamps from. A source decides whether times are
// local or UTC and whether the clock is read on every call or once per tick of the millisecond
// counter (CachedTimeSource). The four built-in sources are AccurateLocalTimeSource,
// AccurateUtcTimeSource, FastLocalTimeSource and FastUtcTimeSource; the configuration names them
// "AccurateLocal", "AccurateUTC", "FastLocal" and "FastUTC" (the TimeSourceAttribute of their
// registered classes).
//
// TimeSource::Current() is the process-wide source, a FastLocalTimeSource until SetCurrent
// replaces it. It is read without a lock on every event, so the reference it gives is for one call
// (Current().Time()): a replaced source is kept alive until kReplacedSourcesKept newer ones have
// replaced it, which gives a reader that fetched it just before the change ample time to finish,
// while a process that installs a source at every configuration reload keeps a bounded number.
//
// The sources read DateTime::Now()/UtcNow(), which go through the installed Platform::Clock
// (TestSupport::FixedClock pins them); the cached ones use Environment::TickCount()
// (TestSupport::FixedTickCount holds it still).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/DateTime.h"
#include "platform/Object.h"

namespace Inkwell::Time {

class TimeSource : public Platform::Object {
 public:
  ~TimeSource() override = default;

  // The current time of this source. Safe from any thread.
  virtual Platform::DateTime Time() const = 0;
  // A system time converted to this source's kind (local or UTC).
  virtual Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const = 0;
  // The registered name of the source's class followed by " (time source)"; a class without a
  // registered name gives its type name.
  std::string ToString() const override;

  // How many replaced sources stay alive (the newest ones).
  static constexpr std::size_t kReplacedSourcesKept = 8;

  // The source in use. Use the reference for one call; do not keep it.
  static TimeSource& Current() noexcept;
  // Replaces the source in use (null is ArgumentNullException "value"; the source in use again
  // changes nothing). The replaced source stays alive until kReplacedSourcesKept newer ones replaced it.
  static void SetCurrent(std::shared_ptr<TimeSource> source);
  // Puts the initial FastLocalTimeSource back (tests).
  static void ResetForTesting();

 protected:
  TimeSource() = default;
};

}  // namespace Inkwell::Time
