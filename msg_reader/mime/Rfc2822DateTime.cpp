/*
 * Turns the many date forms seen in mail headers into a UTC DateTime by normalising the text step
 * by step and then matching one of three shapes. StringToDate reorders the weekday form with a
 * bracketed zone, strips comments, collapses white space and joins spaced colons, and turns the
 * dots of the first time into colons. It then hands the first shape found to Convert and applies
 * the zone named by the last word. The regexes are built once, on first use. An unrecognised date
 * gives DateTime::MinValue, and a format or argument error raised along the way is rethrown as
 * ArgumentException carrying the input.
 */
#include "msg_reader/mime/Rfc2822DateTime.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "msg_reader/support/StaticRegex.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"

namespace RivUroraz::Mime::Decode {

namespace {

constexpr const char* kTypeName = "RivUroraz.Mime.Decode.Rfc2822DateTime";

// Matches weekday, month, day, time, four-digit year and a three-letter zone in parentheses;
// StringToDate reorders these to day, month, year, time and zone.
const Platform::Regex& Special() {
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(
      kTypeName,
      R"((?<weekDay>Mon|Tue|Wed|Thu|Fri|Sat|Sun) +(?<month>[A-Za-z]+) +(?<day>\d?\d) +(?<time>\d?\d:\d?\d(:\d?\d)?) +(?<year>\d\d\d\d) +\((?<timeZone>[A-Z]{3})\))");
  return pattern;
}

const Platform::Regex& WhiteSpaceRun() {
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(kTypeName, R"(\s+)");
  return pattern;
}

const Platform::Regex& SpacedColon() {
  // Joins " : ", " :" and ": " into ":", so "10 : 30" reads as a time.
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(kTypeName, R"( ?: ?)");
  return pattern;
}

const Platform::Regex& Time() {
  // Only the first match is used; its dots become colons, so "10.30" reads as 10:30 while dots
  // elsewhere remain.
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(kTypeName, R"(\d?\d[:.]\d?\d([:.]\d?\d)?)");
  return pattern;
}

const Platform::Regex& DateShapes() {
  // Three alternatives: "d Month yy(yy) time", "yy(yy)-m-d time" and "d-Mon-yy(yy) time". Convert
  // tells them apart by whether a space is left before the time and, for the dashed forms, by
  // whether the middle part is a three-letter month name.
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(
      kTypeName,
      R"((\d\d? [^\d]+ (\d\d\d\d|\d\d) \d?\d[:.]\d?\d([:.]\d?\d)?)|((\d\d\d\d|\d\d)-\d?\d-\d?\d \d?\d[:.]\d?\d([:.]\d?\d)?)|(\d\d?-[A-Za-z]{3}-(\d\d\d\d|\d\d) \d?\d[:.]\d?\d([:.]\d?\d)?))");
  return pattern;
}

const Platform::Regex& Offset() {
  // Only a "+hhmm" or "-hhmm" form yields an offset; ZoneOffset first turns known zone names into
  // this form.
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(kTypeName, R"([\+-](?<hours>\d\d)(?<minutes>\d\d))");
  return pattern;
}

// Removes comments in balanced parentheses, the outermost of each nest; an unmatched "(" or ")" stays.
std::string RemoveComments(std::string_view text) {
  // The first pass pairs each ")" with the latest open "(", so closing[i] holds the partner of an
  // opening at i. Skipping from an outer "(" to its ")" drops the inner comments too, so "a (b
  // (c)) d" gives "a  d".
  std::vector<size_t> closing(text.size(), std::string_view::npos);
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      open.push_back(i);
    } else if (text[i] == ')' && !open.empty()) {
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(' && closing[i] != std::string_view::npos) {
      i = closing[i];
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<int> MonthNumber(std::string_view name) {
  static constexpr std::array<const char*, 12> kNames = {"January", "February", "March",     "April",   "May",      "June",
                                                         "July",    "August",   "September", "October", "November", "December"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view full = kNames[i];
    // Accepts the full English name or its first three letters, ignoring case; "Sept" matches
    // neither.
    if (Platform::EqualsOrdinalIgnoreCase(name, full) || Platform::EqualsOrdinalIgnoreCase(name, full.substr(0, 3))) {
      return static_cast<int>(i) + 1;
    }
  }
  return std::nullopt;
}

bool ReadNumber(std::string_view text, int& value) {
  // Allowing at most four digits keeps the value below 10000; signs and spaces fail.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

int FullYear(std::string_view digits, int value) {
  if (digits.size() > 2) return value;
  // Two-digit years pivot at 50: "49" gives 2049 and "50" gives 1950. Longer forms stay as
  // written, so "0999" is year 999.
  return value < 50 ? 2000 + value : 1900 + value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running i up to size inclusive emits the last part, and adjacent separators give empty parts,
  // which ReadNumber then rejects; "10::30" gives "10", "", "30".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// "h:m" or "h:m:s" -> the three numbers.
bool ReadTime(std::string_view text, int& hour, int& minute, int& second) {
  const std::vector<std::string_view> parts = Split(text, ':');
  if (parts.size() < 2 || parts.size() > 3) return false;
  second = 0;
  return ReadNumber(parts[0], hour) && ReadNumber(parts[1], minute) && (parts.size() == 2 || ReadNumber(parts[2], second));
}

// The invariant conversion of one of the three shapes; nothing when the text names no real date.
std::optional<Platform::DateTime> Convert(std::string_view shape) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const size_t lastSpace = shape.rfind(' ');
  // The time is the text after the last space, because every shape in DateShapes ends with it.
  if (lastSpace == std::string_view::npos || !ReadTime(shape.substr(lastSpace + 1), hour, minute, second)) {
    return std::nullopt;
  }
  const std::string_view date = shape.substr(0, lastSpace);
  // A space left in the date part marks the "d Month yy" shape; the month is whatever lies between
  // the first and last spaces, trimmed.
  if (const size_t firstSpace = date.find(' '); firstSpace != std::string_view::npos) {
    // d Month yyyy
    const size_t yearSpace = date.rfind(' ');
    const std::string_view yearText = date.substr(yearSpace + 1);
    const std::optional<int> monthNumber = MonthNumber(Platform::Trim(date.substr(firstSpace + 1, yearSpace - firstSpace - 1)));
    if (!monthNumber || !ReadNumber(date.substr(0, firstSpace), day) || !ReadNumber(yearText, year)) return std::nullopt;
    month = *monthNumber;
    year = FullYear(yearText, year);
  } else {
    const std::vector<std::string_view> parts = Split(date, '-');
    if (parts.size() != 3) return std::nullopt;
    // The middle part decides the shape: a three-letter month name gives d-Mon-yy, and anything
    // else is read as year-month-day, where MonthNumber failing on digits is expected.
    if (const std::optional<int> monthNumber = MonthNumber(parts[1]); monthNumber && parts[1].size() == 3) {
      // d-Mon-yyyy
      if (!ReadNumber(parts[0], day) || !ReadNumber(parts[2], year)) return std::nullopt;
      month = *monthNumber;
      year = FullYear(parts[2], year);
    } else {
      // yyyy-m-d
      if (!ReadNumber(parts[0], year) || !ReadNumber(parts[1], month) || !ReadNumber(parts[2], day)) return std::nullopt;
      year = FullYear(parts[0], year);
    }
  }
  // These range checks make the DateTime below receive only real calendar values; for example, 30
  // February or an hour of 24 gives nothing.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > Platform::DateTime::DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return Platform::DateTime(year, month, day, hour, minute, second);
}

std::string ZoneOffset(std::string_view token) {
  struct Zone {
    const char* name;
    const char* offset;
  };
  // Named zones map to fixed offsets. A token that is neither a known name nor a single letter is
  // returned unchanged, and it yields an offset only if it is already in "+hhmm" or "-hhmm" form.
  static constexpr Zone kZones[] = {{"UT", "+0000"},  {"GMT", "+0000"}, {"EDT", "-0400"}, {"EST", "-0500"},
                                    {"CDT", "-0500"}, {"CST", "-0600"}, {"MDT", "-0600"}, {"MST", "-0700"},
                                    {"PDT", "-0700"}, {"PST", "-0800"}, {"MSK", "+0400"}};
  for (const Zone& zone : kZones) {
    if (token == zone.name) return zone.offset;
  }
  if (token.size() == 1) {
    const char letter = static_cast<char>(token[0] >= 'a' && token[0] <= 'z' ? token[0] - 'a' + 'A' : token[0]);
    auto hours = [](int h) {
      std::string text = h < 0 ? "-" : "+";
      const int a = h < 0 ? -h : h;
      text += static_cast<char>('0' + a / 10);
      text += static_cast<char>('0' + a % 10);
      return text + "00";
    };
    if (letter >= 'A' && letter <= 'I') return hours(letter - 'A' + 1);
    if (letter >= 'K' && letter <= 'M') return hours(letter - 'K' + 10);
    if (letter >= 'N' && letter <= 'Y') return hours(-(letter - 'N' + 1));
    if (letter == 'Z') return "+0000";
  }
  return std::string(token);
}

}  // namespace

Platform::DateTime Rfc2822DateTime::StringToDate(std::string_view inputDate) {
  try {
    std::string text(inputDate);
    // The reordered text has the form "day month year time zone", which the first alternative of
    // DateShapes accepts.
    if (const Platform::Match special = Special().Match(text); special.Success()) {
      const auto& g = special.Groups();
      text = g["day"].Value() + " " + g["month"].Value() + " " + g["year"].Value() + " " + g["time"].Value() + " " +
             g["timeZone"].Value();
    }
    // Comments go before white-space collapsing, so the gap each comment leaves shrinks to a
    // single space.
    text = RemoveComments(text);
    text = WhiteSpaceRun().Replace(text, " ");
    text = std::string(Platform::Trim(text));
    text = SpacedColon().Replace(text, ":");

    if (const Platform::Match time = Time().Match(text); time.Success()) {
      // Dots become colons even though DateShapes accepts them, because ReadTime in Convert splits
      // on ":" only.
      for (size_t i = time.Index(); i < time.Index() + time.Length(); ++i) {
        if (text[i] == '.') text[i] = ':';
      }
    }
    const Platform::Match shape = DateShapes().Match(text);
    if (!shape.Success()) return Platform::DateTime::MinValue();
    const std::optional<Platform::DateTime> local = Convert(shape.ValueView());
    if (!local) return Platform::DateTime::MinValue();

    Platform::DateTime result = *local;
    // The zone is the last word of the normalised text. When no zone is present, that word is the
    // time itself, which yields no offset.
    const size_t lastSpace = text.rfind(' ');
    const std::string zone = ZoneOffset(lastSpace == std::string::npos ? std::string_view(text)
                                                                       : std::string_view(text).substr(lastSpace + 1));
    if (const Platform::Match offset = Offset().Match(zone); offset.Success()) {
      const int hours = std::stoi(offset.Groups()["hours"].Value());
      const int minutes = std::stoi(offset.Groups()["minutes"].Value());
      const Platform::TimeSpan span(0, hours, minutes, 0);
      // The offset is the zone's lead over UTC, so "+0200" subtracts two hours and "-0500" adds
      // five; 10:00 +0200 becomes 08:00 UTC.
      result = zone[offset.Index()] == '+' ? result.Subtract(span) : result.Add(span);
    }
    // The kind is set to Utc even when no offset was found, so a date without a usable zone is
    // taken as UTC.
    return Platform::DateTime::SpecifyKind(result, Platform::DateTimeKind::Utc);
  } catch (const Platform::TypeInitializationException&) {
    throw;
  } catch (const Platform::Exception& e) {
    // Only format and argument errors are wrapped, with the input in the message and the caught
    // exception passed along; any other platform exception propagates unchanged.
    const bool formatOrArgument = dynamic_cast<const Platform::FormatException*>(&e) != nullptr ||
                                  dynamic_cast<const Platform::ArgumentException*>(&e) != nullptr;
    if (!formatOrArgument) throw;
    throw Platform::ArgumentException("Could not parse date: " + e.Message() + ". Input was: \"" + std::string(inputDate) + "\"",
                                      std::current_exception());
  }
}

}  // namespace RivUroraz::Mime::Decode
