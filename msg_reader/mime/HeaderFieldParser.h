// File: msg_reader/mime/HeaderFieldParser.h
//
// HeaderFieldParser: turns the values of single headers into the small MIME reader's records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msg_reader/mime/ContentDisposition.h"
#include "msg_reader/mime/ContentType.h"
#include "msg_reader/mime/MailPriority.h"

namespace RivUroraz::Mime::Header {

class HeaderFieldParser {
 public:
  // ParseContentType: pairs from Rfc2231Decoder; names upper-cased and trimmed; values trimmed,
  // unquoted and stripped of leading "/" then "\". The first unnamed pair is the media type ("text"
  // and "text/" mean text/plain; one the record rejects becomes application/octet-stream); BOUNDARY,
  // CHARSET and NAME (encoded words decoded) set those; other names are parameters under the
  // upper-cased name (a later unnamed pair is dropped).
  static ContentType ParseContentType(std::string_view headerValue);

  // ParseContentDisposition: the unnamed pair is the type (ArgumentException for "value" when empty);
  // FILENAME, NAME and REMOTE-IMAGE the file name (encoded words decoded); SIZE the size
  // (SizeParser); CREATION-DATE, MODIFICATION-DATE(-PARM) and READ-DATE the dates; VOICE and CHARSET
  // are ignored; every other name is kept as a parameter under its upper-cased name.
  static ContentDisposition ParseContentDisposition(std::string_view headerValue);

  // "7BIT" and anything unknown, "8BIT", "QUOTED-PRINTABLE", "BASE64", "BINARY", "UUENCODE" (trimmed,
  // any case).
  static ContentTransferEncoding ParseContentTransferEncoding(std::string_view headerValue);

  // "5" or "HIGH" high, "1" or "LOW" low (trimmed, any case), anything else normal.
  static MailPriority ParseImportance(std::string_view headerValue);

  // "<a@b> <c@d>" -> {"a@b", "c@d"}: split at ">", each piece trimmed and stripped of a trailing ">"
  // and a leading "<"; empty pieces dropped.
  static std::vector<std::string> ParseMultipleIDs(std::string_view headerValue);

  // One id: trimmed, trailing ">" and leading "<" removed.
  static std::string ParseId(std::string_view headerValue);
};

}  // namespace RivUroraz::Mime::Header
