/*
 * Builds a group address on top of an InternetAddressList. The constructor forwards the list's
 * Changed to the group's own change notification. Both the encoded and plain paths write the
 * display name, then ": ", then the members, then ";".
 */
#include "mime/GroupAddress.h"

#include "mime/FormatOptions.h"
#include "platform/Text.h"

namespace Missive {

GroupAddress::GroupAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName,
                           std::vector<std::shared_ptr<InternetAddress>> addresses)
    : InternetAddress(std::move(encoding), std::move(displayName)), members_(std::move(addresses)) {
  // The handler captures this. membersConnection_ is declared after members_, so it is destroyed
  // first and the handler is disconnected before the list goes away.
  membersConnection_ = members_.Changed().Add([this] { OnChanged(); });
}

GroupAddress::GroupAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName)
    : GroupAddress(std::move(encoding), std::move(displayName), {}) {}

GroupAddress::~GroupAddress() = default;

bool GroupAddress::Equals(const InternetAddress& other) const {
  // dynamic_cast makes a group never equal to a non-group address.
  const auto* group = dynamic_cast<const GroupAddress*>(&other);
  return group != nullptr && DisplayName() == group->DisplayName() && members_.Equals(group->members_);
}

void GroupAddress::Encode(const FormatOptions& options, std::string& builder, bool firstToken,
                          int32_t& lineLength) const {
  if (HasDisplayName()) {
    const std::string name = EncodeDisplayName(options);
    AppendDisplayName(options, builder, firstToken, lineLength, name,
                      static_cast<int32_t>(Platform::Utf16Length(name)));
  }
  builder.append(": ");
  // lineLength is the running column used for folding, so the literal separators are counted too:
  // 2 here and 1 for the ';'.
  lineLength += 2;
  members_.Encode(options, builder, false, lineLength);
  builder.push_back(';');
  lineLength += 1;
}

std::string GroupAddress::ToString(const FormatOptions& options, bool encode) const {
  if (encode) {
    std::string builder;
    int32_t lineLength = 0;
    Encode(options, builder, true, lineLength);
    return builder;
  }
  std::string text = DisplayName().value_or(std::string());
  text.append(": ");
  bool first = true;
  // Members are joined by ", " without encoding, e.g. "Team: a@x, b@x;". An empty group gives
  // "Team: ;".
  for (const auto& member : members_) {
    if (!first) text.append(", ");
    text.append(member->ToString(options, false));
    first = false;
  }
  text.push_back(';');
  return text;
}

}  // namespace Missive
