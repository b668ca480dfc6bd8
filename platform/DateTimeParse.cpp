// Parsing of DateTime, DateTimeOffset and TimeSpan text under a culture.
//
// Exact parsing walks a custom or standard format as the formatter does. General parsing tries, in
// order: ISO 8601 ("yyyy-MM-dd", then "T" or a space and "HH:mm[:ss[.fraction]]", then "Z" or an
// offset), the culture's own standard patterns (short and long date, month-day, year-month, each
// alone or followed by the long or short time; the times alone), the same patterns of the invariant
// culture ("MM/dd/yyyy HH:mm:ss" and its family) and the RFC 1123 form; white space may differ, day
// and month numbers may have one or two digits, a year two or four, seconds may carry a fraction,
// and a zone ("Z", "GMT", "+hh:mm", "+hhmm", "+hh") may follow. A DateTime parsed from text with a
// zone is that instant as a Local value; without one it is Unspecified.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// The separators are quoted so culture separators never replace them; 'o' uses this pattern with
// the invariant names. In exact mode, seven f need exactly seven digits, and K may be absent.
constexpr std::string_view kRoundTrip = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
// "GMT" is a literal here; the callers then mark the result as UTC.
constexpr std::string_view kRfc1123 = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
constexpr std::string_view kSortable = "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
// The trailing "Z" is only a literal; the zone is set to UTC by the caller.
constexpr std::string_view kUniversalSortable = "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
// Indexed by 7 minus the digit count, it scales a fraction to ticks, of which there are 10^7 per
// second. For example, ".5" has one digit, giving 5 × 10^6 = 5000000 ticks, or half a second.
constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// None leaves the value without a zone. Utc and Offset both use offsetMinutes, which is 0 for Utc.
enum class Zone { None, Utc, Offset };

// -1 marks a field that was not seen. SetOnce relies on this to detect conflicts, and ClockTicks
// fills in defaults for such fields.
struct Parsed {
  int year = -1;
  int month = -1;
  int day = -1;
  int hour = -1;
  int minute = -1;
  int second = -1;
  int64_t fraction = 0;  // ticks within the second
  // Set when "h" was used, so the hour must lie between 1 and 12 and is then mapped through the
  // designator.
  bool twelveHour = false;
  int pm = -1;  // -1 no designator, 0 AM, 1 PM
  // The index of the day name that was parsed; ClockTicks compares it with the DayOfWeek of the
  // date.
  int dayOfWeek = -1;
  Zone zone = Zone::None;
  int offsetMinutes = 0;
};

// A cursor over the text being parsed.
class Cursor {
 public:
  // Only a view is held, so the parsed text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Position() const { return pos_; }
  void Reset(size_t pos) { pos_ = pos; }
  std::string_view Rest() const { return text_.substr(pos_); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // Decodes the UTF-8 code point at the current position, so white space outside ASCII counts too.
  bool IsWhiteSpaceHere() const { return !AtEnd() && IsWhiteSpace(DecodeUtf8At(text_, pos_).value); }
  // Moves by whole code points and returns how many code points were skipped, not how many bytes.
  size_t SkipWhiteSpace() {
    size_t skipped = 0;
    while (IsWhiteSpaceHere()) {
      pos_ += DecodeUtf8At(text_, pos_).length;
      ++skipped;
    }
    return skipped;
  }
  bool Take(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // An empty literal never matches, so callers skip empty literals before calling this.
  bool TakeText(std::string_view literal) {
    if (literal.empty() || Rest().substr(0, literal.size()) != literal) return false;
    pos_ += literal.size();
    return true;
  }
  // Case-insensitive match of a name; true and moved on when it matches.
  bool TakeName(std::string_view name) {
    // An empty name never matches, so an empty designator or name in a list can never be taken.
    if (name.empty()) return false;
    const std::string_view rest = Rest();
    // Compare character by character under the invariant casing, so the length in bytes of the
    // text taken may differ only where the casing keeps it (simple mappings of the same length).
    if (rest.size() < name.size()) return false;
    // Exactly name.size() bytes of the text are compared with the name, ignoring case.
    if (!EqualsOrdinalIgnoreCase(rest.substr(0, name.size()), name)) return false;
    pos_ += name.size();
    return true;
  }
  // Between minDigits and maxDigits ASCII digits.
  bool TakeNumber(int minDigits, int maxDigits, int64_t& value, int* taken = nullptr) {
    int digits = 0;
    value = 0;
    while (digits < maxDigits && !AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // Past 18 digits the value is no longer kept (the callers that allow more only skip them).
      if (digits < 18) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    // The count is reported even when too few digits were found.
    if (taken) *taken = digits;
    if (digits < minDigits) {
      pos_ -= static_cast<size_t>(digits);
      return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The length of the run of one format letter starting at pos: in "yyyy-MM", position 0 gives 4.
int RepeatCount(std::string_view format, size_t pos) {
  size_t end = pos + 1;
  while (end < format.size() && format[end] == format[pos]) ++end;
  return static_cast<int>(end - pos);
}

// Takes the longest of the names (index of the name taken, or -1).
int TakeLongestName(Cursor& cursor, const std::vector<const DateTimeFormatInfo::Names*>& lists) {
  int best = -1;
  size_t bestLength = 0;
  for (const auto* list : lists) {
    for (size_t k = 0; k < list->size(); ++k) {
      const std::string& name = (*list)[k];
      if (name.size() <= bestLength) continue;
      const size_t start = cursor.Position();
      if (cursor.TakeName(name)) {
        best = static_cast<int>(k);
        bestLength = name.size();
      }
      cursor.Reset(start);
    }
  }
  // Advancing by bestLength relies on TakeName always moving by exactly the length of the name.
  if (best >= 0) cursor.Reset(cursor.Position() + bestLength);
  return best;
}

// An offset: sign, hours (1-2 digits) and, with or without ":", two digits of minutes.
// `needMinutes`: the "zzz" form. Gives false with the cursor where it was.
bool TakeOffset(Cursor& cursor, bool needMinutes, bool lenient, Parsed& out) {
  const size_t start = cursor.Position();
  int sign = 0;
  if (cursor.Take('+')) sign = 1;
  else if (cursor.Take('-') || cursor.TakeText("\u2212")) sign = -1;
  if (sign == 0) return false;
  int64_t hours = 0;
  int64_t minutes = 0;
  int hourDigits = 0;
  if (!cursor.TakeNumber(1, 2, hours, &hourDigits)) {
    cursor.Reset(start);
    return false;
  }
  const size_t afterHours = cursor.Position();
  bool haveMinutes = false;
  if (cursor.Take(':') && cursor.TakeNumber(2, 2, minutes)) {
    haveMinutes = true;
  } else {
    cursor.Reset(afterHours);
    if (lenient && hourDigits == 2 && cursor.TakeNumber(2, 2, minutes)) haveMinutes = true;
  }
  // Beyond the separate limits, the total may not pass 14:00, so "+14:30" is rejected.
  if ((needMinutes && !haveMinutes) || hours > 14 || minutes > 59 || hours * 60 + minutes > 14 * 60) {
    cursor.Reset(start);
    return false;
  }
  out.zone = Zone::Offset;
  out.offsetMinutes = sign * static_cast<int>(hours * 60 + minutes);
  return true;
}

// A zone after a lenient pattern: "Z", "GMT"/"UTC" (optionally followed by an offset), or an offset.
bool TakeZone(Cursor& cursor, Parsed& out) {
  if (cursor.Take('Z') || cursor.Take('z')) {
    out.zone = Zone::Utc;
    out.offsetMinutes = 0;
    return true;
  }
  if (cursor.TakeName("GMT") || cursor.TakeName("UTC")) {
    out.zone = Zone::Utc;
    out.offsetMinutes = 0;
    TakeOffset(cursor, false, true, out);
    return true;
  }
  return TakeOffset(cursor, false, true, out);
}

// A field may be set again only to the same value. A pattern that names the day twice must see the
// same number both times, and a day name must match the weekday only once.
bool SetOnce(int& field, int64_t value) {
  if (field >= 0 && field != value) return false;
  field = static_cast<int>(value);
  return true;
}

// Years 0 to 49 become 2000 to 2049 and years 50 to 99 become 1950 to 1999: "24" gives 2024 and
// "75" gives 1975.
int TwoDigitYear(int64_t value) { return static_cast<int>(value < 50 ? 2000 + value : 1900 + value); }

// Walks a custom format over the text. Lenient mode is the general parser's: any run of white space
// matches any other, digits are counted loosely, "/" also matches "-" and ".", and a fraction may
// follow seconds.
bool MatchFormat(Cursor& cursor, std::string_view format, const DateTimeFormatInfo& info, bool lenient, Parsed& out,
                 int depth = 0) {
  // "%" recurses once for a single character, so the depth never needs to pass 1.
  if (depth > 1) return false;
  size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    int count = 1;
    int64_t value = 0;
    int digits = 0;
    switch (ch) {
      case 'd':
        count = RepeatCount(format, i);
        if (count <= 2) {
          // "d", or any d in lenient mode, takes one or two digits; "dd" in exact mode needs two.
          if (!cursor.TakeNumber(lenient || count == 1 ? 1 : 2, 2, value) || !SetOnce(out.day, value)) return false;
        } else {
          // "ddd" and "dddd" read a day name and record only the weekday, never the day of the
          // month.
          const int found = TakeLongestName(cursor, {count == 3 ? &info.AbbreviatedDayNames() : &info.DayNames()});
          if (found < 0 || !SetOnce(out.dayOfWeek, found)) return false;
        }
        break;
      case 'M':
        count = RepeatCount(format, i);
        if (count <= 2) {
          if (!cursor.TakeNumber(lenient || count == 1 ? 1 : 2, 2, value) || !SetOnce(out.month, value)) return false;
        } else {
          // Genitive names are tried first, so the Russian "марта" after a day number is
          // recognised as well as "март" used alone.
          const int found =
              count == 3 ? TakeLongestName(cursor, {&info.AbbreviatedMonthGenitiveNames(), &info.AbbreviatedMonthNames()})
                         : TakeLongestName(cursor, {&info.MonthGenitiveNames(), &info.MonthNames()});
          // Month names are zero-based, while months are counted from 1.
          if (found < 0 || !SetOnce(out.month, found + 1)) return false;
        }
        break;
      case 'y':
        count = RepeatCount(format, i);
        // Lenient years take one to four digits, and up to two digits use the two-digit rule: "5"
        // gives 2005, while "005" gives year 5.
        if (lenient) {
          if (!cursor.TakeNumber(1, 4, value, &digits)) return false;
          if (!SetOnce(out.year, digits <= 2 ? TwoDigitYear(value) : value)) return false;
        } else if (count <= 2) {
          // "y" accepts one or two digits and "yy" needs two; both go through TwoDigitYear.
          if (!cursor.TakeNumber(count, 2, value) || !SetOnce(out.year, TwoDigitYear(value))) return false;
        } else {
          // "yyy" takes three or four digits, "yyyy" exactly four, and "yyyyy" four or five.
          if (!cursor.TakeNumber(std::min(count, 4), std::max(count, 4), value) || !SetOnce(out.year, value)) return false;
        }
        break;
      case 'h':
      case 'H':
      case 'm':
      case 's': {
        count = RepeatCount(format, i);
        if (!cursor.TakeNumber(lenient || count == 1 ? 1 : 2, 2, value)) return false;
        // "h" and "H" both fill the hour; twelveHour records which one was used.
        int& field = ch == 'm' ? out.minute : ch == 's' ? out.second : out.hour;
        if (!SetOnce(field, value)) return false;
        if (ch == 'h') out.twelveHour = true;
        if (ch == 's' && lenient) {
          // A fraction after the seconds: "." or the culture's decimal separator, 1 to 7 digits
          // (further digits are dropped).
          const size_t before = cursor.Position();
          // Only '.' and ',' are tried here; nothing is taken unless at least one digit follows.
          if ((cursor.Take('.') || cursor.Take(',')) && cursor.TakeNumber(1, 7, value, &digits)) {
            // ".1234567" gives 1234567 ticks, and ".5" gives 5000000.
            out.fraction = value * kPowersOfTen[7 - digits];
            int64_t ignored = 0;
            // Digits beyond the seventh are consumed and dropped.
            cursor.TakeNumber(0, 1000, ignored);
          } else {
            cursor.Reset(before);
          }
        }
        break;
      }
      case 'f':
      case 'F':
        count = RepeatCount(format, i);
        if (count > 7) return false;
        // "f" needs exactly count digits, while "F" takes zero to count. With zero digits, index 7
        // gives 10^7, and 0 × 10^7 is still 0.
        if (!cursor.TakeNumber(ch == 'f' ? count : 0, count, value, &digits)) return false;
        out.fraction = value * kPowersOfTen[7 - digits];
        break;
      case 't': {
        count = RepeatCount(format, i);
        const std::string& am = info.AMDesignator();
        const std::string& pm = info.PMDesignator();
        // A single "t" matches the first code point of a designator, such as "A" or "P".
        if (count == 1) {
          const std::string_view amFirst = std::string_view(am).substr(0, am.empty() ? 0 : DecodeUtf8At(am, 0).length);
          const std::string_view pmFirst = std::string_view(pm).substr(0, pm.empty() ? 0 : DecodeUtf8At(pm, 0).length);
          if (cursor.TakeName(amFirst)) out.pm = 0;
          else if (cursor.TakeName(pmFirst)) out.pm = 1;
          else return false;
        } else {
          // The longer designator first ("a. m." before "a").
          const bool pmFirst = pm.size() > am.size();
          // The longer designator is tried first so that a shorter prefix of it cannot win; when
          // both have the same length, AM is tried first.
          if (pmFirst && cursor.TakeName(pm)) out.pm = 1;
          else if (cursor.TakeName(am)) out.pm = 0;
          else if (!pmFirst && cursor.TakeName(pm)) out.pm = 1;
          else return false;
        }
        break;
      }
      case 'z':
        count = RepeatCount(format, i);
        // "z" and "zz" may omit the minutes, while "zzz" requires them.
        if (!TakeOffset(cursor, count >= 3, lenient, out)) return false;
        break;
      case 'K':
        // K is optional: "Z", an offset, or nothing at all, in which case the zone stays None.
        // This is why "o" also accepts text without a zone.
        if (cursor.Take('Z')) {
          out.zone = Zone::Utc;
        } else {
          TakeOffset(cursor, true, lenient, out);
        }
        break;
      case 'g':
        count = RepeatCount(format, i);
        // In lenient mode the era may also be "A.D." or "AD", and it may be left out altogether.
        if (!cursor.TakeName(info.EraName())) {
          if (!lenient) return false;
          if (!cursor.TakeName("A.D.")) cursor.TakeName("AD");
        }
        break;
      case ':':
        // ":" stands for the culture's time separator, which is '.' under Danish; lenient mode
        // also accepts a plain ':'.
        if (!cursor.TakeText(info.TimeSeparator()) && !(lenient && cursor.Take(':'))) return false;
        break;
      case '/':
        // "/" stands for the culture's date separator; lenient mode also accepts '/', '-' or '.'.
        if (!cursor.TakeText(info.DateSeparator()) &&
            !(lenient && (cursor.Take('/') || cursor.Take('-') || cursor.Take('.')))) {
          return false;
        }
        break;
      case '\'':
      case '"': {
        // A quoted literal runs to the matching quote. A backslash inside it makes the next
        // character literal, and count covers the text up to and including the closing quote.
        size_t k = i + 1;
        std::string literal;
        while (k < format.size() && format[k] != ch) {
          if (format[k] == '\\' && k + 1 < format.size()) ++k;
          literal += format[k++];
        }
        if (k >= format.size()) return false;  // unclosed quote: a format error
        count = static_cast<int>(k + 1 - i);
        // An empty pair of quotes matches nothing and is skipped.
        if (!literal.empty() && !cursor.TakeText(literal)) return false;
        break;
      }
      case '%': {
        // "%" makes the next code point a one-character custom format, so "%d" is the day number
        // and not the short date pattern.
        if (i + 1 >= format.size() || format[i + 1] == '%') return false;
        const size_t length = DecodeUtf8At(format, i + 1).length;
        if (!MatchFormat(cursor, format.substr(i + 1, length), info, lenient, out, depth + 1)) return false;
        count = static_cast<int>(1 + length);
        break;
      }
      case '\\': {
        // A backslash makes the next whole code point a literal, and that code point must appear
        // in the text.
        if (i + 1 >= format.size()) return false;
        const size_t length = DecodeUtf8At(format, i + 1).length;
        if (!cursor.TakeText(format.substr(i + 1, length))) return false;
        count = static_cast<int>(1 + length);
        break;
      }
      default: {
        // Any other character is a literal, matched by its whole UTF-8 code point.
        const Utf8CodePoint c = DecodeUtf8At(format, i);
        count = static_cast<int>(c.length);
        if (IsWhiteSpace(c.value)) {
          if (lenient) {
            // In lenient mode, a run of white space in the pattern matches a run of any length in
            // the text, including none.
            cursor.SkipWhiteSpace();
            // The rest of the pattern's white space is matched by the same run.
            while (i + static_cast<size_t>(count) < format.size() &&
                   IsWhiteSpace(DecodeUtf8At(format, i + static_cast<size_t>(count)).value)) {
              count += static_cast<int>(DecodeUtf8At(format, i + static_cast<size_t>(count)).length);
            }
          } else if (!cursor.TakeText(format.substr(i, c.length))) {
            return false;
          }
        } else if (!cursor.TakeText(format.substr(i, c.length))) {
          // In lenient mode a missing ',' or '.' is tolerated, so "Tuesday March 5 2024" fits
          // "dddd, MMMM d, yyyy".
          if (!(lenient && (ch == ',' || ch == '.'))) return false;  // optional punctuation in general text
        }
        break;
      }
    }
    // count always covers what this step used: a letter run, a quoted span, an escape or one code
    // point.
    i += static_cast<size_t>(count);
  }
  return true;
}

// ISO 8601: yyyy-MM-dd[(T| )HH:mm[:ss[.fraction]]][zone].
bool MatchIso(Cursor& cursor, Parsed& out) {
  int64_t value = 0;
  if (!cursor.TakeNumber(4, 4, value)) return false;
  out.year = static_cast<int>(value);
  if (!cursor.Take('-') || !cursor.TakeNumber(2, 2, value)) return false;
  out.month = static_cast<int>(value);
  if (!cursor.Take('-') || !cursor.TakeNumber(2, 2, value)) return false;
  out.day = static_cast<int>(value);
  if (cursor.AtEnd()) return true;
  // With no 'T' or space after the date, the rest of the text must be a zone.
  if (!cursor.Take('T') && !cursor.Take(' ')) return TakeZone(cursor, out) && cursor.AtEnd();
  if (!cursor.TakeNumber(2, 2, value)) return false;
  out.hour = static_cast<int>(value);
  if (!cursor.Take(':') || !cursor.TakeNumber(2, 2, value)) return false;
  out.minute = static_cast<int>(value);
  // The seconds are optional, and a fraction is allowed only after them.
  if (cursor.Take(':')) {
    if (!cursor.TakeNumber(2, 2, value)) return false;
    out.second = static_cast<int>(value);
    if (cursor.Take('.') || cursor.Take(',')) {
      int digits = 0;
      if (!cursor.TakeNumber(1, 7, value, &digits)) return false;
      out.fraction = value * kPowersOfTen[7 - digits];
      int64_t ignored = 0;
      cursor.TakeNumber(0, 1000, ignored);
    }
  }
  if (cursor.AtEnd()) return true;
  // White space may come between the time and the zone.
  cursor.SkipWhiteSpace();
  return TakeZone(cursor, out) && cursor.AtEnd();
}

// The clock ticks of what was parsed; false for a date or time that does not exist.
bool ClockTicks(const Parsed& in, int64_t& ticks) {
  Parsed p = in;
  const bool hasDate = p.year >= 0 || p.month >= 0 || p.day >= 0;
  // A time alone takes today's date from the local clock.
  if (!hasDate) {
    // A time alone is today's.
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    DateTime::Now().GetDate(year, month, day);
    p.year = year;
    p.month = month;
    p.day = day;
  } else {
    // A date missing parts takes the current year and month or day 1: "July 05" becomes 5 July of
    // this year.
    if (p.year < 0) p.year = DateTime::Now().Year();
    if (p.month < 0) p.month = 1;
    if (p.day < 0) p.day = 1;
  }
  if (p.hour < 0) p.hour = 0;
  if (p.minute < 0) p.minute = 0;
  if (p.second < 0) p.second = 0;
  // With "h", 12 AM becomes 0, 12 PM stays 12, and 7 PM becomes 19.
  if (p.twelveHour) {
    if (p.hour < 1 || p.hour > 12) return false;
    if (p.hour == 12) p.hour = 0;
    if (p.pm == 1) p.hour += 12;
  } else if (p.pm >= 0) {
    if (p.hour > 12 && p.pm == 0) return false;
    if (p.hour < 12 && p.pm == 1) p.hour += 12;
  }
  // Out-of-range fields fail here instead of throwing from DateTime; a 60th second is rejected.
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DateTime::DaysInMonth(p.year, p.month) || p.hour > 23 || p.minute > 59 || p.second > 59) {
    return false;
  }
  const DateTime date(p.year, p.month, p.day);
  // A day name that does not match the date rejects the text.
  if (p.dayOfWeek >= 0 && static_cast<int>(date.DayOfWeek()) != p.dayOfWeek) return false;
  ticks = date.Ticks() + p.hour * TimeSpan::TicksPerHour + p.minute * TimeSpan::TicksPerMinute +
          p.second * TimeSpan::TicksPerSecond + p.fraction;
  return true;
}

// The patterns the general parser tries for one culture, most specific first.
std::vector<std::string> GeneralPatterns(const DateTimeFormatInfo& info) {
  const std::string dates[] = {info.ShortDatePattern(), info.LongDatePattern(), info.MonthDayPattern(),
                               info.YearMonthPattern()};
  const std::string times[] = {info.LongTimePattern(), info.ShortTimePattern()};
  std::vector<std::string> patterns;
  for (const auto& date : dates) {
    for (const auto& time : times) patterns.push_back(date + " " + time);
  }
  for (const auto& date : dates) patterns.push_back(date);
  for (const auto& time : times) patterns.push_back(time);
  return patterns;
}

// Parses the whole text with a format (exact) or with the general rules; nullopt when it does not fit.
std::optional<Parsed> ParseDateText(std::string_view text, std::optional<std::string_view> exactFormat,
                                    const CultureInfo& culture) {
  // A pointer, so the fixed standard forms can switch to the invariant names and separators.
  const DateTimeFormatInfo* info = &culture.DateTimeFormat();
  const DateTimeFormatInfo& invariant = CultureInfo::InvariantCulture().DateTimeFormat();
  if (exactFormat) {
    std::string_view format = *exactFormat;
    // Owns the combined patterns so that format's view of them stays valid.
    std::string pattern;
    // An empty exact format never matches.
    if (format.empty()) return std::nullopt;
    // A one-letter format is always a standard one; any other single letter fails, so a one-letter
    // custom format needs "%".
    if (format.size() == 1) {
      switch (format[0]) {
        case 'd': format = info->ShortDatePattern(); break;
        case 'D': format = info->LongDatePattern(); break;
        case 'f': format = pattern = info->LongDatePattern() + " " + info->ShortTimePattern(); break;
        case 'F': case 'U': format = info->FullDateTimePattern(); break;
        case 'g': format = pattern = info->ShortDatePattern() + " " + info->ShortTimePattern(); break;
        case 'G': format = pattern = info->ShortDatePattern() + " " + info->LongTimePattern(); break;
        case 'm': case 'M': format = info->MonthDayPattern(); break;
        case 't': format = info->ShortTimePattern(); break;
        case 'T': format = info->LongTimePattern(); break;
        case 'y': case 'Y': format = info->YearMonthPattern(); break;
        // The fixed forms use the invariant names and separators under every culture.
        case 'o': case 'O': format = kRoundTrip; info = &invariant; break;
        case 's': format = kSortable; info = &invariant; break;
        case 'u': format = kUniversalSortable; info = &invariant; break;
        case 'r': case 'R': format = kRfc1123; info = &invariant; break;
        default: return std::nullopt;
      }
    }
    Cursor cursor(text);
    Parsed parsed;
    // Exact parsing is strict and must consume the whole text.
    if (!MatchFormat(cursor, format, *info, false, parsed) || !cursor.AtEnd()) return std::nullopt;
    const char standard = exactFormat->size() == 1 ? (*exactFormat)[0] : '\0';
    // "u", "r", "R" and "U" yield UTC even though "U"'s pattern has no zone in it.
    if (standard == 'u' || standard == 'r' || standard == 'R') parsed.zone = Zone::Utc;
    if (standard == 'U') parsed.zone = Zone::Utc;
    return parsed;
  }

  // General parsing ignores white space at either end, and text that is only white space fails.
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  {
    Cursor cursor(trimmed);
    Parsed parsed;
    // ISO 8601 is tried first, before any culture pattern.
    if (MatchIso(cursor, parsed) && cursor.AtEnd()) return parsed;
  }
  // The culture's patterns are tried before the invariant ones, and the invariant culture is not
  // tried twice.
  std::vector<const DateTimeFormatInfo*> infos = {info};
  if (info != &invariant) infos.push_back(&invariant);
  for (const DateTimeFormatInfo* candidate : infos) {
    for (const std::string& pattern : GeneralPatterns(*candidate)) {
      Cursor cursor(trimmed);
      Parsed parsed;
      if (!MatchFormat(cursor, pattern, *candidate, true, parsed)) continue;
      // A zone may follow any pattern after optional white space.
      cursor.SkipWhiteSpace();
      if (!cursor.AtEnd() && !TakeZone(cursor, parsed)) continue;
      if (cursor.AtEnd()) return parsed;
    }
  }
  Cursor cursor(trimmed);
  Parsed parsed;
  // RFC 1123 is tried last, and its result is always UTC.
  if (MatchFormat(cursor, kRfc1123, invariant, true, parsed) && cursor.AtEnd()) {
    parsed.zone = Zone::Utc;
    return parsed;
  }
  return std::nullopt;
}

// Text without a zone gives Unspecified. With a zone, the UTC instant is checked against the range
// and then converted to local time: "2024-07-05T07:08:09Z" under Rome gives 09:08:09 Local.
bool ToDateTime(const Parsed& parsed, DateTime& result) {
  int64_t ticks = 0;
  if (!ClockTicks(parsed, ticks)) return false;
  if (parsed.zone == Zone::None) {
    result = DateTime(ticks, DateTimeKind::Unspecified);
    return true;
  }
  const int64_t utc = ticks - int64_t{parsed.offsetMinutes} * TimeSpan::TicksPerMinute;
  if (utc < DateTime::MinTicks || utc > DateTime::MaxTicks) return false;
  result = DateTime(utc, DateTimeKind::Utc).ToLocalTime();
  return true;
}

// Text without a zone takes the local offset of its clock time, and a UTC zone gives +00:00. An
// ArgumentException from the constructor becomes false.
bool ToDateTimeOffset(const Parsed& parsed, DateTimeOffset& result) {
  int64_t ticks = 0;
  if (!ClockTicks(parsed, ticks)) return false;
  try {
    if (parsed.zone == Zone::None) {
      result = DateTimeOffset(DateTime(ticks, DateTimeKind::Unspecified));
    } else {
      result = DateTimeOffset(ticks, TimeSpan(int64_t{parsed.offsetMinutes} * TimeSpan::TicksPerMinute));
    }
  } catch (const ArgumentException&) {
    return false;  // the instant falls outside the range
  }
  return true;
}

// The wording is formatted under the invariant culture with the rejected text inserted.
[[noreturn]] void ThrowUnrecognized(const char* wording, std::string_view text) {
  throw FormatException(Format(CultureInfo::InvariantCulture(), wording, text));
}

// ---- TimeSpan ------------------------------------------------------------------------------------

enum class SpanResult { Ok, Format, Overflow };

// [ws][-]( d | [d.]h:m[:s[.f]] | d:h:m:s[.f] )[ws], the fraction after "." or the culture's
// decimal separator.
SpanResult ParseSpanGeneral(std::string_view text, const CultureInfo& culture, TimeSpan& result) {
  const std::string_view trimmed = Trim(text);
  Cursor cursor(trimmed);
  // A minus sign is allowed only before the first number.
  const bool negative = cursor.Take('-');
  std::vector<int64_t> numbers;
  std::vector<int> digitCounts;
  std::vector<char> separators;  // ':' '.' or 'f' (fraction)
  const std::string& decimal = culture.NumberFormat().NumberDecimalSeparator();
  for (;;) {
    int64_t value = 0;
    int digits = 0;
    // Each number may have up to 18 digits, and a 19th digit means Overflow rather than Format.
    if (!cursor.TakeNumber(1, 18, value, &digits)) return SpanResult::Format;
    if (!cursor.AtEnd() && cursor.Peek() >= '0' && cursor.Peek() <= '9') return SpanResult::Overflow;
    numbers.push_back(value);
    digitCounts.push_back(digits);
    if (cursor.AtEnd()) break;
    if (cursor.Take(':')) {
      separators.push_back(':');
    } else if (cursor.Take('.') || (!decimal.empty() && decimal != "." && cursor.TakeText(decimal))) {
      separators.push_back('.');
    } else {
      return SpanResult::Format;
    }
    // This ends the loop early; a shape with more than four separators matches no case below
    // anyway.
    if (numbers.size() > 5) return SpanResult::Format;
  }
  int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
  int fractionDigits = 0;
  const std::string shape(separators.begin(), separators.end());
  auto at = [&](size_t k) { return numbers[k]; };
  // A lone number is a count of days: "5" is five days.
  if (shape.empty()) {
    days = at(0);
  } else if (shape == ":") {
    hours = at(0), minutes = at(1);
  } else if (shape == "::") {
    hours = at(0), minutes = at(1), seconds = at(2);
  } else if (shape == "::.") {
    hours = at(0), minutes = at(1), seconds = at(2), fraction = at(3), fractionDigits = digitCounts[3];
  } else if (shape == ".:") {
    days = at(0), hours = at(1), minutes = at(2);
  } else if (shape == ".::" || shape == ":::") {
    days = at(0), hours = at(1), minutes = at(2), seconds = at(3);
  } else if (shape == ".::." || shape == ":::.") {
    days = at(0), hours = at(1), minutes = at(2), seconds = at(3), fraction = at(4), fractionDigits = digitCounts[4];
  } else {
    return SpanResult::Format;
  }
  // 10675199 is the whole number of days in INT64_MAX ticks.
  if (hours > 23 || minutes > 59 || seconds > 59 || fractionDigits > 7 || days > 10675199) return SpanResult::Overflow;
  const int64_t fractionTicks = fractionDigits == 0 ? 0 : fraction * kPowersOfTen[7 - fractionDigits];
  // days is at most 10675199, so the sum fits in 64 unsigned bits.
  const uint64_t total = static_cast<uint64_t>(days) * TimeSpan::TicksPerDay + hours * TimeSpan::TicksPerHour +
                         minutes * TimeSpan::TicksPerMinute + seconds * TimeSpan::TicksPerSecond + fractionTicks;
  // A negative span may reach 2^63 ticks, so MinValue's text parses back.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (total > limit) return SpanResult::Overflow;
  // Negating in unsigned arithmetic turns 2^63 into INT64_MIN without signed overflow.
  result = TimeSpan(negative ? static_cast<int64_t>(0 - total) : static_cast<int64_t>(total));
  return SpanResult::Ok;
}

// Custom TimeSpan formats: d..dddddddd, h, hh, m, mm, s, ss, f/F up to seven, quoted literals, "\"
// and "%". Anything else is a format error.
SpanResult ParseSpanExact(std::string_view text, std::string_view format, const CultureInfo& culture, TimeSpan& result) {
  if (format.size() == 1) {
    switch (format[0]) {
      case 'c': case 't': case 'T': return ParseSpanGeneral(text, CultureInfo::InvariantCulture(), result);
      case 'g': case 'G': return ParseSpanGeneral(text, culture, result);
      default: break;
    }
  }
  Cursor cursor(text);
  int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
  size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    int count = 1;
    int64_t value = 0;
    int digits = 0;
    switch (ch) {
      case 'd':
        count = RepeatCount(format, i);
        // A run of d needs at least as many digits as the run is long and takes up to 8 digits.
        if (count > 8 || !cursor.TakeNumber(count, 8, value)) return SpanResult::Format;
        days = value;
        break;
      case 'h':
      case 'm':
      case 's':
        count = RepeatCount(format, i);
        // "h", "m" and "s" may appear once or twice; "hhh" fails.
        if (count > 2 || !cursor.TakeNumber(count, 2, value)) return SpanResult::Format;
        (ch == 'h' ? hours : ch == 'm' ? minutes : seconds) = value;
        break;
      case 'f':
      case 'F':
        count = RepeatCount(format, i);
        if (count > 7 || !cursor.TakeNumber(ch == 'f' ? count : 0, count, value, &digits)) return SpanResult::Format;
        fraction = value * kPowersOfTen[7 - digits];
        break;
      case '\'':
      case '"': {
        size_t k = i + 1;
        std::string literal;
        while (k < format.size() && format[k] != ch) {
          if (format[k] == '\\' && k + 1 < format.size()) ++k;
          literal += format[k++];
        }
        // An unclosed quote is a format error.
        if (k >= format.size()) return SpanResult::Format;
        if (!literal.empty() && !cursor.TakeText(literal)) return SpanResult::Format;
        count = static_cast<int>(k + 1 - i);
        break;
      }
      case '\\': {
        if (i + 1 >= format.size()) return SpanResult::Format;
        const size_t length = DecodeUtf8At(format, i + 1).length;
        if (!cursor.TakeText(format.substr(i + 1, length))) return SpanResult::Format;
        count = static_cast<int>(1 + length);
        break;
      }
      case '%':
        // "%" before a letter: that letter is read as its own format.
        if (i + 1 >= format.size() || format[i + 1] == '%') return SpanResult::Format;
        break;
      default:
        // Any other character, including an unquoted ':', is a format error, so "hh:mm" fails
        // where "hh\\:mm" works.
        return SpanResult::Format;
    }
    i += static_cast<size_t>(count);
  }
  // Text left over after the format has been walked is a format error.
  if (!cursor.AtEnd()) return SpanResult::Format;
  if (hours > 23 || minutes > 59 || seconds > 59 || days > 10675199) return SpanResult::Overflow;
  const uint64_t total = static_cast<uint64_t>(days) * TimeSpan::TicksPerDay + hours * TimeSpan::TicksPerHour +
                         minutes * TimeSpan::TicksPerMinute + seconds * TimeSpan::TicksPerSecond + fraction;
  if (total > static_cast<uint64_t>(INT64_MAX)) return SpanResult::Overflow;
  result = TimeSpan(static_cast<int64_t>(total));
  return SpanResult::Ok;
}

// "%x" before a one-letter custom format means that letter alone.
std::string_view StripPercent(std::string_view format) {
  if (format.size() == 2 && format[0] == '%') return format.substr(1);
  return format;
}

// Overflow becomes OverflowException; every other failure becomes FormatException.
void ThrowSpan(SpanResult outcome, std::string_view text) {
  if (outcome == SpanResult::Overflow) {
    throw OverflowException(Format(CultureInfo::InvariantCulture(), Wordings::TimeSpanComponentOverflow, text));
  }
  ThrowUnrecognized(Wordings::TimeSpanUnrecognized, text);
}

}  // namespace

// ---- DateTime --------------------------------------------------------------------------------

DateTime DateTime::Parse(std::string_view s) { return Parse(s, CultureInfo::CurrentCulture()); }

// Any failure, whether a pattern mismatch or an impossible date, throws FormatException with the
// text in the message.
DateTime DateTime::Parse(std::string_view s, const CultureInfo& provider) {
  DateTime result;
  if (!TryParse(s, provider, result)) ThrowUnrecognized(Wordings::DateTimeUnrecognized, s);
  return result;
}

bool DateTime::TryParse(std::string_view s, DateTime& result) { return TryParse(s, CultureInfo::CurrentCulture(), result); }

// Fails both when no pattern fits the text and when the fields do not form a valid date in range.
bool DateTime::TryParse(std::string_view s, const CultureInfo& provider, DateTime& result) {
  auto parsed = ParseDateText(s, std::nullopt, provider);
  return parsed && ToDateTime(*parsed, result);
}

DateTime DateTime::ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider) {
  DateTime result;
  if (!TryParseExact(s, format, provider, result)) ThrowUnrecognized(Wordings::DateTimeUnrecognized, s);
  return result;
}

bool DateTime::TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider,
                             DateTime& result) {
  // A format of one letter is a standard format; longer formats are walked strictly.
  auto parsed = ParseDateText(s, format, provider);
  return parsed && ToDateTime(*parsed, result);
}

// ---- DateTimeOffset --------------------------------------------------------------------------

DateTimeOffset DateTimeOffset::Parse(std::string_view s) { return Parse(s, CultureInfo::CurrentCulture()); }

DateTimeOffset DateTimeOffset::Parse(std::string_view s, const CultureInfo& provider) {
  DateTimeOffset result;
  if (!TryParse(s, provider, result)) ThrowUnrecognized(Wordings::DateTimeOffsetUnrecognized, s);
  return result;
}

bool DateTimeOffset::TryParse(std::string_view s, DateTimeOffset& result) {
  return TryParse(s, CultureInfo::CurrentCulture(), result);
}

bool DateTimeOffset::TryParse(std::string_view s, const CultureInfo& provider, DateTimeOffset& result) {
  // The same general parsing as DateTime, followed by the DateTimeOffset conversion.
  auto parsed = ParseDateText(s, std::nullopt, provider);
  return parsed && ToDateTimeOffset(*parsed, result);
}

DateTimeOffset DateTimeOffset::ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider) {
  DateTimeOffset result;
  if (!TryParseExact(s, format, provider, result)) ThrowUnrecognized(Wordings::DateTimeOffsetUnrecognized, s);
  return result;
}

bool DateTimeOffset::TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider,
                                   DateTimeOffset& result) {
  auto parsed = ParseDateText(s, format, provider);
  return parsed && ToDateTimeOffset(*parsed, result);
}

// ---- TimeSpan --------------------------------------------------------------------------------

TimeSpan TimeSpan::Parse(std::string_view s) { return Parse(s, CultureInfo::CurrentCulture()); }

TimeSpan TimeSpan::Parse(std::string_view s, const CultureInfo& provider) {
  TimeSpan result;
  // Parse tells an out-of-range component (OverflowException) apart from malformed text
  // (FormatException).
  const SpanResult outcome = ParseSpanGeneral(s, provider, result);
  if (outcome != SpanResult::Ok) ThrowSpan(outcome, s);
  return result;
}

bool TimeSpan::TryParse(std::string_view s, TimeSpan& result) { return TryParse(s, CultureInfo::CurrentCulture(), result); }

bool TimeSpan::TryParse(std::string_view s, const CultureInfo& provider, TimeSpan& result) {
  // Both kinds of failure give false.
  return ParseSpanGeneral(s, provider, result) == SpanResult::Ok;
}

TimeSpan TimeSpan::ParseExact(std::string_view s, std::string_view format, const CultureInfo& provider) {
  TimeSpan result;
  // "%d" is reduced to "d" before the one-letter check in ParseSpanExact.
  const SpanResult outcome = ParseSpanExact(s, StripPercent(format), provider, result);
  if (outcome != SpanResult::Ok) ThrowSpan(outcome, s);
  return result;
}

bool TimeSpan::TryParseExact(std::string_view s, std::string_view format, const CultureInfo& provider,
                             TimeSpan& result) {
  return ParseSpanExact(s, StripPercent(format), provider, result) == SpanResult::Ok;
}

}  // namespace Platform
