// Events for layout and renderer tests.
//
//   FixedStamp()            2024-03-05 14:07:09.1234567, local kind
//   MakeEvent(...)          an event at kFixedStamp with a level, logger name, message template,
//                           parameters and an optional exception
//   FixedZone               the time zone tests with kFixedStamp run under ("Europe/Rome"); set it
//                           with ScopedTimeZone (single-threaded tests only)
//
// Example:
//   TestSupport::ScopedTimeZone zone(TestSupport::LogEvents::FixedZone);
//   auto event = TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Quillon.MyLog", "Converted {0} files", {3});
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "platform/DateTime.h"
#include "platform/Value.h"

namespace TestSupport::LogEvents {

inline constexpr const char* FixedZone = "Europe/Rome";

inline Platform::DateTime FixedStamp() {
  return Platform::DateTime(Platform::DateTime(2024, 3, 5, 14, 7, 9, Platform::DateTimeKind::Local).Ticks() + 1234567,
                            Platform::DateTimeKind::Local);
}

inline std::shared_ptr<Inkwell::LogEventInfo> MakeEvent(const Inkwell::LogLevel& level, std::string loggerName,
                                                        std::string message, std::vector<Platform::Value> parameters = {},
                                                        std::exception_ptr exception = nullptr) {
  auto event = std::make_shared<Inkwell::LogEventInfo>(level, std::move(loggerName), nullptr, std::move(message),
                                                       std::move(parameters), std::move(exception));
  event->SetTimeStamp(FixedStamp());
  return event;
}

}  // namespace TestSupport::LogEvents
