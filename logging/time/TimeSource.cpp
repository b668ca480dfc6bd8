#include "logging/time/TimeSource.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "logging/time/FastLocalTimeSource.h"
#include "platform/Exception.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Time {

namespace {

// The source in use, and the sources it replaced last (at most kReplacedSourcesKept, newest last),
// so a reader that fetched one just before it was replaced can finish its call. Made on first use,
// never destroyed.
struct CurrentSource {
  CurrentSource() : initial(std::make_shared<FastLocalTimeSource>()), installed(initial) {
    current.store(initial.get(), std::memory_order_release);
  }

  // Under the lock: makes `source` the one in use and keeps the one it replaces for a while.
  void Install(std::shared_ptr<TimeSource> source) {
    if (source == installed) return;
    std::erase(replaced, source);  // back in use: kept as the current one
    replaced.push_back(std::move(installed));
    while (replaced.size() > TimeSource::kReplacedSourcesKept) replaced.pop_front();
    installed = std::move(source);
    current.store(installed.get(), std::memory_order_release);
  }

  std::atomic<TimeSource*> current{nullptr};
  const std::shared_ptr<TimeSource> initial;
  std::mutex mutex;  // guards installed and replaced
  std::shared_ptr<TimeSource> installed;
  std::deque<std::shared_ptr<TimeSource>> replaced;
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
  state.Install(std::move(source));
}

void TimeSource::ResetForTesting() {
  CurrentSource& state = State();
  std::lock_guard lock(state.mutex);
  state.Install(state.initial);
}

}  // namespace Inkwell::Time
