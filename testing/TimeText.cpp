/*
 * Writes DateTime and DateTimeOffset values as fixed texts: the date and clock with seven
 * fractional digits, followed by the kind or by the signed offset.
 */
#include "testing/TimeText.h"

#include <cstdio>
#include <cstdlib>

namespace TestSupport {

namespace {

std::string ClockText(Platform::DateTime value) {
  int32_t year = 0, month = 0, day = 0;
  value.GetDate(year, month, day);
  char buffer[40];
  // The ticks are zero-padded to seven digits, so 1234 ticks of the second print as ".0001234".
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%07d", year, month, day, value.Hour(),
                value.Minute(), value.Second(), value.TicksOfSecond());
  return buffer;
}

}  // namespace

std::string Describe(Platform::DateTime value) {
  // Any kind other than Utc or Local is written as Unspecified.
  const char* kind = value.Kind() == Platform::DateTimeKind::Utc     ? "Utc"
                     : value.Kind() == Platform::DateTimeKind::Local ? "Local"
                                                                     : "Unspecified";
  return ClockText(value) + " " + kind;
}

std::string Describe(const Platform::DateTimeOffset& value) {
  int32_t minutes = value.OffsetMinutes();
  char offset[16];
  // The sign is printed once and the magnitude is split, so -330 minutes gives " -05:30".
  std::snprintf(offset, sizeof offset, " %c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  return ClockText(value.DateTime()) + offset;
}

}  // namespace TestSupport
