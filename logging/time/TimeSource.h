// TimeSource: where log events take their time stamps from. A source decides whether times are
// local or UTC and whether the clock is read on every call or once per tick of the millisecond
// counter (CachedTimeSource). The four built-in sources are AccurateLocalTimeSource,
// AccurateUtcTimeSource, FastLocalTimeSource and FastUtcTimeSource; the configuration names them
// "AccurateLocal", "AccurateUTC", "FastLocal" and "FastUTC" (the TimeSourceAttribute of their
// registered classes).
//
// TimeSource::Current() is the process-wide source, a FastLocalTimeSource until SetCurrent
// replaces it. It is read on every event, from any thread, and handed out as a shared_ptr: the
// reader holds the source it read for as long as it keeps the pointer (for one call in
// Current()->Time(), for a whole walk when it keeps it in a variable), however many sources
// replace it meanwhile. A replaced source is destroyed once its last reader lets go of it.
//
// A read writes only memory of the reading thread's own: each thread keeps a copy of the pointer
// with a reference count of its own, and hands out copies of that. SetCurrent takes every
// thread's copy away (so a thread that went idle keeps no replaced source), and a thread's copy
// goes with the thread. A read among the thread's last destructors, or in the handlers exit()
// runs after them, reads the source in use the slower, shared way.
//
// The sources read DateTime::Now()/UtcNow(), which go through the installed Platform::Clock
// (TestSupport::FixedClock pins them); the cached ones use Environment::TickCount()
// (TestSupport::FixedTickCount holds it still).
#pragma once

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

  // The source in use, never null; it stays alive while the caller holds the pointer.
  static std::shared_ptr<TimeSource> Current() noexcept;
  // Replaces the source in use (null is ArgumentNullException "value"; the source in use again
  // changes nothing). Readers that hold the replaced source keep it until they let go.
  static void SetCurrent(std::shared_ptr<TimeSource> source);
  // Puts the initial FastLocalTimeSource back (tests).
  static void ResetForTesting();

 protected:
  TimeSource() = default;
};

}  // namespace Inkwell::Time
