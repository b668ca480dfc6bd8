// File: msg_reader/mime/MessageHeader.h
//
// MessageHeader: the parsed headers of a message or part: addresses, subject, dates, ids, content
// type, disposition and transfer encoding, with every other header kept by name. Built from the raw
// collection of HeaderExtractor::ExtractHeaders; each value of each name is parsed in order.
//
// Example:
//   MessageHeader header(HeaderExtractor::ExtractHeaders(text));
//   if (header.FromAddress()) use(header.FromAddress()->Email());
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg_reader/mime/ContentDisposition.h"
#include "msg_reader/mime/ContentType.h"
#include "msg_reader/mime/MailPriority.h"
#include "msg_reader/mime/NameValueCollection.h"
#include "msg_reader/mime/Received.h"
#include "msg_reader/mime/RfcMailAddress.h"
#include "platform/DateTimeOffset.h"

namespace RivUroraz::Mime::Header {

class MessageHeader {
 public:
  // Parses every value of every name. Errors of the value parsers pass on: an unknown encoded-word
  // letter, a date whose zone leaves the calendar, a size that does not read (Content-Disposition).
  explicit MessageHeader(NameValueCollection headers);

  // ParseHeader: one header by its upper-cased name (see the members below); other names go to
  // OtherHeaders unchanged.
  void ParseHeader(std::string_view headerName, std::string_view headerValue);

  const NameValueCollection& HeaderCollection() const noexcept { return headers_; }

  // To, Cc, Bcc, Disposition-Notification-To: appended for every value.
  const std::vector<RfcMailAddress>& ToAddresses() const noexcept { return to_; }
  const std::vector<RfcMailAddress>& CcAddresses() const noexcept { return cc_; }
  const std::vector<RfcMailAddress>& BccAddresses() const noexcept { return bcc_; }
  const std::vector<RfcMailAddress>& NotifyAddresses() const noexcept { return notify_; }
  // From, Sender, Reply-To, Return-Path: the last value wins.
  const std::optional<RfcMailAddress>& FromAddress() const noexcept { return from_; }
  const std::optional<RfcMailAddress>& SenderAddress() const noexcept { return sender_; }
  const std::optional<RfcMailAddress>& ReplyToAddress() const noexcept { return replyTo_; }
  const std::optional<RfcMailAddress>& ReturnPathAddress() const noexcept { return returnPath_; }
  // Subject (encoded words decoded), Content-Description (trimmed and decoded).
  const std::optional<std::string>& SubjectText() const noexcept { return subject_; }
  const std::optional<std::string>& DescriptionText() const noexcept { return description_; }
  // Date and Delivery-Date: the trimmed text and the time; a text without a date gives the current
  // UTC time.
  const std::optional<std::string>& DateText() const noexcept { return dateText_; }
  const Platform::DateTimeOffset& SentTime() const noexcept { return sentTime_; }
  const std::vector<std::string>& KeywordList() const noexcept { return keywords_; }
  const std::vector<Received>& ReceivedList() const noexcept { return received_; }
  const std::optional<std::string>& ContentIdText() const noexcept { return contentId_; }
  const std::optional<std::string>& MessageIdText() const noexcept { return messageId_; }
  const std::vector<std::string>& InReplyToIds() const noexcept { return inReplyTo_; }
  const std::vector<std::string>& ReferenceIds() const noexcept { return references_; }
  MailPriority ImportanceLevel() const noexcept { return importance_; }
  // "text/plain; charset=us-ascii" until a Content-Type is parsed.
  const ContentType& MediaType() const noexcept { return mediaType_; }
  const std::optional<ContentDisposition>& Disposition() const noexcept { return disposition_; }
  ContentTransferEncoding TransferEncoding() const noexcept { return transferEncoding_; }
  const std::optional<std::string>& MimeVersionText() const noexcept { return mimeVersion_; }
  const NameValueCollection& OtherHeaders() const noexcept { return otherHeaders_; }

 private:
  void ParseHeaders();

  NameValueCollection headers_;
  std::vector<RfcMailAddress> to_, cc_, bcc_, notify_;
  std::optional<RfcMailAddress> from_, sender_, replyTo_, returnPath_;
  std::optional<std::string> subject_, description_, dateText_, contentId_, messageId_, mimeVersion_;
  Platform::DateTimeOffset sentTime_ = Platform::DateTimeOffset::MinValue();
  std::vector<std::string> keywords_;
  std::vector<Received> received_;
  std::vector<std::string> inReplyTo_, references_;
  MailPriority importance_ = MailPriority::Normal;
  ContentType mediaType_;
  std::optional<ContentDisposition> disposition_;
  ContentTransferEncoding transferEncoding_ = ContentTransferEncoding::SevenBit;
  NameValueCollection otherHeaders_;
};

}  // namespace RivUroraz::Mime::Header
