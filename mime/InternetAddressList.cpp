/*
 * Keeps a header's ordered addresses in addresses_ alongside connections_, holding one Changed
 * subscription per entry at the same index. Every mutation updates both vectors together and then
 * raises the list's Changed once. Each subscription forwards an address's Changed to the list
 * through a weak copy of self_, which the destructor drops after the connections. Parsing turns
 * text into valid UTF-8 bytes and hands them to AddressParser; Parse and TryParse differ only in
 * their flags and in TryParse's range check. Encode joins the addresses with ", ", and only the
 * first address gets firstToken.
 */
#include "mime/InternetAddressList.h"

#include <algorithm>
#include <functional>

#include "mime/AddressParser.h"
#include "mime/FormatOptions.h"
#include "mime/ParserOptions.h"
#include "mime/utils/ArgumentValidator.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// All elements are checked before anything is changed, so a null element leaves the list
// untouched.
void CheckElements(const std::vector<std::shared_ptr<InternetAddress>>& addresses) {
  for (const auto& address : addresses) {
    if (!address) throw Platform::ArgumentNullException("addresses");
  }
}

// Parses bytes from startIndex up to startIndex + length, and returns null when
// TryParseAddressList reports failure.
std::shared_ptr<InternetAddressList> ParseBytes(AddressParserFlags flags, const ParserOptions& options,
                                                std::span<const uint8_t> bytes, int32_t startIndex, int32_t length) {
  std::vector<std::shared_ptr<InternetAddress>> addresses;
  int32_t index = startIndex;
  if (!AddressParser::TryParseAddressList(flags, options, bytes, index, startIndex + length, false, 0, addresses)) {
    return nullptr;
  }
  return std::make_shared<InternetAddressList>(std::move(addresses));
}

}  // namespace

// self_ owns a pointer to this object, and handlers hold only weak copies of it.
InternetAddressList::InternetAddressList() : self_(std::make_shared<InternetAddressList*>(this)) {}

InternetAddressList::InternetAddressList(std::vector<std::shared_ptr<InternetAddress>> addresses)
    : InternetAddressList() {
  CheckElements(addresses);
  addresses_ = std::move(addresses);
  connections_.reserve(addresses_.size());
  for (const auto& address : addresses_) connections_.push_back(Subscribe(*address));
}

InternetAddressList::~InternetAddressList() {
  // Connections go first so no further handler is called. Resetting self_ then makes any handler
  // still running find nothing through lock().
  connections_.clear();
  self_.reset();
}

Platform::ScopedEventConnection InternetAddressList::Subscribe(InternetAddress& address) {
  std::weak_ptr<InternetAddressList*> self = self_;
  // The handler captures the weak copy, never this.
  return address.Changed().Add([self] {
    if (auto list = self.lock()) (*list)->OnChanged();
  });
}

void InternetAddressList::Add(std::shared_ptr<InternetAddress> address) {
  if (!address) throw Platform::ArgumentNullException("address");
  connections_.push_back(Subscribe(*address));
  addresses_.push_back(std::move(address));
  OnChanged();
}

void InternetAddressList::AddRange(const std::vector<std::shared_ptr<InternetAddress>>& addresses) {
  CheckElements(addresses);
  // An empty range raises no Changed.
  if (addresses.empty()) return;
  addresses_.reserve(addresses_.size() + addresses.size());
  connections_.reserve(connections_.size() + addresses.size());
  for (const auto& address : addresses) {
    connections_.push_back(Subscribe(*address));
    addresses_.push_back(address);
  }
  OnChanged();
}

void InternetAddressList::Insert(int32_t index, std::shared_ptr<InternetAddress> address) {
  // An index equal to Count appends.
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!address) throw Platform::ArgumentNullException("address");
  // The connection is inserted at the same index as its address, so the two vectors stay paired.
  connections_.insert(connections_.begin() + index, Subscribe(*address));
  addresses_.insert(addresses_.begin() + index, std::move(address));
  OnChanged();
}

void InternetAddressList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  // Erasing the connection ends this entry's subscription, even though the shared address may live
  // on in another list.
  connections_.erase(connections_.begin() + index);
  addresses_.erase(addresses_.begin() + index);
  OnChanged();
}

void InternetAddressList::Clear() {
  if (addresses_.empty()) return;
  connections_.clear();
  addresses_.clear();
  OnChanged();
}

const std::shared_ptr<InternetAddress>& InternetAddressList::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  return addresses_[static_cast<size_t>(index)];
}

void InternetAddressList::Set(int32_t index, std::shared_ptr<InternetAddress> value) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!value) throw Platform::ArgumentNullException("value");
  // This compares identity, so an equal but different object still replaces the entry and raises
  // Changed.
  if (addresses_[static_cast<size_t>(index)] == value) return;
  // The connection is replaced in place so it stays at its address's index.
  connections_[static_cast<size_t>(index)] = Subscribe(*value);
  addresses_[static_cast<size_t>(index)] = std::move(value);
  OnChanged();
}

int32_t InternetAddressList::IndexOf(const InternetAddress& address) const {
  for (size_t i = 0; i < addresses_.size(); ++i) {
    // The first entry equal by Equals is found, not by identity; -1 means no entry matched.
    if (addresses_[i]->Equals(address)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool InternetAddressList::Equals(const InternetAddressList& other) const {
  // Order matters: the same addresses in another order are not equal.
  if (other.addresses_.size() != addresses_.size()) return false;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (!addresses_[i]->Equals(*other.addresses_[i])) return false;
  }
  return true;
}

int InternetAddressList::CompareTo(const InternetAddressList& other) const {
  const size_t count = std::min(addresses_.size(), other.addresses_.size());
  for (size_t i = 0; i < count; ++i) {
    const int result = addresses_[i]->CompareTo(*other.addresses_[i]);
    if (result != 0) return result;
  }
  // When the shared prefix ties, counts decide: with counts 3 and 2 the result is 1.
  return Count() - other.Count();
}

// The hash comes from the readable text, so lists that print alike hash alike.
std::size_t InternetAddressList::GetHashCode() const { return std::hash<std::string>{}(ToString()); }

void InternetAddressList::Encode(const FormatOptions& options, std::string& builder, bool firstToken,
                                 int32_t& lineLength) const {
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (i > 0) {
      builder.append(", ");
      // The separator counts two columns, and the next address's Encode may still break the line
      // after it.
      lineLength += 2;
    }
    addresses_[i]->Encode(options, builder, firstToken && i == 0, lineLength);
  }
}

std::string InternetAddressList::ToString(const FormatOptions& options, bool encode) const {
  std::string text;
  if (encode) {
    // The encoded form starts on a fresh line, at column 0.
    int32_t lineLength = 0;
    Encode(options, text, true, lineLength);
    return text;
  }
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (i > 0) text.append(", ");
    text.append(addresses_[i]->ToString(options, false));
  }
  return text;
}

std::string InternetAddressList::ToString() const { return ToString(FormatOptions::Default(), false); }

std::shared_ptr<InternetAddressList> InternetAddressList::Parse(const ParserOptions& options, std::string_view text) {
  const std::string valid = Platform::ToValidUtf8(text);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(valid.data()), valid.size());
  return ParseBytes(AddressParserFlags::Parse, options, bytes, 0, static_cast<int32_t>(bytes.size()));
}

bool InternetAddressList::TryParse(const ParserOptions& options, std::span<const uint8_t> buffer, int32_t startIndex,
                                   int32_t length, std::shared_ptr<InternetAddressList>& addresses) {
  // The output is cleared first, so any false result leaves it null.
  addresses.reset();
  // An invalid range is rejected before any parsing starts.
  if (!Utils::ArgumentValidator::TryValidate(&options, buffer, startIndex, length)) return false;
  addresses = ParseBytes(AddressParserFlags::TryParse, options, buffer, startIndex, length);
  return addresses != nullptr;
}

bool InternetAddressList::TryParse(const ParserOptions& options, std::string_view text,
                                   std::shared_ptr<InternetAddressList>& addresses) {
  // Invalid UTF-8 is replaced first, and then the whole converted text is parsed as the range.
  const std::string valid = Platform::ToValidUtf8(text);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(valid.data()), valid.size());
  return TryParse(options, bytes, 0, static_cast<int32_t>(bytes.size()), addresses);
}

}  // namespace Missive
