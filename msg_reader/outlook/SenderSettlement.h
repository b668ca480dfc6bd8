// File: msg_reader/outlook/SenderSettlement.h
//
// The sender settlement: picks a message's sender and sent-representing addresses and names from
// the many properties that may hold them, and settles each address/name pair with one rule.
//
// Example:
//   SenderSettlement settled = SettleSender(*message);
//   settled.sender.Email;
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "msg_reader/outlook/Storage.h"

namespace RivUroraz::Outlook {

struct SenderSettlement {
  Storage::Sender sender;
  std::optional<Storage::SenderRepresenting> representing;
};

// SettleAddressAndName: e-mail = address and display name = name; when only the name is a valid
// address the two are swapped, when the name is valid both become the name; finally, when address
// and name were equal ignoring case, the display name is "". Returns {e-mail, display name}.
std::pair<std::string, std::string> SettleAddressAndName(std::string_view address, std::string_view name);

// SettleSender: the sender and the optional sent-representing of a message's storage.
// Sender address: "0C1F", else "5D01" when that had no "@", else "8580", else "5D0A" (ids as stored,
// untranslated); without "@", a missing or exactly "EX" "0C1E" type keeps only the valid address in
// it, another type reads the transport headers of "007D001F" for later; still without "@", the
// pieces of "0E28" split at U+0001, from the last down to the second, give the first valid one.
// Apostrophes around address and name ("0C1A") go; an empty address takes the headers' From e-mail,
// an empty name their From display name; a name "/O=.../CN=X" becomes "X". Then the pair is settled.
// Sent-representing: "0065" and "0042" settled, with the type "0064"; absent when its e-mail is
// blank. Headers that fail to parse are ignored; other errors of the lookups pass on.
SenderSettlement SettleSender(const Storage& message);

}  // namespace RivUroraz::Outlook
