// File: msg_reader/outlook/Recipient.h
//
// Storage::Recipient: one recipient of a message, read from a "__recip_version1.0_#" sub-storage
// (property header size 8). Its untidy address properties are settled into Email and DisplayName
// (see SenderSettlement.h for the shared rule).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "msg_reader/outlook/Storage.h"

namespace RivUroraz::Outlook {

class Storage::Recipient : public Storage {
 public:
  // Create: reads the recipient. AddressType is "3002" ("" when blank); the address is "39FE" then
  // "3003" for an "EX" type (compared upper-cased), "3003" then "39FE" otherwise, then "403E" when it
  // holds "@"; apostrophes around address and name ("3001") go; then the pair is settled. Type is 5
  // when "3905" is 7, else "0C15". Errors of the property lookups pass on. A recipient without code
  // pages of its own decodes its 8-bit strings with those of `message` (when given).
  static std::unique_ptr<Recipient> Create(std::shared_ptr<const Cfb::Storage> storage,
                                           const Storage* message = nullptr);

  const std::string& Email() const noexcept { return email_; }
  const std::string& DisplayName() const noexcept { return displayName_; }
  const std::string& AddressType() const noexcept { return addressType_; }
  // 1 to, 2 cc, 3 bcc by the MAPI convention, 5 for a room or resource; none when not stored.
  const std::optional<int32_t>& Type() const noexcept { return type_; }

 protected:
  Recipient() = default;

 private:
  void Settle();

  std::string email_;
  std::string displayName_;
  std::string addressType_;
  std::optional<int32_t> type_;
};

}  // namespace RivUroraz::Outlook
