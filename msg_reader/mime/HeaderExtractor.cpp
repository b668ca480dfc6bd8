/*
 * Splits a raw message into header bytes and body bytes, and unfolds the header lines into a
 * NameValueCollection. ExtractHeadersAndBody finds the split with FindHeaderEndPosition, decodes
 * the header bytes as UTF-8, runs ExtractHeaders and wraps the result in a MessageHeader. The
 * copying overload delegates to the view overload. ExtractHeaders pulls lines with NextLine and
 * keeps the header being built in `current`. `store` flushes that header when a new one starts and
 * once more at the end.
 */
#include "msg_reader/mime/HeaderExtractor.h"

#include <optional>

#include "msg_reader/support/Logger.h"
#include "platform/Encoding.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Header {

namespace {

// The next line of a text; lines end at CR LF, LF or CR. Nothing at the end of the text.
std::optional<std::string_view> NextLine(std::string_view text, size_t& position) {
  // An empty tail after the last terminator gives no line: for "A\r\n" the first call returns "A"
  // and leaves position at 3, the size, so the next call returns nothing.
  if (position >= text.size()) return std::nullopt;
  const size_t start = position;
  const size_t end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos) {
    position = text.size();
    return text.substr(start);
  }
  position = end + 1;
  // CR LF is one terminator, and a lone CR or LF ends a line too. For "A\rB", end is 1 and
  // position 2, and 'B' is not LF, so the next line starts at 'B'.
  if (text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
  return text.substr(start, end - start);
}

// This only applies to Subject, From and To, in any case; for other headers a line starting "=?"
// goes to SeparateHeaderNameAndValue as a new header.
bool ContinuesWithEncodedWord(std::string_view line, std::string_view currentName) {
  return line.starts_with("=?") && (Platform::EqualsOrdinalIgnoreCase(currentName, "subject") ||
                                    Platform::EqualsOrdinalIgnoreCase(currentName, "from") ||
                                    Platform::EqualsOrdinalIgnoreCase(currentName, "to"));
}

bool StartsWithWhiteSpace(std::string_view line) {
  // The first UTF-8 code point is decoded rather than the first byte tested, so the check sees a
  // whole character.
  return !line.empty() && Platform::IsWhiteSpace(Platform::DecodeUtf8At(line, 0).value);
}

}  // namespace

std::pair<std::string, std::string> HeaderExtractor::SeparateHeaderNameAndValue(std::string_view rawHeader) {
  const size_t colon = rawHeader.find(':');
  // ExtractHeaders still stores this empty pair, so lines without a colon collect under the empty
  // name.
  if (colon == std::string_view::npos) return {};
  return {std::string(Platform::Trim(rawHeader.substr(0, colon))), std::string(Platform::Trim(rawHeader.substr(colon + 1)))};
}

NameValueCollection HeaderExtractor::ExtractHeaders(std::string_view messageContent) {
  Helpers::Logger::WriteToLog("Extracting headers");
  NameValueCollection headers;
  std::optional<std::pair<std::string, std::string>> current;
  // ContainsKeyOrdinal matches the exact spelling only, so a differently spelled repeat goes to
  // Add. The value is moved only on that path. `current` is reset either way, so a second call
  // does nothing.
  auto store = [&] {
    if (!current) return;
    auto& [name, value] = *current;
    if (headers.ContainsKeyOrdinal(name)) {
      headers.Set(name, *headers.Get(name) + "," + value);
    } else {
      headers.Add(name, std::move(value));
    }
    current.reset();
  };

  size_t position = 0;
  while (std::optional<std::string_view> line = NextLine(messageContent, position)) {
    // The first empty line ends the headers; nothing after it is read.
    if (line->empty()) break;
    // Folding is tested before the encoded-word rule and only while a header is open. A
    // white-space line before any header starts a new header.
    if (current && StartsWithWhiteSpace(*line)) {
      const std::string_view rest = Platform::TrimStart(*line);
      std::string& value = current->second;
      // No space goes in while the value is empty: "X-Empty:" followed by "  folded" gives
      // "folded". A line of only white space adds nothing.
      if (!value.empty() && !rest.empty()) value += ' ';
      value += rest;
    } else if (current && ContinuesWithEncodedWord(*line, current->first)) {
      // The encoded word is joined with no separator, so adjacent encoded words end up directly
      // together.
      current->second += *line;
    } else {
      store();
      current = SeparateHeaderNameAndValue(*line);
    }
  }
  // Flushes the last header when the text ends without an empty line.
  store();
  return headers;
}

// CR bytes are skipped, so a line of only CRs counts as empty, and a lone CR does not end a line
// here. For "A: 1\n\r\r\nbody", the LF at 4 closes a line with content, the CRs at 5 and 6 are
// skipped, and the LF at 7 returns 8.
size_t HeaderExtractor::FindHeaderEndPosition(Platform::ByteSpan messageContent) {
  bool lineHasContent = false;
  for (size_t i = 0; i < messageContent.size(); ++i) {
    const uint8_t b = messageContent[i];
    if (b == '\r') continue;
    if (b == '\n') {
      if (!lineHasContent) return i + 1;
      lineHasContent = false;
    } else {
      lineHasContent = true;
    }
  }
  // With no empty line the whole message is header and the body is empty.
  return messageContent.size();
}

bool HeaderExtractor::ExtractHeadersAndBody(Platform::ByteSpan fullRawMessage, bool loadAttachmentBodies,
                                            std::shared_ptr<MessageHeader>& headers, Platform::Bytes& body) {
  Platform::ByteSpan view;
  const bool skipped = ExtractHeadersAndBody(fullRawMessage, loadAttachmentBodies, headers, view);
  // When the body was skipped the view is empty, so `body` is cleared rather than left with old
  // bytes.
  body.assign(view.begin(), view.end());
  return skipped;
}

bool HeaderExtractor::ExtractHeadersAndBody(Platform::ByteSpan fullRawMessage, bool loadAttachmentBodies,
                                            std::shared_ptr<MessageHeader>& headers, Platform::ByteSpan& body) {
  Helpers::Logger::WriteToLog("Extracting header and body");
  const size_t headerEnd = FindHeaderEndPosition(fullRawMessage);
  // The decoded text still ends with the empty line, where ExtractHeaders stops.
  const std::string headerText = Platform::Encoding::UTF8()->GetString(fullRawMessage.first(headerEnd));
  headers = std::make_shared<MessageHeader>(ExtractHeaders(headerText));
  // The headers are parsed even when the body is skipped, so the caller still gets them.
  if (!loadAttachmentBodies && headers->Disposition() && headers->Disposition()->DispositionType() == "attachment") {
    body = {};
    return true;
  }
  body = fullRawMessage.subspan(headerEnd);
  return false;
}

}  // namespace RivUroraz::Mime::Header
