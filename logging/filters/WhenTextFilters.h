// The four text-comparison filters. Each renders its layout for the event and compares the text
// ordinally (byte for byte on UTF-8, the same answer as comparing UTF-16 units), ignoring case when
// IgnoreCase is set:
//
//   "whenContains"     WhenContainsFilter     Action when Substring is not empty and occurs
//   "whenNotContains"  WhenNotContainsFilter  Action when Substring is not empty and does not occur
//   "whenEqual"        WhenEqualFilter        Action when the text equals CompareTo
//   "whenNotEqual"     WhenNotEqualFilter     Action when the text differs from CompareTo
//
// Otherwise Neutral. An empty Substring never matches, for both contains filters.
//
// Threads: stateless per event. The options are set while the configuration is built, before the
// filter checks events.
//
// Example:
//   auto filter = std::make_shared<WhenContainsFilter>();
//   filter->SetLayout(Layouts::Layout::FromString("${message}"));
//   filter->SetSubstring("password");
//   filter->SetIgnoreCase(true);
//   filter->SetAction(FilterResult::Ignore);
#pragma once

#include <string>
#include <utility>

#include "logging/filters/LayoutBasedFilter.h"

namespace Inkwell::Filters {

class WhenContainsFilter : public LayoutBasedFilter {
 public:
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool ignoreCase) noexcept { ignoreCase_ = ignoreCase; }
  const std::string& Substring() const noexcept { return substring_; }
  void SetSubstring(std::string substring) { substring_ = std::move(substring); }

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  std::string substring_;
  bool ignoreCase_ = false;
};

class WhenNotContainsFilter : public LayoutBasedFilter {
 public:
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool ignoreCase) noexcept { ignoreCase_ = ignoreCase; }
  const std::string& Substring() const noexcept { return substring_; }
  void SetSubstring(std::string substring) { substring_ = std::move(substring); }

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  std::string substring_;
  bool ignoreCase_ = false;
};

class WhenEqualFilter : public LayoutBasedFilter {
 public:
  // The filter's CompareTo setting; Object's ordering comparison stays callable beside it.
  using LayoutBasedFilter::CompareTo;
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool ignoreCase) noexcept { ignoreCase_ = ignoreCase; }
  const std::string& CompareTo() const noexcept { return compareTo_; }
  void SetCompareTo(std::string compareTo) { compareTo_ = std::move(compareTo); }

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  std::string compareTo_;
  bool ignoreCase_ = false;
};

class WhenNotEqualFilter : public LayoutBasedFilter {
 public:
  // The filter's CompareTo setting; Object's ordering comparison stays callable beside it.
  using LayoutBasedFilter::CompareTo;
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool ignoreCase) noexcept { ignoreCase_ = ignoreCase; }
  const std::string& CompareTo() const noexcept { return compareTo_; }
  void SetCompareTo(std::string compareTo) { compareTo_ = std::move(compareTo); }

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  std::string compareTo_;
  bool ignoreCase_ = false;
};

}  // namespace Inkwell::Filters
