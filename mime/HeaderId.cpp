/*
 * Maps HeaderId values to canonical field names and back. Names is indexed by the enum's numeric
 * value, and ToHeaderName reads it directly, answering "Unknown" outside the table. ToHeaderId
 * looks the name up in a case-insensitive hash map built once from the same table on first use. It
 * answers HeaderId::Unknown when nothing matches.
 */
#include "mime/HeaderId.h"

#include <array>
#include <string>
#include <unordered_map>

#include "platform/Text.h"

namespace Missive {

namespace {

// Entry i is the name of HeaderId(i), and the array is sized by Count, the same bound ToHeaderName
// checks. Adding, removing or reordering a name without the same change to HeaderId shifts every
// later mapping.
constexpr std::array<std::string_view, HeaderIdExtensions::Count> Names = {
    "Accept-Language",
    "Ad-Hoc",
    "Alternate-Recipient",
    "Apparently-To",
    "Approved",
    "ARC-Authentication-Results",
    "ARC-Message-Signature",
    "ARC-Seal",
    "Archive",
    "Archived-At",
    "Article",
    "Authentication-Results",
    "Autocrypt",
    "Autocrypt-Gossip",
    "Autocrypt-Setup-Message",
    "Autoforwarded",
    "Auto-Submitted",
    "Autosubmitted",
    "Base",
    "Bcc",
    "Body",
    "Bytes",
    "Cc",
    "Comments",
    "Content-Alternative",
    "Content-Base",
    "Content-Class",
    "Content-Description",
    "Content-Disposition",
    "Content-Duration",
    "Content-Features",
    "Content-Id",
    "Content-Identifier",
    "Content-Language",
    "Content-Length",
    "Content-Location",
    "Content-Md5",
    "Content-Return",
    "Content-Transfer-Encoding",
    "Content-Translation-Type",
    "Content-Type",
    "Control",
    "Conversion",
    "Conversion-With-Loss",
    "Date",
    "Date-Received",
    "Deferred-Delivery",
    "Delivery-Date",
    "Disclose-Recipients",
    "Disposition-Notification-Options",
    "Disposition-Notification-To",
    "Distribution",
    "DKIM-Signature",
    "DomainKey-Signature",
    "Encoding",
    "Encrypted",
    "Expires",
    "Expiry-Date",
    "Followup-To",
    "From",
    "Generate-Delivery-Report",
    "Importance",
    "Injection-Date",
    "Injection-Info",
    "In-Reply-To",
    "Keywords",
    "Language",
    "Latest-Delivery-Time",
    "Lines",
    "List-Archive",
    "List-Help",
    "List-Id",
    "List-Owner",
    "List-Post",
    "List-Subscribe",
    "List-Unsubscribe",
    "List-Unsubscribe-Post",
    "Message-Id",
    "MIME-Version",
    "Newsgroups",
    "Nntp-Posting-Host",
    "Organization",
    "Original-From",
    "Original-Message-Id",
    "Original-Recipient",
    "Original-Return-Address",
    "Original-Subject",
    "Path",
    "Precedence",
    "Prevent-NonDelivery-Report",
    "Priority",
    "Received",
    "Received-SPF",
    "References",
    "Relay-Version",
    "Reply-By",
    "Reply-To",
    "Require-Recipient-Valid-Since",
    "Resent-Bcc",
    "Resent-Cc",
    "Resent-Date",
    "Resent-From",
    "Resent-Message-Id",
    "Resent-Reply-To",
    "Resent-Sender",
    "Resent-To",
    "Return-Path",
    "Return-Receipt-To",
    "See-Also",
    "Sender",
    "Sensitivity",
    "Solicitation",
    "Status",
    "Subject",
    "Summary",
    "Supersedes",
    "TLS-Required",
    "To",
    "User-Agent",
    "X400-Content-Identifier",
    "X400-Content-Return",
    "X400-Content-Type",
    "X400-MTS-Identifier",
    "X400-Originator",
    "X400-Received",
    "X400-Recipients",
    "X400-Trace",
    "X-Mailer",
    "X-MSMail-Priority",
    "X-Priority",
    "X-Status",
};

using NameMap =
    std::unordered_map<std::string, HeaderId, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// Built on the first call; a function-local static is initialised once, even under concurrent
// first calls. The map is allocated with new and never deleted, so it stays usable during static
// destruction.
const NameMap& ByName() {
  static const NameMap* map = [] {
    // Asks for at least one bucket per name up front.
    auto* built = new NameMap(Names.size());
    // emplace keeps the first of any two keys that compare equal ignoring case.
    for (size_t i = 0; i < Names.size(); ++i) built->emplace(std::string(Names[i]), static_cast<HeaderId>(i));
    return built;
  }();
  return *map;
}

}  // namespace

std::string_view HeaderIdExtensions::ToHeaderName(HeaderId id) noexcept {
  const auto value = static_cast<int32_t>(id);
  // Any value outside 0 to Count-1 gets the placeholder name instead of reading past the table.
  if (value < 0 || value >= Count) return "Unknown";
  return Names[static_cast<size_t>(value)];
}

HeaderId HeaderIdExtensions::ToHeaderId(std::string_view name) {
  const NameMap& map = ByName();
  // Matching ignores case, so "content-type" and "CONTENT-TYPE" both find Content-Type.
  auto found = map.find(name);
  return found == map.end() ? HeaderId::Unknown : found->second;
}

}  // namespace Missive
