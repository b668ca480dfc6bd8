// File: mime/GroupAddress.h
//
// A named group of addresses ("Team: a@x, b@x;"). A change of any member raises the group's
// Changed. A group must not contain itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mime/InternetAddress.h"
#include "mime/InternetAddressList.h"

namespace Missive {

class GroupAddress final : public InternetAddress {
 public:
  // ArgumentNullException ("encoding") for a null encoding, ("addresses") for a null member.
  GroupAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName,
               std::vector<std::shared_ptr<InternetAddress>> addresses);
  GroupAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName);
  ~GroupAddress() override;

  InternetAddressList& GroupMembers() noexcept { return members_; }
  const InternetAddressList& GroupMembers() const noexcept { return members_; }

  // Equal display names (ordinal) and equal member lists.
  bool Equals(const InternetAddress& other) const override;
  // The display name, ": ", the members, ";".
  void Encode(const FormatOptions& options, std::string& builder, bool firstToken,
              int32_t& lineLength) const override;
  using InternetAddress::ToString;
  std::string ToString(const FormatOptions& options, bool encode) const override;

 private:
  InternetAddressList members_;
  Platform::ScopedEventConnection membersConnection_;
};

}  // namespace Missive
