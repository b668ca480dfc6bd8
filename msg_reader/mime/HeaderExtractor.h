// File: msg_reader/mime/HeaderExtractor.h
//
// HeaderExtractor: splits a message into its header text and body and reads the header text into
// the raw collection.
//
// Example:
//   NameValueCollection raw = HeaderExtractor::ExtractHeaders("Subject: a\r\n b\r\n\r\n");
//   raw.Get("subject");   // "a b"
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "msg_reader/mime/MessageHeader.h"
#include "msg_reader/mime/NameValueCollection.h"
#include "platform/Bytes.h"

namespace RivUroraz::Mime::Header {

class HeaderExtractor {
 public:
  // ExtractHeadersAndBody: the header text (the bytes up to the header end, decoded as UTF-8) parsed
  // into `headers`; `body` the bytes after it. When attachment bodies are not to be loaded and the
  // disposition type is exactly "attachment", the body is left empty and the result is true (the
  // body was skipped); otherwise false. Errors of the header parsing pass on.
  static bool ExtractHeadersAndBody(Platform::ByteSpan fullRawMessage, bool loadAttachmentBodies,
                                    std::shared_ptr<MessageHeader>& headers, Platform::Bytes& body);
  // ExtractHeadersAndBody (view): the same with `body` a view into fullRawMessage instead of a copy.
  static bool ExtractHeadersAndBody(Platform::ByteSpan fullRawMessage, bool loadAttachmentBodies,
                                    std::shared_ptr<MessageHeader>& headers, Platform::ByteSpan& body);

  // ExtractHeaders: the header lines (ending in CR LF, LF or CR) up to the first empty one. A line
  // that starts with white space continues the current header: it is trimmed at the start and
  // appended after one space (no space while the value is still empty). A line that starts with
  // "=?" continues a Subject, From or To header directly, without a space. Every other line starts
  // a header (SeparateHeaderNameAndValue). A header whose name is already present in exactly that
  // spelling is appended to that value after ","; otherwise it is added (so "Received" and
  // "RECEIVED" give two values under one name).
  static NameValueCollection ExtractHeaders(std::string_view messageContent);

  // FindHeaderEndPosition: the offset after the first line that is empty once its CR bytes are
  // dropped (lines end at LF), or the length when there is none.
  static size_t FindHeaderEndPosition(Platform::ByteSpan messageContent);

  // SeparateHeaderNameAndValue: split at the first ":" with both sides trimmed; a line without ":"
  // gives an empty name and value.
  static std::pair<std::string, std::string> SeparateHeaderNameAndValue(std::string_view rawHeader);
};

}  // namespace RivUroraz::Mime::Header
