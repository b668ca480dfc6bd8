/*
 * Builds the parsed header from the raw name/value collection. The constructor stores the
 * collection, sets a plain-text default media type and passes every value of every name, in stored
 * order, to ParseHeader. ParseHeader switches on the upper-cased name: address lists and keyword,
 * Received, In-Reply-To and References lists grow with each value, while single fields are
 * overwritten by later values. Names it does not know go to otherHeaders_ with their original
 * spelling and untrimmed value.
 */
#include "msg_reader/mime/MessageHeader.h"

#include "msg_reader/mime/EncodedWord.h"
#include "msg_reader/mime/HeaderFieldParser.h"
#include "msg_reader/mime/Rfc2822DateTime.h"
#include "msg_reader/mime/Utility.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Header {

MessageHeader::MessageHeader(NameValueCollection headers)
    : headers_(std::move(headers)), mediaType_("text/plain; charset=us-ascii") {
  ParseHeaders();
}

void MessageHeader::ParseHeaders() {
  // The order matters: for fields where the last value wins, a later entry or value overwrites an
  // earlier one.
  for (const NameValueCollection::Entry& entry : headers_.Entries()) {
    for (const std::string& value : entry.values) ParseHeader(entry.name, value);
  }
}

void MessageHeader::ParseHeader(std::string_view headerName, std::string_view headerValue) {
  // Upper-casing with the invariant culture makes "to", "To" and "TO" take the same branch.
  const std::string name = Platform::ToUpperInvariant(headerName);
  // Only some branches use the trimmed text; the address, subject, id, content-type and
  // disposition parsers get the raw value.
  const std::string_view trimmed = Platform::Trim(headerValue);
  auto append = [](std::vector<RfcMailAddress>& list, std::string_view value) {
    for (RfcMailAddress& address : RfcMailAddress::ParseMailAddresses(value)) list.push_back(std::move(address));
  };
  if (name == "TO") {
    // Repeated To headers accumulate: "To: a@x" followed by "To: b@x, c@x" gives three addresses.
    append(to_, headerValue);
  } else if (name == "CC") {
    append(cc_, headerValue);
  } else if (name == "BCC") {
    append(bcc_, headerValue);
  } else if (name == "DISPOSITION-NOTIFICATION-TO") {
    append(notify_, headerValue);
  } else if (name == "FROM") {
    // A single address: a later From header replaces an earlier one.
    from_ = RfcMailAddress::ParseMailAddress(headerValue);
  } else if (name == "SENDER") {
    sender_ = RfcMailAddress::ParseMailAddress(headerValue);
  } else if (name == "REPLY-TO") {
    replyTo_ = RfcMailAddress::ParseMailAddress(headerValue);
  } else if (name == "RETURN-PATH") {
    returnPath_ = RfcMailAddress::ParseMailAddress(headerValue);
  } else if (name == "SUBJECT") {
    subject_ = Decode::EncodedWord::Decode(headerValue);
  } else if (name == "CONTENT-DESCRIPTION") {
    description_ = Decode::EncodedWord::Decode(trimmed);
  } else if (name == "DATE" || name == "DELIVERY-DATE") {
    dateText_ = std::string(trimmed);
    const Platform::DateTime date = Decode::Rfc2822DateTime::StringToDate(trimmed);
    // A text that does not parse yields MinValue, which is replaced by the current UTC time.
    // "Date: sometime" therefore gives now, not MinValue.
    sentTime_ = date == Platform::DateTime::MinValue() ? Platform::DateTimeOffset::UtcNow() : Platform::DateTimeOffset(date);
  } else if (name == "KEYWORDS") {
    // The split ignores commas inside quotes, and each piece is trimmed and unquoted: `one, "two"`
    // gives "one" and "two".
    for (const std::string& keyword : Decode::Utility::SplitStringWithCharNotInsideQuotes(headerValue, ',')) {
      keywords_.push_back(Decode::Utility::RemoveQuotesIfAny(Platform::Trim(keyword)));
    }
  } else if (name == "RECEIVED") {
    // Each value builds one Received entry from its trimmed text.
    received_.emplace_back(trimmed);
  } else if (name == "CONTENT-ID") {
    contentId_ = HeaderFieldParser::ParseId(headerValue);
  } else if (name == "MESSAGE-ID") {
    messageId_ = HeaderFieldParser::ParseId(headerValue);
  } else if (name == "IN-REPLY-TO") {
    inReplyTo_ = HeaderFieldParser::ParseMultipleIDs(headerValue);
  } else if (name == "REFERENCES") {
    references_ = HeaderFieldParser::ParseMultipleIDs(headerValue);
  } else if (name == "IMPORTANCE") {
    // Importance is parsed from the trimmed text into a MailPriority.
    importance_ = HeaderFieldParser::ParseImportance(trimmed);
  } else if (name == "CONTENT-TYPE") {
    mediaType_ = HeaderFieldParser::ParseContentType(headerValue);
  } else if (name == "CONTENT-DISPOSITION") {
    disposition_ = HeaderFieldParser::ParseContentDisposition(headerValue);
  } else if (name == "CONTENT-TRANSFER-ENCODING") {
    transferEncoding_ = HeaderFieldParser::ParseContentTransferEncoding(trimmed);
  } else if (name == "MIME-VERSION") {
    mimeVersion_ = std::string(trimmed);
  } else {
    // The key keeps the header's original spelling, not the upper-cased one.
    otherHeaders_.Add(headerName, std::string(headerValue));
  }
}

}  // namespace RivUroraz::Mime::Header
