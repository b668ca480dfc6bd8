/*
 * Implements a mailbox: it parses and stores the addr-spec together with its '@' position, both in
 * UTF-16 units and in bytes, and writes itself into a folded header or a readable string. Encode
 * takes the name, route and spec from Parts, which caches them for one combination of fold width,
 * mixed-charset and international options. Every change to the address or the route goes through
 * OnChanged, which drops that cache before the base class raises Changed. The route's own Changed
 * is connected to OnChanged, so editing SourceRoute has the same effect as a setter.
 */
#include "mime/MailboxAddress.h"

#include "mime/AddressParser.h"
#include "mime/FormatOptions.h"
#include "mime/encodings/Punycode.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/StringBuilderExtensions.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// Column counts and the fold width are kept in UTF-16 units, so piece lengths are measured the
// same way.
int32_t Units(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

}  // namespace

MailboxAddress::MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding,
                               std::optional<std::string> displayName, std::string address)
    : InternetAddress(std::move(encoding), std::move(displayName)) {
  // Route edits drop the cached pieces and raise this mailbox's Changed. The connection is a
  // member, so it ends with the mailbox.
  routeConnection_ = route_.Changed().Add([this] { OnChanged(); });
  std::string addrspec;
  int32_t atSignIndex = -1;
  // An empty address skips the parser and is stored as "" with no '@' (-1).
  if (!address.empty()) AddressParser::ParseAddressValue(address, addrspec, atSignIndex);
  SetParsedAddress(std::move(addrspec), atSignIndex);
}

MailboxAddress::MailboxAddress(std::optional<std::string> displayName, std::string address)
    : MailboxAddress(Platform::Encoding::UTF8(), std::move(displayName), std::move(address)) {}

// Takes values already parsed; only the '@' position is checked.
MailboxAddress::MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding,
                               std::optional<std::string> displayName, std::vector<std::string> route,
                               std::string address, int32_t atSignIndex)
    : InternetAddress(std::move(encoding), std::move(displayName)), route_(std::move(route)) {
  routeConnection_ = route_.Changed().Add([this] { OnChanged(); });
  SetParsedAddress(std::move(address), atSignIndex);
}

MailboxAddress::MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding,
                               std::optional<std::string> displayName, std::string address, int32_t atSignIndex)
    : MailboxAddress(std::move(encoding), std::move(displayName), std::vector<std::string>(), std::move(address),
                     atSignIndex) {}

MailboxAddress::~MailboxAddress() = default;

void MailboxAddress::SetParsedAddress(std::string address, int32_t atSignIndex) {
  size_t offset = std::string::npos;
  if (atSignIndex >= 0) {
    // An index past the end is rejected before it is turned into a byte offset.
    if (static_cast<size_t>(atSignIndex) >= Platform::Utf16Length(address)) {
      throw Platform::ArgumentOutOfRangeException("atSignIndex");
    }
    // address_ is UTF-8, and substr in EncodeAddrspec works on bytes. A local part of "j" and one
    // two-byte character has atSignIndex 2 but byte offset 3.
    offset = Platform::ByteOffsetFromUtf16Index(address, static_cast<size_t>(atSignIndex));
    if (address[offset] != '@') throw Platform::ArgumentOutOfRangeException("atSignIndex");
  }
  // Fields change only after both checks pass, so a throw keeps the old address.
  address_ = std::move(address);
  atSignIndex_ = atSignIndex;
  atSignOffset_ = offset;
}

void MailboxAddress::SetAddress(std::string value) {
  // An equal value skips parsing and raises no event.
  if (value == address_) return;
  if (value.empty()) {
    SetParsedAddress(std::string(), -1);
  } else {
    std::string addrspec;
    int32_t atSignIndex = -1;
    // Parsing comes before any field changes, so a ParseException leaves the mailbox as it was.
    AddressParser::ParseAddressValue(value, addrspec, atSignIndex);
    SetParsedAddress(std::move(addrspec), atSignIndex);
  }
  OnChanged();
}

bool MailboxAddress::Equals(const InternetAddress& other) const {
  const auto* mailbox = dynamic_cast<const MailboxAddress*>(&other);
  // A group or any other kind of address is never equal. The route is not compared.
  return mailbox != nullptr && DisplayName() == mailbox->DisplayName() && address_ == mailbox->address_;
}

void MailboxAddress::OnChanged() {
  // The cache is dropped before handlers run, so a handler that encodes sees the new contents.
  parts_.valid = false;
  InternetAddress::OnChanged();
}

const MailboxAddress::EncodedParts& MailboxAddress::Parts(const FormatOptions& options) const {
  // The cache is reused only for the same fold width, mixed-charset setting and international
  // setting.
  if (parts_.valid && parts_.foldWidth == options.FoldWidth() &&
      parts_.mixedCharsets == options.MixedHeaderCharsets() && parts_.international == options.International()) {
    return parts_;
  }
  // Marked invalid while it is being rebuilt, so an exception partway leaves no half-built pieces
  // marked valid.
  parts_.valid = false;
  parts_.name = EncodeDisplayName(options);
  parts_.nameLength = Units(parts_.name);
  parts_.route = route_.Encode(options);
  // The ':' is added only with a route, so an unrouted mailbox has routeLength 0.
  if (!parts_.route.empty()) parts_.route.push_back(':');
  parts_.routeLength = Units(parts_.route);
  parts_.spec = EncodeAddrspec(options);
  parts_.specLength = Units(parts_.spec);
  parts_.foldWidth = options.FoldWidth();
  parts_.mixedCharsets = options.MixedHeaderCharsets();
  parts_.international = options.International();
  parts_.valid = true;
  return parts_;
}

std::string MailboxAddress::EncodeAddrspec(const FormatOptions& options) const {
  // The addr-spec stays as it is for international output, with no '@', or with an ASCII domain.
  if (options.International() || atSignOffset_ == std::string::npos ||
      !Utils::ParseUtils::IsInternational(address_, atSignOffset_ + 1, address_.size() - atSignOffset_ - 1)) {
    return address_;
  }
  std::string spec = address_.substr(0, atSignOffset_ + 1);
  // Only the domain after the '@' is converted; the local part is copied byte for byte.
  spec.append(Encodings::Punycode::Shared().Encode(std::string_view(address_).substr(atSignOffset_ + 1)));
  return spec;
}

void MailboxAddress::Encode(const FormatOptions& options, std::string& builder, bool firstToken,
                            int32_t& lineLength) const {
  const int32_t foldWidth = options.FoldWidth();
  const EncodedParts& parts = Parts(options);
  const std::string& route = parts.route;
  const std::string& spec = parts.spec;
  const int32_t routeLength = parts.routeLength;
  const int32_t specLength = parts.specLength;

  if (HasDisplayName()) {
    AppendDisplayName(options, builder, firstToken, lineLength, parts.name, parts.nameLength);
    // The 3 covers " <" and ">". This check runs even for the first token, so a long name can
    // still push the address to the next line.
    if (lineLength + routeLength + specLength + 3 > foldWidth) {
      builder.append(options.NewLine());
      builder.append("\t<");
      // The new line holds the tab and "<", so 2 columns.
      lineLength = 2;
    } else {
      builder.append(" <");
      lineLength += 2;
    }
  } else if (!route.empty()) {
    // The 2 covers "<" and ">". A first token keeps the "<" on the current line however long it
    // gets.
    if (firstToken || lineLength + routeLength + specLength + 2 <= foldWidth) {
      builder.push_back('<');
      lineLength += 1;
    } else {
      builder.append(options.NewLine());
      builder.append("\t<");
      lineLength = 2;
    }
  } else {
    if (!firstToken && lineLength + specLength > foldWidth) {
      Utils::StringBuilderExtensions::LineWrap(builder, options);
      // LineWrap leaves one column of folding white space on the new line.
      lineLength = 1;
    }
    builder.append(spec);
    lineLength += specLength;
    return;
  }

  builder.append(route);
  lineLength += routeLength;
  builder.append(spec);
  builder.push_back('>');
  lineLength += specLength + 1;
}

std::string MailboxAddress::ToString(const FormatOptions& options, bool encode) const {
  if (encode) {
    std::string builder;
    // Encodes as a header's first token starting at column 0, so a bare addr-spec or a route
    // without a name never wraps.
    int32_t lineLength = 0;
    Encode(options, builder, true, lineLength);
    return builder;
  }
  // The readable form uses the route's ToString, with Unicode domains, and always quotes a present
  // name.
  std::string route = route_.ToString();
  if (!route.empty()) route.push_back(':');
  if (HasDisplayName()) return Utils::MimeUtils::Quote(*DisplayName()) + " <" + route + address_ + ">";
  if (!route.empty()) return "<" + route + address_ + ">";
  return address_;
}

}  // namespace Missive
