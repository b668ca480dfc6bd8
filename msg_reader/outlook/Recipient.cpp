/*
 * Builds one recipient from its sub-storage and settles its address, display name, address type
 * and recipient type once, at creation, into the fields the accessors return. Create must set the
 * header size and the code-page owner before Settle reads any property.
 */
#include "msg_reader/outlook/Recipient.h"

#include "msg_reader/outlook/EmailAddress.h"
#include "msg_reader/outlook/SenderSettlement.h"
#include "platform/Text.h"

namespace RivUroraz::Outlook {

std::unique_ptr<Storage::Recipient> Storage::Recipient::Create(std::shared_ptr<const Cfb::Storage> storage,
                                                               const Storage* message) {
  std::unique_ptr<Recipient> recipient(new Recipient());
  // Set before any property is read, because the properties-stream scan starts after this many
  // header bytes.
  recipient->SetPropertyHeaderSize(8);
  // Must come before Settle, so 8-bit strings read there can fall back on the message's code
  // pages.
  recipient->SetCodePageOwner(message);
  recipient->InitializeFromStorage(std::move(storage));
  recipient->Settle();
  return recipient;
}

void Storage::Recipient::Settle() {
  using Helpers::EmailAddress;
  const std::optional<std::string> addressType = GetMapiPropertyString("3002");
  addressType_ = Platform::IsNullOrWhiteSpace(addressType) ? std::string() : *addressType;

  auto text = [this](const char* id) { return GetMapiPropertyString(id).value_or(std::string()); };
  std::string address;
  if (Platform::ToUpperInvariant(addressType_) == "EX") {
    address = text("39FE");
    if (address.empty()) address = text("3003");
  } else {
    address = text("3003");
    if (address.empty()) address = text("39FE");
  }
  // A non-empty address without '@' is replaced only when 403E has one; otherwise it is kept as it
  // is.
  if (address.find('@') == std::string::npos) {
    const std::string smtp = text("403E");
    if (smtp.find('@') != std::string::npos) address = smtp;
  }
  address = EmailAddress::RemoveSingleQuotes(address);
  const std::string name = EmailAddress::RemoveSingleQuotes(text("3001"));
  std::tie(email_, displayName_) = SettleAddressAndName(address, name);

  // When 3905 is absent or holds another value, 0C15 decides, and an absent 0C15 leaves Type
  // empty.
  if (GetMapiPropertyInt32("3905") == 7) {
    type_ = 5;
  } else {
    type_ = GetMapiPropertyInt32("0C15");
  }
}

}  // namespace RivUroraz::Outlook
