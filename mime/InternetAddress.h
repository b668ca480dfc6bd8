// File: mime/InternetAddress.h
//
// The common base of the two kinds of address a header holds: a mailbox (MailboxAddress) and a
// named group of addresses (GroupAddress). An address has a display name, the charset its name is
// encoded with when it is not plain ASCII, and a Changed event that fires synchronously whenever
// either, or anything inside the address, changes. Addresses are shared (std::shared_ptr): one
// address may sit in several lists.
//
// Example:
//   auto address = InternetAddress::Parse(*ParserOptions::Default(), "John Smith <j@x.example>");
//   address->ToString();  // "\"John Smith\" <j@x.example>"
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Encoding.h"
#include "platform/Event.h"

namespace Missive {

class FormatOptions;
class ParserOptions;

class InternetAddress {
 public:
  InternetAddress(const InternetAddress&) = delete;
  InternetAddress& operator=(const InternetAddress&) = delete;
  virtual ~InternetAddress() = default;

  // Never null. SetEncoding: ArgumentNullException ("value") for null; raises Changed only when it
  // stores a different object.
  const std::shared_ptr<const Platform::Encoding>& Encoding() const noexcept { return encoding_; }
  void SetEncoding(std::shared_ptr<const Platform::Encoding> value);

  // May be absent or empty. SetDisplayName raises Changed when the value differs (ordinal).
  const std::optional<std::string>& DisplayName() const noexcept { return displayName_; }
  void SetDisplayName(std::optional<std::string> value);

  // Raised, with no arguments, by every change of the address or of anything it holds.
  Platform::Event<>& Changed() noexcept { return changed_; }

  // Equals: the same kind of address with equal contents (see each kind).
  virtual bool Equals(const InternetAddress& other) const = 0;
  // Encode: appends the address as header text, folding at the options' fold width. lineLength is
  // the length of the current output line (UTF-16 units) and is kept up to date; the first token
  // of a header never starts with a line break.
  virtual void Encode(const FormatOptions& options, std::string& builder, bool firstToken,
                      int32_t& lineLength) const = 0;
  // ToString: with encode set, the Encode form on a fresh line; otherwise a readable form with
  // names quoted and domains as they are.
  virtual std::string ToString(const FormatOptions& options, bool encode) const = 0;
  // The readable form with the default options.
  std::string ToString() const;
  std::size_t GetHashCode() const;

  // CompareTo: by display name (ordinal, case ignored; absent first); two mailboxes then by domain
  // and local part (case ignored; domains over the shorter length); mailboxes sort before groups.
  int CompareTo(const InternetAddress& other) const;

  // EncodeInternationalizedPhrase: the phrase quoted when it holds one of ( ) < > @ , ; : \ " . [ ],
  // else unchanged.
  static std::string EncodeInternationalizedPhrase(std::string_view phrase);

  // Parse: one address from text (invalid UTF-8 replaced by U+FFFD first); ParseException when the
  // text is not exactly one address ("Unexpected '{0}' token at offset {1}" for what remains).
  static std::shared_ptr<InternetAddress> Parse(const ParserOptions& options, std::string_view text);

  friend bool operator==(const InternetAddress& a, const InternetAddress& b) { return a.Equals(b); }

 protected:
  // ArgumentNullException ("encoding") for a null encoding.
  InternetAddress(std::shared_ptr<const Platform::Encoding> encoding, std::optional<std::string> displayName);

  virtual void OnChanged() { changed_.Raise(); }

  // The display name as header text: quoted when needed (international output) or RFC 2047
  // encoded. Empty when there is no name.
  std::string EncodeDisplayName(const FormatOptions& options) const;
  // Appends an encoded display name of encodedLength UTF-16 units, breaking the line before it
  // when it does not fit (or folding it when it is longer than a line).
  static void AppendDisplayName(const FormatOptions& options, std::string& builder, bool firstToken,
                                int32_t& lineLength, std::string_view encodedName, int32_t encodedLength);
  bool HasDisplayName() const noexcept { return displayName_.has_value() && !displayName_->empty(); }

 private:
  std::shared_ptr<const Platform::Encoding> encoding_;
  std::optional<std::string> displayName_;
  Platform::Event<> changed_;
};

}  // namespace Missive
