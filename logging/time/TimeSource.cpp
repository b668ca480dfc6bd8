#include "logging/time/TimeSource.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "logging/time/FastLocalTimeSource.h"
#include "platform/Exception.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Time {

namespace {

// The source in use, and every source ever installed (so a reader that fetched one just before
// it was replaced can go on using it). Made on first use, never destroyed.
struct CurrentSource {
  CurrentSource() : initial(std::make_shared<FastLocalTimeSource>()) {
    installed.push_back(initial);
    current.store(initial.get(), std::memory_order_release);
  }

  std::atomic<TimeSource*> current{nullptr};
  std::shared_ptr<TimeSource> initial;
  std::mutex mutex;  // guards installed
  std::vector<std::shared_ptr<TimeSource>> installed;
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

TimeSource& TimeSource::Current() noexcept { return *State().current.load(std::memory_order_acquire); }

void TimeSource::SetCurrent(std::shared_ptr<TimeSource> source) {
  if (!source) throw Platform::ArgumentNullException("value");
  CurrentSource& state = State();
  std::lock_guard lock(state.mutex);
  TimeSource* raw = source.get();
  if (std::find(state.installed.begin(), state.installed.end(), source) == state.installed.end()) {
    state.installed.push_back(std::move(source));
  }
  state.current.store(raw, std::memory_order_release);
}

void TimeSource::ResetForTesting() {
  CurrentSource& state = State();
  std::lock_guard lock(state.mutex);
  state.current.store(state.initial.get(), std::memory_order_release);
}

}  // namespace Inkwell::Time
