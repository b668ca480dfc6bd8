// The composite-format parser on arbitrary format texts, with one argument of each kind: no crash,
// no exception other than FormatException, AppendFormat either appends exactly what Format returns
// or leaves the output as it was, and a well-formed UTF-8 format gives well-formed UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A precision or a width may ask for up to a million characters per hole; short inputs keep
  // each run quick.
  if (size > 512) return 0;
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  const CultureInfo& culture = CultureInfo::InvariantCulture();
  static const DateTime date(2024, 2, 29, 23, 59, 58, 765, DateTimeKind::Utc);
  static const DateTimeOffset offsetDate(2001, 9, 9, 1, 46, 40, TimeSpan(-3, -30, 0));
  static const TimeSpan span = TimeSpan(-1, 2, 3, 4, 5);
  static const Guid guid(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
  const std::optional<int> absent;

  auto append = [&](std::string& out) {
    AppendFormat(out, culture, format, -42, UINT64_MAX, -1234.5678, 0.1f, "h\xC3\xA9llo", true, date, offsetDate, span,
                 guid, absent, U'\U0001F600', int8_t{-128}, 0.0);
  };
  std::string first = "prefix";
  bool failed = false;
  try {
    append(first);
  } catch (const FormatException&) {
    failed = true;
  } catch (...) {
    std::abort();
  }
  std::string second;
  try {
    append(second);
  } catch (const FormatException&) {
    if (!failed) std::abort();
    if (first != "prefix") std::abort();
    return 0;
  } catch (...) {
    std::abort();
  }
  if (failed || first != "prefix" + second) std::abort();
  if (IsValidUtf8(format) && !IsValidUtf8(second)) std::abort();
  return 0;
}
