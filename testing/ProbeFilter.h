// ProbeFilter: a filter double. It answers a fixed FilterResult (or fails with
// InvalidOperationException "Probe filter failure") for every event, or what a function of the
// event answers, and counts the calls and keeps the messages it saw. Safe from several threads.
//
// Example:
//   auto filter = std::make_shared<TestSupport::ProbeFilter>(Inkwell::Filters::FilterResult::Ignore);
//   rule->Filters().Add(filter);
//   ... log ...
//   EXPECT_EQ(filter->Calls(), 1);
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/filters/Filter.h"
#include "logging/filters/FilterResult.h"

namespace TestSupport {

class ProbeFilter : public Inkwell::Filters::Filter {
 public:
  using FilterResult = Inkwell::Filters::FilterResult;
  using Decider = std::function<FilterResult(const Inkwell::LogEventInfo&)>;

  explicit ProbeFilter(FilterResult result = FilterResult::Neutral);

  // The answer for every later event (and no failure).
  void SetResult(FilterResult result);
  // Every later event fails (true) or not.
  void SetFailing(bool failing);
  // A function answers every later event (it may throw); empty restores the fixed answer.
  void SetDecider(Decider decider);

  int Calls() const noexcept { return calls_.load(); }
  // The formatted messages of the events checked, in order.
  std::vector<std::string> Messages() const;

 protected:
  FilterResult Check(const Inkwell::LogEventInfo& logEvent) override;

 private:
  mutable std::mutex mutex_;
  FilterResult result_;
  bool failing_ = false;
  Decider decider_;
  std::vector<std::string> messages_;
  std::atomic<int> calls_{0};
};

}  // namespace TestSupport
