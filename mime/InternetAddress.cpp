/*
 * Holds the parts every header address shares: setters that raise Changed only on an actual
 * change, ordering, hashing, parsing one address, and the encoding and placement of a display name
 * that each kind's Encode uses. CompareTo orders by display name, then orders two mailboxes by
 * domain and then local part. Parse turns text into valid UTF-8 bytes, lets AddressParser read one
 * address, and then allows only comments and white space after it. EncodeDisplayName chooses
 * quoting or RFC 2047, and AppendDisplayName then places the result against the fold width.
 */
#include "mime/InternetAddress.h"

#include <algorithm>
#include <functional>

#include "mime/AddressParser.h"
#include "mime/FormatOptions.h"
#include "mime/MailboxAddress.h"
#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/Rfc2047.h"
#include "mime/utils/StringBuilderExtensions.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// Compares the first `length` UTF-16 units of both texts, ignoring case.
int CompareIgnoreCase(std::string_view a, std::string_view b, size_t length) {
  // Both texts are cut to length UTF-16 units before comparing. For example, "example.com" and
  // "example.co" compared over 10 units are equal.
  return Platform::CompareOrdinalIgnoreCase(Platform::Utf16Prefix(a, length), Platform::Utf16Prefix(b, length));
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

InternetAddress::InternetAddress(std::shared_ptr<const Platform::Encoding> encoding,
                                 std::optional<std::string> displayName) {
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  encoding_ = std::move(encoding);
  displayName_ = std::move(displayName);
}

void InternetAddress::SetEncoding(std::shared_ptr<const Platform::Encoding> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  // This compares object identity, so a distinct but equivalent encoding is still stored and
  // raises Changed.
  if (value == encoding_) return;
  encoding_ = std::move(value);
  OnChanged();
}

void InternetAddress::SetDisplayName(std::optional<std::string> value) {
  // Absent and empty are different values here, so switching between them raises Changed.
  if (value == displayName_) return;
  displayName_ = std::move(value);
  OnChanged();
}

std::string InternetAddress::ToString() const { return ToString(FormatOptions::Default(), false); }

std::size_t InternetAddress::GetHashCode() const { return std::hash<std::string>{}(ToString()); }

int InternetAddress::CompareTo(const InternetAddress& other) const {
  // An address without a display name sorts before one with a name.
  if (displayName_.has_value() != other.displayName_.has_value()) return displayName_.has_value() ? 1 : -1;
  if (displayName_.has_value()) {
    const int names = Platform::CompareOrdinalIgnoreCase(*displayName_, *other.displayName_);
    if (names != 0) return Sign(names);
  }

  const auto* mailbox = dynamic_cast<const MailboxAddress*>(this);
  const auto* otherMailbox = dynamic_cast<const MailboxAddress*>(&other);
  if (mailbox != nullptr && otherMailbox != nullptr) {
    const std::string_view address = mailbox->Address();
    const std::string_view otherAddress = otherMailbox->Address();
    const size_t at = address.find('@');
    const size_t otherAt = otherAddress.find('@');
    // Domains are compared only when both addresses contain '@'.
    if (at != std::string_view::npos && otherAt != std::string_view::npos) {
      const std::string_view domain = address.substr(at + 1);
      const std::string_view otherDomain = otherAddress.substr(otherAt + 1);
      const size_t length = std::min(Platform::Utf16Length(domain), Platform::Utf16Length(otherDomain));
      const int domains = CompareIgnoreCase(domain, otherDomain, length);
      if (domains != 0) return Sign(domains);
    }
    // When there is no '@', find returns npos and the whole address is taken as the local part.
    const std::string_view local = address.substr(0, at);
    const std::string_view otherLocal = otherAddress.substr(0, otherAt);
    const size_t localLength = Platform::Utf16Length(local);
    const size_t otherLocalLength = Platform::Utf16Length(otherLocal);
    const int locals = CompareIgnoreCase(local, otherLocal, std::min(localLength, otherLocalLength));
    if (locals != 0) return Sign(locals);
    // Equal prefixes leave the shorter local part first: "ann" against "anna" gives 3 - 4 = -1.
    return static_cast<int>(localLength) - static_cast<int>(otherLocalLength);
  }
  if (mailbox != nullptr) return -1;
  if (otherMailbox != nullptr) return 1;
  return 0;
}

std::string InternetAddress::EncodeInternationalizedPhrase(std::string_view phrase) {
  if (phrase.find_first_of("()<>@,;:\\\".[]") != std::string_view::npos) return Utils::MimeUtils::Quote(phrase);
  return std::string(phrase);
}

std::shared_ptr<InternetAddress> InternetAddress::Parse(const ParserOptions& options, std::string_view text) {
  const std::string valid = Platform::ToValidUtf8(text);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(valid.data()), valid.size());
  const auto endIndex = static_cast<int32_t>(bytes.size());
  int32_t index = 0;
  std::shared_ptr<InternetAddress> address;
  AddressParser::TryParseAddress(AddressParserFlags::Parse, options, bytes, index, endIndex, 0, address);
  Utils::ParseUtils::SkipCommentsAndWhiteSpace(bytes, index, endIndex, true);
  if (index != endIndex) {
    throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                          "Unexpected '{0}' token at offset {1}",
                                          static_cast<char32_t>(bytes[static_cast<size_t>(index)]), index),
                         index, index);
  }
  return address;
}

std::string InternetAddress::EncodeDisplayName(const FormatOptions& options) const {
  if (!HasDisplayName()) return {};
  // International output keeps the name as it is, quoted when needed. Otherwise the name is RFC
  // 2047-encoded with the address's own encoding.
  if (options.International()) return EncodeInternationalizedPhrase(*displayName_);
  return Utils::Rfc2047::EncodePhraseAsString(options, encoding_, *displayName_);
}

void InternetAddress::AppendDisplayName(const FormatOptions& options, std::string& builder, bool firstToken,
                                        int32_t& lineLength, std::string_view encodedName, int32_t encodedLength) {
  const int32_t foldWidth = options.FoldWidth();
  // There are three cases. A name that fits is appended. A name longer than a whole line is split
  // by AppendFolded. Any other name moves to a new line first: with a fold width of 78, lineLength
  // 60 and a 30-unit name, the line breaks and lineLength becomes 31.
  if (lineLength + encodedLength <= foldWidth) {
    builder.append(encodedName);
    lineLength += encodedLength;
  } else if (encodedLength > foldWidth) {
    Utils::StringBuilderExtensions::AppendFolded(builder, options, firstToken, encodedName, lineLength);
  } else {
    // The first token never breaks, and a line holding at most one column gains nothing from
    // breaking.
    if (!firstToken && lineLength >= 2) {
      Utils::StringBuilderExtensions::LineWrap(builder, options);
      lineLength = 1;
    }
    builder.append(encodedName);
    lineLength += encodedLength;
  }
}

}  // namespace Missive
