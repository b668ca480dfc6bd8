// File: mime/AddressParser.h
//
// Reads RFC 5322 addresses from header bytes into the address model: mailboxes with display names,
// angle-bracketed addr-specs and obsolete routes, and named groups. Tolerant by default (unquoted
// commas and dots in names, addresses without a domain, stray or repeated angle brackets, missing
// commas, a display name given as a trailing comment); ParserOptions make it stricter.
//
// Offsets in messages and in ParseException are byte offsets into the parsed text. Groups nest up
// to the options' GroupNestingLimit; that nesting is the parser's only recursion.
//
// Example:
//   std::vector<std::shared_ptr<InternetAddress>> addresses;
//   int32_t index = 0;
//   AddressParser::TryParseAddressList(AddressParserFlags::TryParse, options, bytes, index, size, false, 0,
//                                      addresses);
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/ParserOptions.h"

namespace Missive {

class InternetAddress;

enum class AddressParserFlags : int32_t {
  None = 0,
  MailboxesAllowed = 1,
  GroupsAllowed = 2,
  ReportErrors = 4,  // raise ParseException instead of returning false
  SkipInvalid = 8,   // in a list, skip an address that fails up to the next ',' (or ';' in a group)
  TryParse = MailboxesAllowed | GroupsAllowed,
  Parse = MailboxesAllowed | GroupsAllowed | ReportErrors,
  // How a message re-reads its own address headers.
  Reread = MailboxesAllowed | GroupsAllowed | SkipInvalid,
};

constexpr AddressParserFlags operator|(AddressParserFlags a, AddressParserFlags b) noexcept {
  return static_cast<AddressParserFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(AddressParserFlags flags, AddressParserFlags flag) noexcept {
  return (static_cast<int32_t>(flags) & static_cast<int32_t>(flag)) != 0;
}

class AddressParser {
 public:
  using Text = std::span<const uint8_t>;

  // The deepest group nesting ever followed, whatever the options say (keeps the recursion bounded).
  static constexpr int32_t MaxGroupNesting = 1024;

  // TryParseAddressList: the addresses of text[index, endIndex) (inside a group: up to the ';',
  // which is left). "No addresses found." for nothing at all.
  static bool TryParseAddressList(AddressParserFlags flags, const ParserOptions& options, Text text, int32_t& index,
                                  int32_t endIndex, bool isGroup, int32_t groupDepth,
                                  std::vector<std::shared_ptr<InternetAddress>>& addresses);

  // TryParseAddress: one address (mailbox or group).
  static bool TryParseAddress(AddressParserFlags flags, const ParserOptions& options, Text text, int32_t& index,
                              int32_t endIndex, int32_t groupDepth, std::shared_ptr<InternetAddress>& address);

  // TryParseAddrspec: local part, optionally "@" and a domain (a dot-atom or a domain literal;
  // "xn--" labels decoded). atSignIndex is the local part's length in UTF-16 units, or -1.
  static bool TryParseAddrspec(Text text, int32_t& index, int32_t endIndex, std::string_view sentinels,
                               RfcComplianceMode compliance, bool throwOnError, std::string& addrspec,
                               int32_t& atSignIndex);

  // TryParseLocalPart: words (atoms or quoted strings) joined by dots. skipTrailingCfws leaves
  // index after the comments and white space that follow it.
  static bool TryParseLocalPart(Text text, int32_t& index, int32_t endIndex, RfcComplianceMode compliance,
                                bool skipTrailingCfws, bool throwOnError, std::string& localPart);

  // ParseAddressValue: the value of MailboxAddress::SetAddress: one addr-spec and nothing else,
  // raising ParseException otherwise.
  static void ParseAddressValue(std::string_view value, std::string& addrspec, int32_t& atSignIndex);
};

}  // namespace Missive
