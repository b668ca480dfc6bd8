// FilterFixtures: filters made by registered name with their options set from text, as a
// configuration makes them, and events at hand-set times (header only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/filters/Filter.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"
#include "platform/Value.h"

namespace TestSupport::FilterTests {

using Option = std::pair<std::string, std::string>;

// A filter created by its registered name, each option set from text as a configuration does.
inline std::shared_ptr<Inkwell::Filters::Filter> MakeFilter(std::string_view name, const std::vector<Option>& options) {
  Inkwell::Internal::RegisterLibrary();
  auto& items = Inkwell::Config::ConfigurationItemFactory::Default();
  auto filter = Inkwell::Config::FactoryExtensions::CreateInstanceAs<Inkwell::Filters::Filter>(items.FilterFactory(), name);
  for (const auto& [option, text] : options) {
    const Platform::PropertyDescriptor* property = Inkwell::Config::PropertyHelper::TryGetPropertyInfo(items, *filter, option);
    if (property == nullptr) {
      ADD_FAILURE() << name << " has no option " << option;
      continue;
    }
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*filter, *property, text, items);
  }
  return filter;
}

// An event `seconds` (fractions allowed) after a fixed UTC instant.
inline std::shared_ptr<Inkwell::LogEventInfo> EventAt(double seconds, const Inkwell::LogLevel& level, std::string message,
                                                      std::vector<Platform::Value> parameters = {}) {
  static const Platform::DateTime origin(2024, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc);
  auto event = std::make_shared<Inkwell::LogEventInfo>(level, "Quillon.Filters", nullptr, std::move(message),
                                                       std::move(parameters));
  event->SetTimeStamp(origin.AddTicks(static_cast<int64_t>(seconds * Platform::TimeSpan::TicksPerSecond)));
  return event;
}

}  // namespace TestSupport::FilterTests
