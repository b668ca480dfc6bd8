// File: mime/utils/DateUtils.h
//
// The date-time text of a Date header (RFC 5322), written with culture-invariant rules.
//
// Example:
//   DateUtils::FormatDate(DateTimeOffset(2023, 1, 1, 9, 5, 3, TimeSpan::FromHours(1)));
//   // "Sun, 01 Jan 2023 09:05:03 +0100"
#pragma once

#include <string>

#include "platform/DateTimeOffset.h"

namespace Missive::Utils {

class DateUtils {
 public:
  // FormatDate: day name, day, month name, four-digit year, time and zone, every field as seen in
  // the value's own offset. The zone's sign is the offset's ("-0030" for half an hour west of UTC);
  // fractions of a second are dropped.
  static std::string FormatDate(const Platform::DateTimeOffset& date);
};

}  // namespace Missive::Utils
