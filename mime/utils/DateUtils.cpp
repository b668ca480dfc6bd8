/*
 * Builds the Date header text "Ddd, DD Mon YYYY hh:mm:ss ±hhmm" field by field from the local
 * fields of a DateTimeOffset and its offset in minutes. Fixed name tables and zero-padded digits
 * keep the output free of any culture.
 */
#include "mime/utils/DateUtils.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace Missive::Utils {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Writes exactly digits digits, filling from the right with zero padding, so 5 with 2 digits gives
// "05". Higher digits that do not fit are dropped.
void AppendDigits(std::string& out, int32_t value, int digits) {
  char buffer[8];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<size_t>(digits));
}

}  // namespace

std::string DateUtils::FormatDate(const Platform::DateTimeOffset& date) {
  const Platform::DateTime local = date.DateTime();
  std::string text;
  text.reserve(32);
  text.append(kDays[static_cast<size_t>(local.DayOfWeek())]);
  text.append(", ");
  AppendDigits(text, local.Day(), 2);
  text.push_back(' ');
  // Month runs from 1 to 12, so one is taken away to index kMonths.
  text.append(kMonths[static_cast<size_t>(local.Month() - 1)]);
  text.push_back(' ');
  AppendDigits(text, local.Year(), 4);
  text.push_back(' ');
  AppendDigits(text, local.Hour(), 2);
  text.push_back(':');
  AppendDigits(text, local.Minute(), 2);
  text.push_back(':');
  AppendDigits(text, local.Second(), 2);
  text.push_back(' ');
  const int32_t offset = date.OffsetMinutes();
  // The sign comes from the whole offset in minutes, so -30 minutes gives "-0030" even though its
  // hour part is zero.
  text.push_back(offset < 0 ? '-' : '+');
  const int32_t magnitude = std::abs(offset);
  // For example, 345 minutes gives hours 5 and minutes 45, written "0545".
  AppendDigits(text, magnitude / 60, 2);
  AppendDigits(text, magnitude % 60, 2);
  return text;
}

}  // namespace Missive::Utils
