// Date, offset and time-span parsing on arbitrary text: no crash, only FormatException and
// OverflowException, and every parsed value formats and parses back to itself in the round-trip
// form. The first byte picks the culture and the parse (general or exact); for exact parses the
// text runs up to the first byte 0x01 and the format follows it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <time.h>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"

namespace {

const char* const kCultures[] = {"", "en-US", "it-IT", "de-DE", "ru-RU", "ja-JP", "tr-TR", "ar-SA"};

// Round trips compare instants; a fixed zone keeps local times free of repeated hours.
const bool kUtc = [] {
  setenv("TZ", "UTC0", 1);
  tzset();
  return true;
}();

void CheckDateTime(Platform::DateTime value) {
  const auto& invariant = Platform::CultureInfo::InvariantCulture();
  const Platform::DateTime again = Platform::DateTime::ParseExact(value.ToString("o", invariant), "o", invariant);
  if (again.Ticks() != value.Ticks() || again.Kind() != value.Kind()) std::abort();
}

void CheckOffset(const Platform::DateTimeOffset& value) {
  const auto& invariant = Platform::CultureInfo::InvariantCulture();
  if (!Platform::DateTimeOffset::ParseExact(value.ToString("o", invariant), "o", invariant).EqualsExact(value)) std::abort();
}

void CheckSpan(Platform::TimeSpan value) {
  const auto& invariant = Platform::CultureInfo::InvariantCulture();
  if (Platform::TimeSpan::ParseExact(value.ToString("c", invariant), "c", invariant) != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kUtc;
  if (size == 0) return 0;
  const Platform::CultureInfo& culture = Platform::CultureInfo::GetCultureInfo(kCultures[data[0] % 8]);
  const bool exact = (data[0] & 0x08) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view format;
  if (exact) {
    const size_t split = text.find('\x01');
    if (split == std::string_view::npos) return 0;
    format = text.substr(split + 1);
    text = text.substr(0, split);
  }
  try {
    Platform::DateTime date;
    if (exact ? Platform::DateTime::TryParseExact(text, format, culture, date)
              : Platform::DateTime::TryParse(text, culture, date)) {
      CheckDateTime(date);
    }
    Platform::DateTimeOffset offset;
    if (exact ? Platform::DateTimeOffset::TryParseExact(text, format, culture, offset)
              : Platform::DateTimeOffset::TryParse(text, culture, offset)) {
      CheckOffset(offset);
    }
    Platform::TimeSpan span;
    if (exact ? Platform::TimeSpan::TryParseExact(text, format, culture, span)
              : Platform::TimeSpan::TryParse(text, culture, span)) {
      CheckSpan(span);
    }
    if (!exact) {
      try {
        (void)Platform::TimeSpan::Parse(text, culture);
      } catch (const Platform::FormatException&) {
      } catch (const Platform::OverflowException&) {
      }
    }
  } catch (const Platform::FormatException&) {
    // Only a malformed format may raise from a Try form; never an invalid text.
    if (!exact) std::abort();
  }
  return 0;
}
