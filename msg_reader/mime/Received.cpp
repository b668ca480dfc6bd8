/*
 * Parses a Received header entirely in its constructor. The text after the last ";" goes to
 * Rfc2822DateTime for the time, and the text before it goes to ParseDictionary for the name and
 * value pairs. Both regexes in ParseDictionary are built once, on first use.
 */
#include "msg_reader/mime/Received.h"

#include "msg_reader/mime/Rfc2822DateTime.h"
#include "msg_reader/support/StaticRegex.h"

namespace RivUroraz::Mime::Header {

namespace {

constexpr const char* kTypeName = "RivUroraz.Mime.Header.Received";

}  // namespace

// receivedTime_ starts at the current time and is replaced only when the date parses to something
// other than DateTime::MinValue.
Received::Received(std::string_view headerValue) : rawText_(headerValue), receivedTime_(Platform::DateTimeOffset::Now()) {
  // rfind, not find: a ";" inside the from or by clauses stays in the dictionary text, and only
  // the last one splits off the date.
  const size_t semicolon = headerValue.rfind(';');
  if (semicolon != std::string_view::npos) {
    const Platform::DateTime date = Decode::Rfc2822DateTime::StringToDate(headerValue.substr(semicolon + 1));
    if (date != Platform::DateTime::MinValue()) receivedTime_ = Platform::DateTimeOffset(date);
    entries_ = ParseDictionary(headerValue.substr(0, semicolon));
  } else {
    entries_ = ParseDictionary(headerValue);
  }
}

Received::EntryMap Received::ParseDictionary(std::string_view headerValue) {
  static const Platform::Regex whiteSpace = Helpers::MakeStaticRegex(kTypeName, R"(\s+)");
  static const Platform::Regex pair =
      Helpers::MakeStaticRegex(kTypeName, R"((?<name>[^\s]+)\s(?<value>[^\s]+(\s\(.+?\))*))");
  EntryMap entries;
  // Collapsing first lets the pair pattern rely on exactly one space between name and value, so
  // "from  a.example\r\n\tby b" becomes "from a.example by b".
  const std::string collapsed = whiteSpace.Replace(headerValue, " ");
  for (const Platform::Match& match : pair.Matches(collapsed)) {
    std::string name = match.Groups()["name"].Value();
    // A name starting with "(" comes from a comment that no value absorbed; "(a b)" at the start
    // would give the name "(a", so such pairs are dropped.
    if (name.starts_with('(')) continue;
    entries.TryAdd(std::move(name), match.Groups()["value"].Value());
  }
  return entries;
}

}  // namespace RivUroraz::Mime::Header
