// File: msg_reader/mime/MailAddress.h
//
// MailAddress: an e-mail address (addr-spec) with an optional display name, as the small MIME reader
// keeps it. Grammar (lenient): the local part is a dot-atom (atext characters and dots, not
// starting or ending with a dot, no two dots in a row) or a quoted string; the domain is a dot-atom
// or a domain literal in brackets; the split is at the last "@". atext is RFC 5322's (letters,
// digits and !#$%&'*+-/=?^_`{|}~) plus every non-ASCII character. White space around the address is
// ignored. Anything else is rejected.
//
// Example:
//   auto address = RivUroraz::Mime::MailAddress::TryCreate("ada@example.org", "Ada");
//   address->User();  // "ada"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace RivUroraz::Mime {

class MailAddress {
 public:
  // TryCreate: the address when `address` (trimmed) is an addr-spec, else nothing. The display
  // name is kept as given (trimmed, surrounding double quotes removed).
  static std::optional<MailAddress> TryCreate(std::string_view address, std::string_view displayName = {});
  // Create: as TryCreate, FormatException ("The specified string is not in the form required for
  // an e-mail address.") when rejected.
  static MailAddress Create(std::string_view address, std::string_view displayName = {});

  const std::string& User() const noexcept { return user_; }
  const std::string& Host() const noexcept { return host_; }
  std::string Address() const { return user_ + "@" + host_; }
  const std::string& DisplayName() const noexcept { return displayName_; }

  // The address alone, or "\"display name\" <address>".
  std::string ToString() const;

 private:
  MailAddress() = default;
  std::string user_;
  std::string host_;
  std::string displayName_;
};

}  // namespace RivUroraz::Mime
