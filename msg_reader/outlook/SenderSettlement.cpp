/*
 * Chooses a message's sender and sent-representing addresses and names from its MAPI properties
 * and, as a fallback, from its transport headers. SettleSender walks a fixed chain of candidate
 * properties, and each step runs only while the address is still empty or lacks '@'. It then
 * strips apostrophes, fills gaps from the From header and shortens a "/O=" path name. Every pair
 * is finally settled with SettleAddressAndName, which Recipient uses too.
 */
#include "msg_reader/outlook/SenderSettlement.h"

#include <memory>
#include <vector>

#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/MessageHeader.h"
#include "msg_reader/outlook/EmailAddress.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Outlook {

namespace {

using Helpers::EmailAddress;

bool HasAt(const std::string& text) { return text.find('@') != std::string::npos; }

// Splits at every separator and keeps empty pieces unless dropEmpty is set: "a\x01\x01b" gives
// "a", "", "b", or "a", "b" when dropping. The views point into text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator, bool dropEmpty) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      const std::string_view piece = text.substr(start, i - start);
      if (!dropEmpty || !piece.empty()) pieces.push_back(piece);
      start = i + 1;
    }
  }
  return pieces;
}

// The transport headers kept as the sender's fallback; nothing when absent or unreadable.
std::shared_ptr<Mime::Header::MessageHeader> ReadTransportHeaders(const Storage& message) {
  // Read as UTF-16 unless the stream starts with a byte-order mark, which GetStreamAsString
  // follows instead.
  const std::optional<std::string> text = message.GetStreamAsString("__substg1.0_007D001F", Platform::Encoding::Unicode());
  if (!text || text->empty()) return nullptr;
  try {
    return std::make_shared<Mime::Header::MessageHeader>(Mime::Header::HeaderExtractor::ExtractHeaders(*text));
  } catch (const Platform::Exception&) {
    return nullptr;  // a damaged header block only costs the fallback
  }
}

}  // namespace

std::pair<std::string, std::string> SettleAddressAndName(std::string_view address, std::string_view name) {
  std::string email(address);
  std::string displayName(name);
  const bool nameValid = EmailAddress::IsEmailAddressValid(name);
  if (!EmailAddress::IsEmailAddressValid(address) && nameValid) {
    std::swap(email, displayName);
  } else if (nameValid) {
    email = std::string(name);
    displayName = std::string(name);
  }
  // Compares the inputs, not the settled pair, so it also applies after a swap.
  if (Platform::EqualsOrdinalIgnoreCase(address, name)) displayName.clear();
  return {std::move(email), std::move(displayName)};
}

SenderSettlement SettleSender(const Storage& message) {
  auto text = [&](const char* id) { return message.GetMapiPropertyString(id).value_or(std::string()); };

  std::string address = text("0C1F");
  // An address without '@' is replaced here even when 5D01 is empty, so a 0C1F such as
  // "/O=ORG/CN=ADA" is never kept; the later steps see only 5D01, 8580 or 5D0A.
  if (address.empty() || !HasAt(address)) address = text("5D01");
  if (address.empty()) address = text("8580");
  if (address.empty()) address = text("5D0A");

  std::shared_ptr<Mime::Header::MessageHeader> headers;
  if (address.empty() || !HasAt(address)) {
    const std::optional<std::string> addressType = message.GetMapiPropertyString("0C1E");
    // Only an absent type or exactly "EX" (case matters) reduces the address to a valid one. Any
    // other type, "" included, leaves the address as it is and loads the headers for the steps
    // below.
    if (!addressType || *addressType == "EX") {
      address = EmailAddress::GetValidEmailAddress(address).value_or(std::string());
    } else {
      headers = ReadTransportHeaders(message);
    }
  }

  if (address.empty() || !HasAt(address)) {
    const std::string account = text("0E28");
    if (!account.empty() && account.find('\x01') != std::string::npos) {
      const std::vector<std::string_view> pieces = SplitAt(account, '\x01', false);
      // The text holds a U+0001, so there are at least two pieces and i starts at 1 or above;
      // piece 0 is never tried.
      for (size_t i = pieces.size() - 1; i >= 1; --i) {
        if (EmailAddress::IsEmailAddressValid(pieces[i])) {
          address = std::string(pieces[i]);
          break;
        }
      }
    }
  }

  address = EmailAddress::RemoveSingleQuotes(address);
  std::string name = EmailAddress::RemoveSingleQuotes(text("0C1A"));
  // Headers exist only when the address lacked '@' and the type was neither absent nor "EX".
  if (address.empty() && headers && headers->FromAddress()) {
    address = EmailAddress::RemoveSingleQuotes(headers->FromAddress()->Email());
  }
  if (name.empty() && headers && headers->FromAddress()) name = headers->FromAddress()->ShownName();

  if (!name.empty() && Platform::StartsWithIgnoreCase(name, "/O=")) {
    const std::vector<std::string_view> pieces = SplitAt(name, '/', true);
    std::string last(pieces.back());
    // The last piece holds '=', so the split has a second element: "CN=USER1" gives "USER1", and
    // "CN=A=B" gives just "A".
    if (last.find('=') != std::string::npos) last = std::string(SplitAt(last, '=', false)[1]);
    name = std::move(last);
  }

  SenderSettlement result;
  std::tie(result.sender.Email, result.sender.DisplayName) = SettleAddressAndName(address, name);

  const std::optional<std::string> representingType = message.GetMapiPropertyString("0064");
  const std::string representingAddress = EmailAddress::RemoveSingleQuotes(text("0065"));
  const std::string representingName = EmailAddress::RemoveSingleQuotes(text("0042"));
  auto [email, displayName] = SettleAddressAndName(representingAddress, representingName);
  // A blank e-mail means no sent-representing at all, even when 0042 holds a name.
  if (!Platform::IsNullOrWhiteSpace(email)) {
    result.representing = Storage::SenderRepresenting{std::move(email), std::move(displayName), representingType};
  }
  return result;
}

}  // namespace RivUroraz::Outlook
