// Text of DateTime, DateTimeOffset and TimeSpan values: the standard and custom formats, with the
// culture's names, patterns and separators (DateTimeFormatInfo); the fixed forms "o", "r", "s" and
// "u" are the same under every culture. TimeSpan's "g" and "G" use the culture's decimal separator.
#include "platform/internal/DateTimeFormat.h"

#include <charconv>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TimeZoneInfo.h"
#include "platform/Wordings.h"

namespace Platform {

namespace Internal {

namespace {

// Every separator and literal in the fixed patterns is quoted, so AppendCustomDate copies it as it
// stands instead of putting in the culture's ":" or "/" separators.
constexpr std::string_view kRfc1123 = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
constexpr std::string_view kSortable = "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
constexpr std::string_view kUniversalSortable = "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";

// These divisors cut the seven-digit tick fraction down to n digits as kPowersOfTen[7 - n]. For
// example, "ff" divides by 100000 and "fffffff" divides by 1.
constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The date and TimeSpan formatters both raise this for a malformed format; the try blocks in
// AppendDate and AppendTimeSpan then cut the output back to where it was.
[[noreturn]] void ThrowInvalid() { throw FormatException(Wordings::FormatInvalidString); }

// Writes the value in decimal, left-padded with zeros to minDigits. A longer value is written
// whole: (7, 2) gives "07" and (12345, 4) gives "12345". The 24-byte buffer holds any int64_t.
void AppendDigits(std::string& out, int64_t value, int minDigits) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  const int length = static_cast<int>(result.ptr - text);
  if (minDigits > length) out.append(static_cast<size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

// The number of times format[pos] repeats from pos on.
int RepeatCount(std::string_view format, size_t pos) {
  // Starts one past pos, so the count is at least 1; in "yyyy-" at pos 0 it is 4.
  size_t end = pos + 1;
  while (end < format.size() && format[end] == format[pos]) ++end;
  return static_cast<int>(end - pos);
}

// One character (a whole UTF-8 sequence) starting at pos.
std::string_view CharacterAt(std::string_view format, size_t pos) {
  // Takes the byte length that DecodeUtf8At reports, so a multi-byte character after "\" or "%" is
  // copied whole rather than split.
  return format.substr(pos, DecodeUtf8At(format, pos).length);
}

// A quoted literal starting at the quote at `pos`: its text (with "\" escapes) is appended and
// the length of the whole quoted run returned. A missing closing quote is FormatException.
size_t AppendQuoted(std::string& out, std::string_view format, size_t pos) {
  // A literal opens with ' or ", and only the same character closes it, so a ' inside a "..."
  // literal is plain text.
  const char quote = format[pos];
  size_t i = pos + 1;
  while (i < format.size()) {
    const char ch = format[i++];
    // The returned length counts both quotes. For "'GMT'" at pos 0 the loop stops with i = 5 and
    // returns 5, which the caller adds to its index.
    if (ch == quote) return i - pos;
    if (ch == '\\') {
      // A backslash that is the last character of the format has nothing to escape.
      if (i >= format.size()) ThrowInvalid();
      out += format[i++];
    } else {
      out += ch;
    }
  }
  // Reached only when the format ends before the closing quote. The message names the quote
  // character that was left open.
  throw FormatException(Format(CultureInfo::InvariantCulture(), Wordings::FormatBadQuote, std::string_view(&quote, 1)));
}

// "+hh:mm" style offsets: tokenLength 1 "+h", 2 "+hh", 3 or more "+hh:mm".
void AppendOffset(std::string& out, int64_t offsetTicks, int tokenLength) {
  // A sign is always written, "+" for a zero offset too. For -5:30, "z" gives "-5", "zz" gives
  // "-05" and "zzz" gives "-05:30"; the one- and two-letter forms drop the minutes.
  if (offsetTicks < 0) {
    out += '-';
    offsetTicks = -offsetTicks;
  } else {
    out += '+';
  }
  const int64_t hours = offsetTicks / TimeSpan::TicksPerHour;
  const int64_t minutes = offsetTicks / TimeSpan::TicksPerMinute % 60;
  if (tokenLength <= 1) {
    AppendDigits(out, hours, 1);
    return;
  }
  AppendDigits(out, hours, 2);
  if (tokenLength >= 3) {
    out += ':';
    AppendDigits(out, minutes, 2);
  }
}

// What a date format works on: the clock time, and either the offset of a DateTimeOffset or the
// kind of a DateTime (whose offset, where a format asks for one, comes from the local zone).
struct DateValue {
  DateTime clock;
  // Set only for a DateTimeOffset, whose offsetTicks then feed z and K. For a DateTime,
  // offsetTicks stays 0 and is not read.
  bool hasOffset = false;
  int64_t offsetTicks = 0;
};

// Asks the local zone for both Local and Unspecified values, so "zzz" on an Unspecified DateTime
// still shows the local offset at that clock time.
int64_t OffsetOf(const DateValue& value) {
  if (value.hasOffset) return value.offsetTicks;
  if (value.clock.Kind() == DateTimeKind::Utc) return 0;
  return TimeZoneInfo::Local().GetUtcOffset(value.clock).Ticks();
}

// Whether "MMM"/"MMMM" take the genitive names: the format also shows the day of the month.
bool UsesGenitive(std::string_view format) {
  size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    // Quoted runs are skipped so that a "d" inside a literal does not count. An unclosed quote
    // ends the scan with false, and AppendCustomDate raises the error later.
    if (ch == '\'' || ch == '"') {
      const size_t close = format.find(ch, i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (ch == '\\') {
      i += 2;
      continue;
    }
    const int count = RepeatCount(format, i);
    // Only "d" and "dd" are the day of the month; "ddd" and longer are day names. So "dddd, dd
    // MMMM" takes genitive names and "dddd MMMM" does not.
    if (ch == 'd' && count <= 2) return true;
    i += static_cast<size_t>(count);
  }
  return false;
}

// The first character of a designator ("A" of "AM"), as format "t" shows it.
std::string_view FirstCharacter(const std::string& text) {
  // An empty designator gives empty text, so nothing is read past the end.
  if (text.empty()) return {};
  return std::string_view(text).substr(0, DecodeUtf8At(text, 0).length);
}

// Walks the format one token at a time. Each case sets tokenLength to the run it used, and the
// index moves on by that much. `start` is where this value's text begins in out, so the F case
// never removes a "." written before it. `genitive` chooses which lists of month names are used.
void AppendCustomDate(std::string& out, const DateValue& value, std::string_view format, size_t start,
                      const DateTimeFormatInfo& info, bool genitive) {
  const DateTime& clock = value.clock;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  clock.GetDate(year, month, day);
  size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    int tokenLength = 1;
    switch (ch) {
      case 'g':
        tokenLength = RepeatCount(format, i);
        out += info.EraName();
        break;
      case 'h': {
        tokenLength = RepeatCount(format, i);
        // On the 12-hour clock, hours 0 and 12 both show as 12: 00:30 under "h" gives "12", and
        // 13:05 gives "1".
        const int hour = clock.Hour() % 12;
        AppendDigits(out, hour == 0 ? 12 : hour, tokenLength >= 2 ? 2 : 1);
        break;
      }
      case 'H':
        tokenLength = RepeatCount(format, i);
        // A run longer than two, such as "HHH", is used up as one token and still writes two
        // digits.
        AppendDigits(out, clock.Hour(), tokenLength >= 2 ? 2 : 1);
        break;
      case 'm':
        tokenLength = RepeatCount(format, i);
        AppendDigits(out, clock.Minute(), tokenLength >= 2 ? 2 : 1);
        break;
      case 's':
        tokenLength = RepeatCount(format, i);
        AppendDigits(out, clock.Second(), tokenLength >= 2 ? 2 : 1);
        break;
      case 'f':
      case 'F': {
        tokenLength = RepeatCount(format, i);
        // A tick holds only seven decimal digits of the second.
        if (tokenLength > 7) ThrowInvalid();
        // Truncates and does not round. With a tick fraction of 1234567, "fff" divides by 10000
        // and writes "123".
        int64_t fraction = clock.TicksOfSecond() / kPowersOfTen[7 - tokenLength];
        if (ch == 'f') {
          AppendDigits(out, fraction, tokenLength);
          break;
        }
        int digits = tokenLength;
        // For "F", trailing zeros are dropped one digit at a time. With a fraction of 5000000,
        // "FFF" takes 500, then 50, then 5, and writes "5".
        while (digits > 0 && fraction % 10 == 0) {
          fraction /= 10;
          --digits;
        }
        // When every digit is zero, nothing is written. A "." written just before by this value is
        // then removed, so "ss.FFF" at a whole second gives "05".
        if (digits > 0) {
          AppendDigits(out, fraction, digits);
        } else if (out.size() > start && out.back() == '.') {
          // No fraction to show: the point written before it goes too.
          out.pop_back();
        }
        break;
      }
      case 't':
        tokenLength = RepeatCount(format, i);
        // "t" writes the designator's first UTF-8 character, "A" for "AM"; "tt" and longer write
        // it whole.
        if (tokenLength == 1) {
          out += FirstCharacter(clock.Hour() < 12 ? info.AMDesignator() : info.PMDesignator());
        } else {
          out += clock.Hour() < 12 ? info.AMDesignator() : info.PMDesignator();
        }
        break;
      case 'd':
        tokenLength = RepeatCount(format, i);
        // "d" gives 5 and "dd" gives 05. "ddd" gives the abbreviated name and any longer run the
        // full name, indexed by DayOfWeek with Sunday as 0.
        if (tokenLength <= 2) {
          AppendDigits(out, day, tokenLength);
        } else {
          const auto weekday = static_cast<size_t>(clock.DayOfWeek());
          out += tokenLength == 3 ? info.AbbreviatedDayNames()[weekday] : info.DayNames()[weekday];
        }
        break;
      case 'M':
        tokenLength = RepeatCount(format, i);
        if (tokenLength <= 2) {
          AppendDigits(out, month, tokenLength);
        } else {
          // Months 1..12 map to indices 0..11. The genitive lists are used when UsesGenitive found
          // a day-of-month token.
          const auto index = static_cast<size_t>(month - 1);
          if (tokenLength == 3) {
            out += genitive ? info.AbbreviatedMonthGenitiveNames()[index] : info.AbbreviatedMonthNames()[index];
          } else {
            out += genitive ? info.MonthGenitiveNames()[index] : info.MonthNames()[index];
          }
        }
        break;
      case 'y':
        tokenLength = RepeatCount(format, i);
        // Year 2009 gives "9" under "y" and "09" under "yy". "yyyyy" gives "02009".
        if (tokenLength <= 2) {
          AppendDigits(out, year % 100, tokenLength);
        } else {
          AppendDigits(out, year, tokenLength);
        }
        break;
      case 'z':
        tokenLength = RepeatCount(format, i);
        AppendOffset(out, OffsetOf(value), tokenLength);
        break;
      // Each "K" is one token, so "KK" writes it twice. A DateTimeOffset always gets "+hh:mm", Utc
      // gets "Z", Local gets the zone's offset and Unspecified gets nothing.
      case 'K':
        if (value.hasOffset) {
          AppendOffset(out, value.offsetTicks, 3);
        } else if (clock.Kind() == DateTimeKind::Utc) {
          out += 'Z';
        } else if (clock.Kind() == DateTimeKind::Local) {
          AppendOffset(out, OffsetOf(value), 3);
        }
        break;
      case ':':
        // Unquoted ":" and "/" become the culture's separators, which is why the fixed patterns
        // quote them.
        out += info.TimeSeparator();
        break;
      case '/':
        out += info.DateSeparator();
        break;
      case '\'':
      case '"':
        tokenLength = static_cast<int>(AppendQuoted(out, format, i));
        break;
      case '%': {
        // "%" makes the one character after it a custom format of its own ("%d": the day).
        if (i + 1 >= format.size() || format[i + 1] == '%') ThrowInvalid();
        // The one character after "%" is run as a format of its own, so "%d" gives the day even
        // though "d" alone is a standard format. `start` and `genitive` are passed on so that F
        // and month names behave the same.
        const std::string_view single = CharacterAt(format, i + 1);
        AppendCustomDate(out, value, single, start, info, genitive);
        tokenLength = static_cast<int>(1 + single.size());
        break;
      }
      case '\\': {
        // A trailing backslash is an error. Otherwise the next whole character is copied as it is,
        // so "\h" writes "h".
        if (i + 1 >= format.size()) ThrowInvalid();
        const std::string_view literal = CharacterAt(format, i + 1);
        out += literal;
        tokenLength = static_cast<int>(1 + literal.size());
        break;
      }
      default:
        // Any other byte, including each byte of a multi-byte character, is copied unchanged.
        out += ch;
        break;
    }
    i += static_cast<size_t>(tokenLength);
  }
}

// Builds the fixed "o" text, then adds K through the invariant culture. A Utc value at 2024-03-05
// 07:08:09.0123456 gives "2024-03-05T07:08:09.0123456Z".
void AppendRoundTrip(std::string& out, const DateValue& value) {
  const DateTime& clock = value.clock;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  clock.GetDate(year, month, day);
  AppendDigits(out, year, 4);
  out += '-';
  AppendDigits(out, month, 2);
  out += '-';
  AppendDigits(out, day, 2);
  out += 'T';
  AppendDigits(out, clock.Hour(), 2);
  out += ':';
  AppendDigits(out, clock.Minute(), 2);
  out += ':';
  AppendDigits(out, clock.Second(), 2);
  out += '.';
  AppendDigits(out, clock.TicksOfSecond(), 7);
  AppendCustomDate(out, value, "K", 0, CultureInfo::InvariantCulture().DateTimeFormat(), false);
}

// Turns a one-letter standard format into a pattern and hands it to AppendCustomDate; a longer
// format is used as a custom format. The value is taken by copy because "r", "u" and "U" replace
// its clock.
void AppendDate(std::string& out, DateValue value, std::string_view format, const CultureInfo& culture) {
  // Any exception cuts out back to this length, leaving the caller's text unchanged.
  const size_t start = out.size();
  const DateTimeFormatInfo* info = &culture.DateTimeFormat();
  // `format` is a string_view, so a joined pattern is first stored in `pattern` and format then
  // views that string.
  std::string pattern;
  try {
    if (format.empty()) {
      pattern = info->ShortDatePattern() + " " + info->LongTimePattern();
      // For an empty format, a DateTimeOffset also shows its offset.
      if (value.hasOffset) pattern += " zzz";
      format = pattern;
    } else if (format.size() == 1) {
      switch (format[0]) {
        case 'd': format = info->ShortDatePattern(); break;
        case 'D': format = info->LongDatePattern(); break;
        case 'f': format = pattern = info->LongDatePattern() + " " + info->ShortTimePattern(); break;
        case 'F': format = info->FullDateTimePattern(); break;
        case 'g': format = pattern = info->ShortDatePattern() + " " + info->ShortTimePattern(); break;
        case 'G': format = pattern = info->ShortDatePattern() + " " + info->LongTimePattern(); break;
        case 'm':
        case 'M': format = info->MonthDayPattern(); break;
        case 't': format = info->ShortTimePattern(); break;
        case 'T': format = info->LongTimePattern(); break;
        case 'y':
        case 'Y': format = info->YearMonthPattern(); break;
        case 'o':
        case 'O':
          AppendRoundTrip(out, value);
          return;
        case 's':
          format = kSortable;
          // Day and month names for "s" come from the invariant culture.
          info = &CultureInfo::InvariantCulture().DateTimeFormat();
          break;
        case 'r':
        case 'R':
        case 'u':
          // A DateTimeOffset is shown as its UTC time; a DateTime as it is.
          if (value.hasOffset) {
            // A DateTimeOffset's clock minus its offset gives UTC, marked Utc with a zero offset:
            // 10:00 at +02:00 becomes 08:00.
            value.clock = DateTime::SpecifyKind(value.clock.AddTicks(-value.offsetTicks), DateTimeKind::Utc);
            value.offsetTicks = 0;
          }
          format = format[0] == 'u' ? kUniversalSortable : kRfc1123;
          info = &CultureInfo::InvariantCulture().DateTimeFormat();
          break;
        case 'U':
          // "U" raises FormatException for a DateTimeOffset. A DateTime goes through
          // ToUniversalTime, which takes an Unspecified value as local time.
          if (value.hasOffset) ThrowInvalid();
          value.clock = value.clock.ToUniversalTime();
          format = info->FullDateTimePattern();
          break;
        default:
          ThrowInvalid();
      }
    }
    // Genitive use is decided on the final pattern, so a culture's "D" pattern containing "dd
    // MMMM" gets genitive month names.
    AppendCustomDate(out, value, format, start, *info, UsesGenitive(format));
  } catch (...) {
    out.resize(start);
    throw;
  }
}

// ---- TimeSpan ------------------------------------------------------------------------------------

struct TimeParts {
  bool negative = false;
  uint64_t days = 0;
  unsigned hours = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
  unsigned fraction = 0;  // ticks past the second
};

TimeParts Split(TimeSpan value) {
  const int64_t ticks = value.Ticks();
  // The magnitude in unsigned arithmetic, so MinValue needs no special case.
  const uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
  const uint64_t timeOfDay = magnitude % TimeSpan::TicksPerDay;
  TimeParts parts;
  parts.negative = ticks < 0;
  parts.days = magnitude / TimeSpan::TicksPerDay;
  parts.hours = static_cast<unsigned>(timeOfDay / TimeSpan::TicksPerHour);
  parts.minutes = static_cast<unsigned>(timeOfDay / TimeSpan::TicksPerMinute % 60);
  parts.seconds = static_cast<unsigned>(timeOfDay / TimeSpan::TicksPerSecond % 60);
  // Fraction is 0..9999999, hours 0..23, and minutes and seconds 0..59.
  parts.fraction = static_cast<unsigned>(timeOfDay % TimeSpan::TicksPerSecond);
  return parts;
}

// The unsigned twin of AppendDigits, used for days, which are uint64_t.
void AppendUnsigned(std::string& out, uint64_t value, int minDigits) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  const int length = static_cast<int>(result.ptr - text);
  if (minDigits > length) out.append(static_cast<size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

// "c": [-][d.]hh:mm:ss[.fffffff]; "g": [-][d:]h:mm:ss[.FFFFFFF]; "G": [-]d:hh:mm:ss.fffffff.
void AppendStandardTimeSpan(std::string& out, const TimeParts& parts, char kind, const std::string& decimalSeparator) {
  // For -1 d 02:03:04.5: "c" gives "-1.02:03:04.5000000", "g" gives "-1:2:03:04.5" and "G" gives
  // "-1:02:03:04.5000000". Only "g" and "G" use the culture's separator.
  if (parts.negative) out += '-';
  if (kind == 'c') {
    if (parts.days != 0) {
      AppendUnsigned(out, parts.days, 1);
      out += '.';
    }
    AppendUnsigned(out, parts.hours, 2);
  } else if (kind == 'g') {
    if (parts.days != 0) {
      AppendUnsigned(out, parts.days, 1);
      out += ':';
    }
    AppendUnsigned(out, parts.hours, 1);
  } else {
    AppendUnsigned(out, parts.days, 1);
    out += ':';
    AppendUnsigned(out, parts.hours, 2);
  }
  out += ':';
  AppendUnsigned(out, parts.minutes, 2);
  out += ':';
  AppendUnsigned(out, parts.seconds, 2);
  if (kind == 'c') {
    if (parts.fraction != 0) {
      out += '.';
      AppendUnsigned(out, parts.fraction, 7);
    }
  } else if (kind == 'g') {
    if (parts.fraction != 0) {
      unsigned fraction = parts.fraction;
      int digits = 7;
      // The loop ends because the fraction has already been checked to be nonzero.
      while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
      }
      out += decimalSeparator;
      AppendUnsigned(out, fraction, digits);
    }
  } else {
    out += decimalSeparator;
    AppendUnsigned(out, parts.fraction, 7);
  }
}

// Custom TimeSpan formats: d..dddddddd, h, hh, m, mm, s, ss, f..fffffff, F..FFFFFFF, quoted
// literals, "\" and "%". Any other character is FormatException; the sign is never written.
void AppendCustomTimeSpan(std::string& out, const TimeParts& parts, std::string_view format) {
  size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    int tokenLength = 1;
    switch (ch) {
      case 'h':
      case 'm':
      case 's':
        tokenLength = RepeatCount(format, i);
        // Runs of three or more such as "hhh" are invalid. A single letter is written without
        // padding.
        if (tokenLength > 2) ThrowInvalid();
        AppendUnsigned(out, ch == 'h' ? parts.hours : ch == 'm' ? parts.minutes : parts.seconds, tokenLength);
        break;
      case 'd':
        tokenLength = RepeatCount(format, i);
        // "dddddddd" pads the days to eight digits; a larger count is written whole.
        if (tokenLength > 8) ThrowInvalid();
        AppendUnsigned(out, parts.days, tokenLength);
        break;
      case 'f':
      case 'F': {
        tokenLength = RepeatCount(format, i);
        if (tokenLength > 7) ThrowInvalid();
        int64_t fraction = parts.fraction / kPowersOfTen[7 - tokenLength];
        if (ch == 'f') {
          AppendDigits(out, fraction, tokenLength);
          break;
        }
        int digits = tokenLength;
        while (digits > 0 && fraction % 10 == 0) {
          fraction /= 10;
          --digits;
        }
        if (digits > 0) AppendDigits(out, fraction, digits);
        break;
      }
      case '\'':
      case '"':
        tokenLength = static_cast<int>(AppendQuoted(out, format, i));
        break;
      case '%': {
        if (i + 1 >= format.size() || format[i + 1] == '%') ThrowInvalid();
        const std::string_view single = CharacterAt(format, i + 1);
        AppendCustomTimeSpan(out, parts, single);
        tokenLength = static_cast<int>(1 + single.size());
        break;
      }
      case '\\': {
        if (i + 1 >= format.size()) ThrowInvalid();
        const std::string_view literal = CharacterAt(format, i + 1);
        out += literal;
        tokenLength = static_cast<int>(1 + literal.size());
        break;
      }
      default:
        // Unquoted separators are invalid too, so a ":" has to be written as "hh\:mm" or
        // "hh':'mm".
        ThrowInvalid();
    }
    i += static_cast<size_t>(tokenLength);
  }
}

}  // namespace

void AppendDateTime(std::string& out, DateTime value, std::string_view format, const CultureInfo& culture) {
  // With no offset, the DateTime's kind decides what z and K write.
  AppendDate(out, DateValue{value, false, 0}, format, culture);
}

void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value, std::string_view format,
                          const CultureInfo& culture) {
  AppendDate(out, DateValue{value.DateTime(), true, value.Offset().Ticks()}, format, culture);
}

void AppendTimeSpan(std::string& out, TimeSpan value, std::string_view format, const CultureInfo& culture) {
  const TimeParts parts = Split(value);
  // The decimal separator is read only by "g" and "G".
  const std::string& decimalSeparator = culture.NumberFormat().NumberDecimalSeparator();
  if (format.empty()) {
    AppendStandardTimeSpan(out, parts, 'c', decimalSeparator);
    return;
  }
  if (format.size() == 1) {
    switch (format[0]) {
      case 'c':
      case 't':
      case 'T': AppendStandardTimeSpan(out, parts, 'c', decimalSeparator); return;
      case 'g': AppendStandardTimeSpan(out, parts, 'g', decimalSeparator); return;
      case 'G': AppendStandardTimeSpan(out, parts, 'G', decimalSeparator); return;
      // A custom format must be at least two characters long, so a single letter such as "h" has
      // to be written as "%h".
      default: ThrowInvalid();
    }
  }
  const size_t start = out.size();
  // A custom format can fail partway through, so text written before the error is cut back.
  try {
    AppendCustomTimeSpan(out, parts, format);
  } catch (...) {
    out.resize(start);
    throw;
  }
}

}  // namespace Internal

// ---- The ToString members ---------------------------------------------------------------------

std::string DateTime::ToString() const { return ToString({}, CultureInfo::CurrentCulture()); }
// Without a culture, the current culture supplies the names and patterns.
std::string DateTime::ToString(std::string_view format) const { return ToString(format, CultureInfo::CurrentCulture()); }
std::string DateTime::ToString(std::string_view format, const CultureInfo& culture) const {
  std::string out;
  Internal::AppendDateTime(out, *this, format, culture);
  return out;
}

std::string DateTimeOffset::ToString() const { return ToString({}, CultureInfo::CurrentCulture()); }
std::string DateTimeOffset::ToString(std::string_view format) const {
  return ToString(format, CultureInfo::CurrentCulture());
}
std::string DateTimeOffset::ToString(std::string_view format, const CultureInfo& culture) const {
  std::string out;
  Internal::AppendDateTimeOffset(out, *this, format, culture);
  return out;
}

std::string TimeSpan::ToString() const {
  std::string out;
  // The parameterless form uses the invariant culture, while ToString(format) uses the current
  // one.
  Internal::AppendTimeSpan(out, *this, {}, CultureInfo::InvariantCulture());
  return out;
}
std::string TimeSpan::ToString(std::string_view format) const { return ToString(format, CultureInfo::CurrentCulture()); }
std::string TimeSpan::ToString(std::string_view format, const CultureInfo& culture) const {
  std::string out;
  Internal::AppendTimeSpan(out, *this, format, culture);
  return out;
}

}  // namespace Platform
