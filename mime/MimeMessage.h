// File: mime/MimeMessage.h
//
// A message: its top-level headers, the ten address lists of the address headers (each loaded from
// its headers on first use and written back into its header on every change), Subject, Date,
// Message-Id and MIME-Version, and the body tree. WriteTo writes the exact .eml bytes: the message
// headers merged with the body's own headers, the blank line, then the body.
//
// Example:
//   MimeMessage message;                       // From, Date, Subject, Message-Id
//   message.To().Add(std::make_shared<MailboxAddress>("Ann", "ann@example.com"));
//   message.SetSubject("Report");
//   message.SetMessageBody(builder.ToMessageBody());
//   message.WriteTo(FormatOptions::Default(), "out.eml");
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/HeaderList.h"
#include "mime/InternetAddressList.h"
#include "mime/MimeEntity.h"
#include "mime/ParserOptions.h"
#include "platform/Bytes.h"
#include "platform/CancellationToken.h"
#include "platform/DateTimeOffset.h"
#include "platform/Stream.h"

namespace Missive {

class MimeMessage {
 public:
  // Version numbers of MIME-Version (major, minor).
  using Version = std::pair<int32_t, int32_t>;

  // From (empty), Date (now, local offset), Subject (empty) and Message-Id, in that order.
  MimeMessage();
  // An empty message with those options (null: ArgumentNullException "options").
  explicit MimeMessage(std::shared_ptr<ParserOptions> options);
  // Parser form: the parsed headers other than the "Content-" ones, with the given compliance.
  MimeMessage(std::shared_ptr<ParserOptions> options, const std::vector<std::shared_ptr<Header>>& headers,
              RfcComplianceMode mode);
  virtual ~MimeMessage();
  MimeMessage(const MimeMessage&) = delete;
  MimeMessage& operator=(const MimeMessage&) = delete;

  HeaderList& HeaderFields() noexcept { return *headers_; }
  const HeaderList& HeaderFields() const noexcept { return *headers_; }

  InternetAddressList& ResentFrom() { return GetLazyLoadedAddresses(HeaderId::ResentFrom, 0x2); }
  InternetAddressList& ResentReplyTo() { return GetLazyLoadedAddresses(HeaderId::ResentReplyTo, 0x4); }
  InternetAddressList& ResentTo() { return GetLazyLoadedAddresses(HeaderId::ResentTo, 0x8); }
  InternetAddressList& ResentCc() { return GetLazyLoadedAddresses(HeaderId::ResentCc, 0x10); }
  InternetAddressList& ResentBcc() { return GetLazyLoadedAddresses(HeaderId::ResentBcc, 0x20); }
  InternetAddressList& From() { return GetLazyLoadedAddresses(HeaderId::From, 0x200); }
  InternetAddressList& ReplyTo() { return GetLazyLoadedAddresses(HeaderId::ReplyTo, 0x400); }
  InternetAddressList& To() { return GetLazyLoadedAddresses(HeaderId::To, 0x800); }
  InternetAddressList& Cc() { return GetLazyLoadedAddresses(HeaderId::Cc, 0x1000); }
  InternetAddressList& Bcc() { return GetLazyLoadedAddresses(HeaderId::Bcc, 0x2000); }
  // KeyNotFoundException for an id that is not one of the ten address headers.
  InternetAddressList& GetLazyLoadedAddresses(HeaderId id, uint32_t bit);

  std::optional<std::string> Subject() const { return (*headers_)[HeaderId::Subject]; }
  void SetSubject(std::string_view value);
  // The cached date (the unset value when there is none and no Date header parses).
  Platform::DateTimeOffset Date() const noexcept { return date_; }
  // Rewrites the Date header unless the instant is the one already set.
  void SetDate(const Platform::DateTimeOffset& value);
  const std::optional<std::string>& MessageId() const noexcept { return messageId_; }
  // ArgumentException ("value") "Invalid Message-Id format.".
  void SetMessageId(std::string_view value);
  const std::optional<Version>& MimeVersion() const noexcept { return mimeVersion_; }
  void SetMimeVersion(Version value);

  const std::shared_ptr<MimeEntity>& MessageBody() const noexcept { return body_; }
  void SetMessageBody(std::shared_ptr<MimeEntity> value) { body_ = std::move(value); }
  RfcComplianceMode Compliance() const noexcept { return compliance_; }
  const Platform::Bytes& MboxFromLine() const noexcept { return mboxFromLine_; }
  void SetMboxFromLine(Platform::Bytes value) { mboxFromLine_ = std::move(value); }

  void WriteTo(const FormatOptions& options, Platform::Stream& stream, bool headersOnly = false,
               const Platform::CancellationToken& token = {});
  // Writes to a new file in the target's folder and renames it over fileName after a successful
  // flush and close; on failure the temporary file is removed and an existing target is untouched.
  void WriteTo(const FormatOptions& options, std::string_view fileName, const Platform::CancellationToken& token = {});

  // The message written with the default options, each byte one character (UTF-8 text).
  std::string ToString();

  // Parses one message (not mbox). ArgumentNullException ("options"); FormatException.
  static std::shared_ptr<MimeMessage> Load(std::shared_ptr<ParserOptions> options, Platform::Stream& stream,
                                           bool persistent = false, const Platform::CancellationToken& token = {});
  // As above; persistent with a seekable stream makes each leaf's content a window onto the
  // stream, which must then stay readable while the message is used.
  static std::shared_ptr<MimeMessage> Load(std::shared_ptr<ParserOptions> options,
                                           std::shared_ptr<Platform::Stream> stream, bool persistent = false,
                                           const Platform::CancellationToken& token = {});

  void Dispose();

 private:
  struct AddressSlot {
    HeaderId id;
    std::unique_ptr<InternetAddressList> list;
    Platform::ScopedEventConnection connection;
    size_t serializedLength = 0;  // of the header text last written for the list
  };

  void Init(std::shared_ptr<ParserOptions> options, RfcComplianceMode mode);
  HeaderList::ChangedHandler HeaderHandler();
  void HeadersChanged(const HeaderListChangedEventArgs& e);
  void AttachListHandler(AddressSlot& slot);
  AddressSlot* FindSlot(HeaderId id);
  void AddAddresses(const Header& header, AddressSlot& slot);
  void SerializeAddressList(AddressSlot& slot);
  void SetHeader(std::string_view name, std::string_view value);
  void ReplaceHeader(HeaderId id, std::string_view name, Platform::Bytes rawValue);
  void RemoveHeader(HeaderId id);
  std::vector<std::shared_ptr<Header>> MergeHeaders() const;

  std::unique_ptr<HeaderList> headers_;
  std::array<AddressSlot, 10> slots_;
  uint32_t lazyLoaded_ = 0;
  Platform::DateTimeOffset date_ = Platform::DateTimeOffset::MinValue();
  std::optional<std::string> messageId_;
  std::optional<Version> mimeVersion_;
  std::shared_ptr<MimeEntity> body_;
  RfcComplianceMode compliance_ = RfcComplianceMode::Rigorous;
  Platform::Bytes mboxFromLine_;
  Platform::ScopedEventConnection headersConnection_;
};

}  // namespace Missive
