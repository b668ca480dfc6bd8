// File: msg_reader/mime/RfcMailAddress.h
//
// RfcMailAddress: one address of a header such as From or To: the parsed address when there is
// one, the name to show, and the text it came from. Headers are untidy, so parsing never fails:
// text that is not an address becomes a "raw" address with an empty Email.
//
// Example:
//   RfcMailAddress a = RfcMailAddress::ParseMailAddress("Ada <ada@example.org>");
//   a.Email();      // "ada@example.org"
//   a.ShownName();  // "Ada"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg_reader/mime/MailAddress.h"

namespace RivUroraz::Mime::Header {

class RfcMailAddress {
 public:
  RfcMailAddress(MailAddress address, std::string rawText);
  // A raw address: Email empty, ShownName and RawText the text.
  explicit RfcMailAddress(std::string rawText);

  // user "@" host; "" when no address could be parsed.
  const std::string& Email() const noexcept { return email_; }
  const std::string& ShownName() const noexcept { return shownName_; }
  const std::string& RawText() const noexcept { return rawText_; }
  const std::optional<MailAddress>& ParsedAddress() const noexcept { return parsedAddress_; }
  bool HasValidMailAddress() const noexcept { return parsedAddress_.has_value(); }
  // The parsed address's text form, or RawText.
  std::string ToString() const;

  // ParseMailAddress: trims the input and decodes its encoded words; doubled angle brackets
  // ("<<a@b>>") collapse to single ones; with both "<" and ">" (the last ">" after the last "<") the
  // display name is the text before the last "<" and the address the text between; a text without
  // "@" is a raw address; otherwise the whole text is the address. A rejected address, and a last ">"
  // before the last "<", give the raw address of the input as it was given.
  static RfcMailAddress ParseMailAddress(std::string_view input);
  // ParseMailAddresses: the input split at commas outside double quotes, each piece parsed.
  static std::vector<RfcMailAddress> ParseMailAddresses(std::string_view input);

 private:
  std::string email_;
  std::string shownName_;
  std::string rawText_;
  std::optional<MailAddress> parsedAddress_;
};

}  // namespace RivUroraz::Mime::Header
