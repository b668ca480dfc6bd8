/*
 * Turns single header values into ContentType, ContentDisposition, transfer encoding, priority and
 * message-id records. The two Content-* parsers take (name, value) pairs from Rfc2231Decoder,
 * upper-case and trim the names, and clean the values with CleanValue. They then route each pair
 * to a setter by name, with other names kept as parameters. The remaining parsers compare trimmed,
 * upper-cased text or strip angle brackets.
 */
#include "msg_reader/mime/HeaderFieldParser.h"

#include "msg_reader/mime/EncodedWord.h"
#include "msg_reader/mime/Rfc2231Decoder.h"
#include "msg_reader/mime/Rfc2822DateTime.h"
#include "msg_reader/mime/SizeParser.h"
#include "msg_reader/mime/Utility.h"
#include "msg_reader/support/Logger.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Header {

namespace {

// Removes every leading `c`, not just one.
std::string_view TrimLeading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

// The slashes go first, then the backslashes: "\"/multipart/mixed\"" is unquoted to
// "/multipart/mixed" and then becomes "multipart/mixed".
std::string CleanValue(std::string_view value, bool stripSlashes) {
  std::string unquoted = Decode::Utility::RemoveQuotesIfAny(Platform::Trim(value));
  if (!stripSlashes) return unquoted;
  return std::string(TrimLeading(TrimLeading(unquoted, '/'), '\\'));
}

}  // namespace

ContentType HeaderFieldParser::ParseContentType(std::string_view headerValue) {
  ContentType type;
  // `first` stays true only until some pair has been seen. Any named pair clears it, so an unnamed
  // pair after a parameter is dropped.
  bool first = true;
  for (const auto& [rawName, rawValue] : Decode::Rfc2231Decoder::Decode(headerValue)) {
    const std::string name = Platform::ToUpperInvariant(Platform::Trim(rawName));
    std::string value = CleanValue(rawValue, true);
    if (name.empty()) {
      if (!first) continue;
      first = false;
      // NUL bytes are removed at both ends before the media type is checked.
      std::string_view mediaType = value;
      while (!mediaType.empty() && mediaType.front() == '\0') mediaType.remove_prefix(1);
      while (!mediaType.empty() && mediaType.back() == '\0') mediaType.remove_suffix(1);
      if (Platform::EqualsOrdinalIgnoreCase(mediaType, "TEXT") || Platform::EqualsOrdinalIgnoreCase(mediaType, "TEXT/")) {
        mediaType = "text/plain";
      }
      // SetMediaType throws FormatException for a value it rejects. That value is logged and
      // replaced, so the parser itself never throws for a bad media type.
      try {
        type.SetMediaType(mediaType);
      } catch (const Platform::FormatException&) {
        // The message is built inside a callable passed to the logger.
        Helpers::Logger::WriteToLog([&] {
          return "The mediatype '" + std::string(mediaType) + "' is invalid, using application/octet-stream instead";
        });
        type.SetMediaType("application/octet-stream");
      }
      continue;
    }
    first = false;
    if (name == "BOUNDARY") {
      type.SetBoundary(std::move(value));
    } else if (name == "CHARSET") {
      type.SetCharSet(std::move(value));
    } else if (name == "NAME") {
      // Only NAME goes through encoded-word decoding here; BOUNDARY, CHARSET and other parameters
      // keep the cleaned raw text.
      type.SetName(Decode::EncodedWord::Decode(value));
    } else {
      type.SetParameter(name, std::move(value));
    }
  }
  return type;
}

ContentDisposition HeaderFieldParser::ParseContentDisposition(std::string_view headerValue) {
  ContentDisposition disposition;
  for (const auto& [rawName, rawValue] : Decode::Rfc2231Decoder::Decode(headerValue)) {
    const std::string name = Platform::ToUpperInvariant(Platform::Trim(rawName));
    // Unlike Content-Type, leading slashes and backslashes are kept.
    std::string value = CleanValue(rawValue, false);
    if (name.empty()) {
      // There is no `first` check here, so each unnamed pair replaces the type. An empty one
      // reaches SetDispositionType, which the tests expect to throw.
      disposition.SetDispositionType(value);
    } else if (name == "FILENAME" || name == "NAME" || name == "REMOTE-IMAGE") {
      disposition.SetFileName(Decode::EncodedWord::Decode(value));
    } else if (name == "SIZE") {
      disposition.SetSize(Decode::SizeParser::Parse(value));
    } else if (name == "CREATION-DATE") {
      // The tests expect a date that cannot be parsed to give DateTime::MinValue rather than
      // throw.
      disposition.SetCreationDate(Decode::Rfc2822DateTime::StringToDate(value));
    } else if (name == "MODIFICATION-DATE" || name == "MODIFICATION-DATE-PARM") {
      disposition.SetModificationDate(Decode::Rfc2822DateTime::StringToDate(value));
    } else if (name == "READ-DATE") {
      disposition.SetReadDate(Decode::Rfc2822DateTime::StringToDate(value));
    } else if (name == "VOICE" || name == "CHARSET") {
      // These names are dropped and are not kept as parameters.
      continue;
    } else {
      disposition.SetParameter(name, std::move(value));
    }
  }
  return disposition;
}

ContentTransferEncoding HeaderFieldParser::ParseContentTransferEncoding(std::string_view headerValue) {
  const std::string value = Platform::ToUpperInvariant(Platform::Trim(headerValue));
  if (value == "8BIT") return ContentTransferEncoding::EightBit;
  if (value == "QUOTED-PRINTABLE") return ContentTransferEncoding::QuotedPrintable;
  if (value == "BASE64") return ContentTransferEncoding::Base64;
  if (value == "BINARY") return ContentTransferEncoding::Binary;
  if (value == "UUENCODE") return ContentTransferEncoding::UUEncode;
  // "7BIT" has no branch of its own; it shares this default with every unknown value.
  return ContentTransferEncoding::SevenBit;
}

MailPriority HeaderFieldParser::ParseImportance(std::string_view headerValue) {
  const std::string value = Platform::ToUpperInvariant(Platform::Trim(headerValue));
  // "5" counts as high and "1" as low.
  if (value == "5" || value == "HIGH") return MailPriority::High;
  if (value == "1" || value == "LOW") return MailPriority::Low;
  return MailPriority::Normal;
}

std::string HeaderFieldParser::ParseId(std::string_view headerValue) {
  std::string_view id = Platform::Trim(headerValue);
  while (!id.empty() && id.back() == '>') id.remove_suffix(1);
  return std::string(TrimLeading(id, '<'));
}

std::vector<std::string> HeaderFieldParser::ParseMultipleIDs(std::string_view headerValue) {
  std::vector<std::string> ids;
  const std::string_view text = Platform::Trim(headerValue);
  size_t start = 0;
  // The `<=` lets the text after the last '>' be read too. For "<a@b> <c@d>" the pieces are
  // "<a@b", " <c@d" and an empty tail at 11; start then becomes 12 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('>', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    // An empty piece, such as the one between two adjacent '>', adds no id.
    if (!piece.empty()) {
      std::string id = ParseId(piece);
      ids.push_back(std::move(id));
    }
    start = end + 1;
  }
  return ids;
}

}  // namespace RivUroraz::Mime::Header
