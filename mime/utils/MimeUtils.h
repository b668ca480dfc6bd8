// File: mime/utils/MimeUtils.h
//
// Small services of the MIME model: unique message ids, quoting and unquoting, the names of the
// content transfer encodings, and the message ids of a References-style header value.
//
// Example:
//   std::string id = MimeUtils::GenerateMessageId("example.com");  // "G8RKW51PC0PB.1Z7Y...@example.com"
//   MimeUtils::Quote("a \"b\"");                                    // "\"a \\\"b\\\"\""
//   MimeUtils::EnumerateReferences("<a@b> (note) <c@d>");           // {"a@b", "c@d"}
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/ContentEncoding.h"
#include "platform/Bytes.h"

namespace Missive::Utils {

class MimeUtils {
 public:
  // GenerateMessageId: a new id for the host's domain (the network host name, lower-cased, read
  // once per process; see NormalizeHostDomain).
  static std::string GenerateMessageId();
  // A new id for domain, without angle brackets: the current UTC ticks in base 36, ".", 64 bits of
  // the platform's cryptographic random source in base 36 (both least significant digit first),
  // "@" and the domain's IDNA ASCII form. ArgumentException "The domain is invalid." ("domain") for
  // an empty domain.
  static std::string GenerateMessageId(std::string_view domain);

  // NormalizeHostDomain: the domain that ids get when none is given, made from the host name ("" when
  // it cannot be read): the name lower-cased invariantly when its IDNA ASCII form is exactly one
  // dot-atom, otherwise "localhost.localdomain".
  static std::string NormalizeHostDomain(std::string_view hostName);
  static constexpr std::string_view PlaceholderDomain = "localhost.localdomain";

  // Quote: text in double quotes, every backslash and double quote escaped with a backslash.
  static std::string Quote(std::string_view text);
  static void AppendQuoted(std::string& builder, std::string_view text);

  // Unquote: drops unescaped double quotes, CR and LF, and one backslash of each escape; tabs become
  // spaces when convertTabsToSpaces is set. Text without any of CR, LF, tab, backslash and double
  // quote comes back as it was.
  static std::string Unquote(std::string_view text, bool convertTabsToSpaces = false);
  // The same over text[startIndex, startIndex + length); ArgumentOutOfRangeException ("startIndex",
  // "length") for a range outside text.
  static Platform::Bytes Unquote(std::span<const uint8_t> text, int32_t startIndex, int32_t length,
                                 bool convertTabsToSpaces);

  // TryParse: the transfer encoding a Content-Transfer-Encoding value names (leading white space
  // skipped, the name ends at ';' or white space, case ignored); ContentEncoding::Default and false
  // when it names none.
  static bool TryParse(std::string_view text, ContentEncoding& encoding);

  // EnumerateReferences: every message id in angle brackets in a References-style value, in order,
  // skipping words, quoted strings, comments and junk between them. The string form reads its UTF-8
  // bytes. The range form checks its arguments at the call (ArgumentOutOfRangeException
  // "startIndex", "length").
  static std::vector<std::string> EnumerateReferences(std::string_view text);
  static std::vector<std::string> EnumerateReferences(std::span<const uint8_t> buffer, int32_t startIndex,
                                                      int32_t length);
};

}  // namespace Missive::Utils
