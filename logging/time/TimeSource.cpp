#include "logging/time/TimeSource.h"

#include <utility>

#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/time/FastLocalTimeSource.h"
#include "platform/Exception.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Time {

namespace {

// The source in use, and the initial one (for ResetForTesting). Made on first use, never destroyed.
struct CurrentSource {
  CurrentSource() : initial(std::make_shared<FastLocalTimeSource>()), current(initial) {}

  const std::shared_ptr<TimeSource> initial;
  Internal::PublishedPointer<TimeSource> current;
};

CurrentSource& State() {
  static CurrentSource* const state = new CurrentSource();
  return *state;
}

}  // namespace

std::string TimeSource::ToString() const {
  Internal::RegisterLibrary();
  const Platform::TypeInfo& type = GetType();
  if (const Platform::Attribute* name = type.FindAttribute("Inkwell.Time.TimeSourceAttribute", false)) {
    return name->Argument(0).ToString() + " (time source)";
  }
  return std::string(type.Name());
}

std::shared_ptr<TimeSource> TimeSource::Current() noexcept { return State().current.Load(); }

void TimeSource::SetCurrent(std::shared_ptr<TimeSource> source) {
  if (!source) throw Platform::ArgumentNullException("value");
  State().current.Store(std::move(source));  // a reader that holds the replaced one keeps it
}

void TimeSource::ResetForTesting() { State().current.Store(State().initial); }

}  // namespace Inkwell::Time
