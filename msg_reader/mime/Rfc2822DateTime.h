// File: msg_reader/mime/Rfc2822DateTime.h
//
// Rfc2822DateTime: reads the dates of mail headers ("Fri, 1 Mar 2019 10:00:00 +0100 (CET)") to UTC,
// tolerating comments, dotted times, zone names and military zone letters, and a few other shapes.
#pragma once

#include <string_view>

#include "platform/DateTime.h"

namespace RivUroraz::Mime::Decode {

class Rfc2822DateTime {
 public:
  // StringToDate: the date in UTC (Kind Utc). The first of three shapes found in the text counts:
  // "d[d] Month yy[yy] h[h]:m[m][:s[s]]", "yy[yy]-m[m]-d[d] h[h]:m[m][:s[s]]" and
  // "d[d]-Mon-yy[yy] h[h]:m[m][:s[s]]", where Month is an English month name, full or abbreviated, in
  // any case, and two-digit years 00-49 are 20xx and 50-99 19xx. The last space-separated token
  // gives the zone (a name of the table, a military letter, or "+hhmm"/"-hhmm"); without one the
  // time is taken as UTC. A text without such a date, or whose date does not exist, gives the zero
  // date (DateTime::MinValue). ArgumentException "Could not parse date: <reason>. Input was: "<input>""
  // when applying the zone leaves the calendar's range.
  static Platform::DateTime StringToDate(std::string_view inputDate);
};

}  // namespace RivUroraz::Mime::Decode
