// Filter: the abstract base of the filters that decide, per event and per rule, whether an event
// goes on to the rule's targets (the condition filter, the text-comparison filters, the
// repetition filter derive from it).
//
// Action is the result a filter gives when its test holds (default Neutral); derived classes
// implement Check. The write path asks GetFilterResult, which calls Check; a filter that throws is
// handled there (the element is ignored), not here.
//
// Threads: one filter serves every thread that logs through its rule. Action is set while the
// configuration is built and read on logging threads (an atomic); Check keeps no per-call state in
// the filter unless the derived class locks it.
//
// Example:
//   class OnlyErrors : public Inkwell::Filters::Filter {
//    protected:
//     FilterResult Check(const LogEventInfo& e) override {
//       return e.Level() >= LogLevel::Error ? FilterResult::Neutral : Action();
//     }
//   };
#pragma once

#include <atomic>

#include "logging/LogEventInfo.h"
#include "logging/filters/FilterResult.h"
#include "platform/Object.h"

namespace Inkwell::Filters {

class Filter : public Platform::Object {
 public:
  ~Filter() override = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // The result given when the filter's test holds.
  FilterResult Action() const noexcept { return action_.load(std::memory_order_relaxed); }
  void SetAction(FilterResult action) noexcept { action_.store(action, std::memory_order_relaxed); }

  // The filter's answer for the event (Check).
  FilterResult GetFilterResult(const LogEventInfo& logEvent) { return Check(logEvent); }

 protected:
  Filter() = default;

  virtual FilterResult Check(const LogEventInfo& logEvent) = 0;

 private:
  std::atomic<FilterResult> action_{FilterResult::Neutral};
};

}  // namespace Inkwell::Filters
