// File: mime/MailboxAddress.h
//
// One mailbox: an optional display name, an addr-spec (local part "@" domain, or a bare local
// part) and an optional obsolete source route. The domain is kept in its Unicode form and written
// in its IDNA ASCII form unless the output is international. Like every address, a mailbox is used
// by one thread at a time (Encode keeps the encoded pieces for the next call).
//
// Example:
//   auto from = std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), "Jürgen Müller", "j@x.example");
//   std::string header;
//   int32_t lineLength = 6;  // "From: "
//   from->Encode(FormatOptions::Default(), header, true, lineLength);
//   // header == "=?utf-8?b?SsO8cmdlbiBNw7xsbGVy?= <j@x.example>"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mime/DomainList.h"
#include "mime/InternetAddress.h"

namespace Missive {

class MailboxAddress final : public InternetAddress {
 public:
  // The address is parsed as an addr-spec (see SetAddress). ArgumentNullException ("encoding")
  // for a null encoding; ParseException when the address is not an addr-spec.
  MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName,
                 std::string address);
  // The same with UTF-8.
  MailboxAddress(std::optional<std::string> displayName, std::string address);
  // Values taken as they are (the parser's): atSignIndex is the local part's length in UTF-16 units,
  // or -1 when the address has no domain. ArgumentOutOfRangeException ("atSignIndex") when it does
  // not point at an '@' of address.
  MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName,
                 std::vector<std::string> route, std::string address, int32_t atSignIndex);
  MailboxAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName,
                 std::string address, int32_t atSignIndex);
  ~MailboxAddress() override;

  DomainList& SourceRoute() noexcept { return route_; }
  const DomainList& SourceRoute() const noexcept { return route_; }

  const std::string& Address() const noexcept { return address_; }
  // SetAddress: "" clears the address; any other new value must be exactly one addr-spec, with
  // comments and white space around it allowed (ParseException "Unexpected '{0}' token at offset
  // {1}" for anything after it) and valid UTF-8 (Platform::EncoderFallbackException). A failed
  // call changes nothing and raises no event.
  void SetAddress(std::string value);
  // The index of the '@' that ends the local part, in UTF-16 units; -1 without a domain.
  int32_t AtSignIndex() const noexcept { return atSignIndex_; }

  // Equal display names and addresses (ordinal); the route does not count.
  bool Equals(const InternetAddress& other) const override;
  void Encode(const FormatOptions& options, std::string& builder, bool firstToken,
              int32_t& lineLength) const override;
  using InternetAddress::ToString;
  std::string ToString(const FormatOptions& options, bool encode) const override;

 protected:
  void OnChanged() override;

 private:
  // The encoded pieces of the mailbox for one set of options, with their lengths in UTF-16 units.
  // A message re-encodes a whole address list after every change of it, so each mailbox keeps its
  // pieces until its own Changed fires (or other options come).
  struct EncodedParts {
    bool valid = false;
    int32_t foldWidth = 0;
    bool mixedCharsets = false;
    bool international = false;
    std::string name;  // empty without a display name
    int32_t nameLength = 0;
    std::string route;  // "@a,@b:" or empty
    int32_t routeLength = 0;
    std::string spec;
    int32_t specLength = 0;
  };

  void SetParsedAddress(std::string address, int32_t atSignIndex);
  // The addr-spec as written: the domain in its ASCII form unless the options are international.
  std::string EncodeAddrspec(const FormatOptions& options) const;
  const EncodedParts& Parts(const FormatOptions& options) const;

  DomainList route_;
  std::string address_;
  int32_t atSignIndex_ = -1;  // UTF-16 units
  size_t atSignOffset_ = std::string::npos;  // bytes
  Platform::ScopedEventConnection routeConnection_;
  mutable EncodedParts parts_;
};

}  // namespace Missive
