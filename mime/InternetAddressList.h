// File: mime/InternetAddressList.h
//
// The ordered addresses of one header (From, To, Cc, ...). The list raises Changed after every
// change of its membership and whenever one of its addresses changes: it subscribes to each
// address once per place the address holds in the list, drops that subscription when the address
// leaves, and drops all of them when it is destroyed.
//
// Example:
//   InternetAddressList to;
//   to.Add(std::make_shared<MailboxAddress>("Ann", "ann@x.example"));
//   std::string header = " ";
//   int32_t lineLength = 4;  // "To: "
//   to.Encode(FormatOptions::Default(), header, true, lineLength);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/InternetAddress.h"
#include "platform/Event.h"

namespace Missive {

class FormatOptions;
class ParserOptions;

class InternetAddressList {
 public:
  using const_iterator = std::vector<std::shared_ptr<InternetAddress>>::const_iterator;

  InternetAddressList();
  // ArgumentNullException ("addresses") when an element is null.
  explicit InternetAddressList(std::vector<std::shared_ptr<InternetAddress>> addresses);
  ~InternetAddressList();
  InternetAddressList(const InternetAddressList&) = delete;
  InternetAddressList& operator=(const InternetAddressList&) = delete;

  Platform::Event<>& Changed() noexcept { return changed_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(addresses_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  // ArgumentNullException ("address") for null.
  void Add(std::shared_ptr<InternetAddress> address);
  // One Changed at the end, none when nothing was added. ArgumentNullException ("addresses") when
  // an element is null (nothing is added then).
  void AddRange(const std::vector<std::shared_ptr<InternetAddress>>& addresses);
  // ArgumentOutOfRangeException ("index") outside 0..Count, then ArgumentNullException ("address").
  void Insert(int32_t index, std::shared_ptr<InternetAddress> address);
  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  void RemoveAt(int32_t index);
  // Nothing happens (and nothing is raised) when the list is empty.
  void Clear();

  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  const std::shared_ptr<InternetAddress>& operator[](int32_t index) const;
  // The index check, then ArgumentNullException ("value"); the same object changes nothing.
  void Set(int32_t index, std::shared_ptr<InternetAddress> value);

  // By InternetAddress::Equals.
  int32_t IndexOf(const InternetAddress& address) const;
  bool Contains(const InternetAddress& address) const { return IndexOf(address) >= 0; }

  const_iterator begin() const noexcept { return addresses_.begin(); }
  const_iterator end() const noexcept { return addresses_.end(); }

  bool Equals(const InternetAddressList& other) const;
  // Pairwise InternetAddress::CompareTo up to the shorter count, then the count difference.
  int CompareTo(const InternetAddressList& other) const;
  std::size_t GetHashCode() const;

  // Encode: the addresses separated by ", " and folded (see InternetAddress::Encode); the caller
  // starts lineLength at the header name's length + 2.
  void Encode(const FormatOptions& options, std::string& builder, bool firstToken, int32_t& lineLength) const;
  std::string ToString(const FormatOptions& options, bool encode) const;
  std::string ToString() const;

  // Parse: every address of text (invalid UTF-8 replaced by U+FFFD first); ParseException on the
  // first syntax error.
  static std::shared_ptr<InternetAddressList> Parse(const ParserOptions& options, std::string_view text);
  // TryParse: the same without raising; false (and a null list) for a syntax error or a range
  // outside buffer.
  static bool TryParse(const ParserOptions& options, std::span<const uint8_t> buffer, int32_t startIndex,
                       int32_t length, std::shared_ptr<InternetAddressList>& addresses);
  static bool TryParse(const ParserOptions& options, std::string_view text,
                       std::shared_ptr<InternetAddressList>& addresses);

  friend bool operator==(const InternetAddressList& a, const InternetAddressList& b) { return a.Equals(b); }

 private:
  Platform::ScopedEventConnection Subscribe(InternetAddress& address);
  void OnChanged() { changed_.Raise(); }

  // Handlers reach the list through this, so one still queued in an address's raise after the
  // list is gone finds nothing instead of a dangling pointer.
  std::shared_ptr<InternetAddressList*> self_;
  std::vector<std::shared_ptr<InternetAddress>> addresses_;
  std::vector<Platform::ScopedEventConnection> connections_;  // one per entry of addresses_
  Platform::Event<> changed_;
};

}  // namespace Missive
