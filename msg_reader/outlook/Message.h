// File: msg_reader/outlook/Message.h
//
// Storage::Message: an Outlook message, the top-level message of a .msg file or one embedded as an
// attachment. Opening loads it at once: recipients, attachments (by value, OLE objects, embedded
// messages, the files of a "winmail.dat", the parts of signed and clear-signed content), the
// transport headers, the sender, the named-property mapping and the inline check against the HTML
// body. The other bodies, the subject, the sent time and the message class are read on first use
// and kept.
//
// Ownership and lifetime: the top-level message owns the open file; its embedded messages and
// attachments share it. Dispose (also run by the destructor) closes it, after which data still to
// be read from the file raises ObjectDisposedException; bytes the objects hold stay readable.
//
// Failures: the file's I/O and format errors and those of the property lookups pass out of Open;
// the file is closed before the exception leaves. A damaged RTF or HTML body only costs the inline
// check (BodyHtml raises again when asked), damaged transport headers only Headers, and signed
// content that cannot be read leaves its attachment storage as an ordinary attachment.
//
// Example:
//   auto message = Storage::Message::Open("mail.msg");
//   std::optional<std::string> html = message->BodyHtml();
//   for (const auto& entry : message->Attachments()) ...
//   message->Dispose();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "msg_reader/mime/MessageHeader.h"
#include "msg_reader/outlook/Attachment.h"
#include "msg_reader/outlook/Recipient.h"
#include "msg_reader/outlook/Storage.h"
#include "platform/DateTimeOffset.h"
#include "platform/Stream.h"
#include "platform/X509Certificate.h"

namespace RivUroraz::Outlook {

class Storage::Message : public Storage {
 public:
  // One element of Attachments: a file attachment, or a message attached as an Outlook message.
  using AttachmentEntry = std::variant<std::unique_ptr<Attachment>, std::unique_ptr<Message>>;

  // Embedded messages and OLE objects loaded for one top-level message, all levels together; past
  // this many, further ones are kept as attachments without data (a file whose storages are shared
  // between many attachments cannot make the work grow without bound).
  static constexpr size_t MaxNestedObjects = 4096;

  // Open: the message of a .msg file, with the access values of Storage::Open (1 read-only, shared
  // for reading; 3 read-write through the transacted overlay, the file left unchanged; 2 refused
  // with ArgumentException; other values give an empty message).
  static std::unique_ptr<Message> Open(const std::string& path, int openAccess = 1);
  // Open: the message of a compound file held in a seekable stream, read from position 0. Dispose
  // closes the stream unless leaveStreamOpen (also when opening fails).
  static std::unique_ptr<Message> Open(std::shared_ptr<Platform::Stream> stream, bool leaveStreamOpen);

  // Type: the message class "001A" upper-cased (invariant) as a MessageKind code; 0 for a missing
  // or unlisted class (not kept: asked again on the next call).
  int32_t Type() const;
  // SentOn: "0039", else "0048", else the transport headers' Date in local time; kept once it has
  // a value.
  std::optional<Platform::DateTimeOffset> SentOn() const;
  // Subject: "0037"; "" when absent.
  const std::string& Subject() const;
  // BodyText: "1000" split at LF; each line loses its trailing CRs and then one trailing space and
  // ends in CR LF; a final empty piece is dropped; "" without a text body. A body set from signed
  // content is returned as set.
  const std::string& BodyText() const;
  // BodyRtf: "1009" decompressed and decoded with MessageCodePage, else UTF-8, else ASCII ("?" for
  // other bytes); none without an RTF body. Decompression errors pass on.
  std::optional<std::string> BodyRtf() const;
  // BodyHtml: HTML encapsulated in the RTF body (trimmed of CR and LF at both ends), else "1013": a
  // text as it is, bytes decoded with InternetCodePage; none when there is neither. Errors of the
  // RTF body pass on.
  std::optional<std::string> BodyHtml() const;

  const std::vector<std::unique_ptr<Recipient>>& Recipients() const noexcept { return recipients_; }
  const std::vector<AttachmentEntry>& Attachments() const noexcept { return attachments_; }
  const Storage::Sender& Sender() const noexcept { return sender_; }
  const std::optional<Storage::SenderRepresenting>& SenderRepresenting() const noexcept { return senderRepresenting_; }
  const std::optional<std::string>& TransportHeadersText() const noexcept { return transportHeadersText_; }
  // The transport headers, parsed; absent without them or when they do not parse.
  const std::shared_ptr<const Mime::Header::MessageHeader>& Headers() const noexcept { return headers_; }

  // Signed-content results (absent otherwise). Only clear-signed messages (kind 10) report a valid
  // signature; for kind 7 a failed check gives false and a passed one leaves it absent.
  const std::optional<std::string>& SignerName() const noexcept { return signerName_; }
  const std::optional<Platform::X509Certificate>& SignerCertificate() const noexcept { return signerCertificate_; }
  const std::optional<bool>& SignatureIsValid() const noexcept { return signatureIsValid_; }
  void SetSignatureIsValid(std::optional<bool> value) noexcept { signatureIsValid_ = value; }
  const std::optional<Platform::DateTimeOffset>& SigningTime() const noexcept { return signingTime_; }

  // For an embedded message: the position and entry name of the attachment that holds it.
  int32_t RenderingPosition() const noexcept { return renderingPosition_; }
  const std::optional<std::string>& AttachmentStorageName() const noexcept { return attachmentStorageName_; }
  // 0 for the top-level message, one more per embedding.
  int Depth() const noexcept { return depth_; }

  float CharsetDetectionThreshold() const noexcept { return charsetDetectionThreshold_; }

  // MessageKind: the code of an upper-cased message class; 0 when it is not listed.
  static int32_t MessageKind(std::string_view upperCaseClass) noexcept;

 protected:
  Message() = default;

  void LoadStorage(const std::shared_ptr<const Cfb::Storage>& storage) override;

 private:
  struct Budget {
    size_t nestedObjects = 0;
  };
  // Results of signed content, committed together once its handling succeeded.
  struct SignedResults;

  static std::unique_ptr<Message> FromStorage(std::shared_ptr<const Cfb::Storage> storage, int32_t renderingPosition,
                                              std::optional<std::string> storageName, int depth,
                                              std::shared_ptr<Budget> budget);

  void LoadAttachmentStorage(const std::shared_ptr<const Cfb::Storage>& storage, const std::string& name);
  void LoadWinmailDat(std::unique_ptr<Attachment> winmail);
  bool LoadSignedStorage(const std::shared_ptr<const Cfb::Storage>& storage, int32_t kind);
  void CommitSignedResults(SignedResults&& results);
  void LoadNamedProperties();
  void CheckInlineAttachments();

  std::vector<std::unique_ptr<Recipient>> recipients_;
  std::vector<AttachmentEntry> attachments_;
  mutable int32_t type_ = 0;
  mutable std::optional<std::string> subject_;
  mutable std::optional<std::string> bodyText_;
  mutable std::optional<std::string> bodyHtml_;
  mutable std::optional<std::string> bodyRtf_;
  mutable std::optional<Platform::DateTimeOffset> sentOn_;
  std::optional<std::string> transportHeadersText_;
  Storage::Sender sender_;
  std::optional<Storage::SenderRepresenting> senderRepresenting_;
  std::shared_ptr<const Mime::Header::MessageHeader> headers_;
  std::optional<std::string> signerName_;
  std::optional<Platform::X509Certificate> signerCertificate_;
  std::optional<bool> signatureIsValid_;
  std::optional<Platform::DateTimeOffset> signingTime_;
  int32_t renderingPosition_ = -1;
  std::optional<std::string> attachmentStorageName_;
  float charsetDetectionThreshold_ = 0.8f;
  int depth_ = 0;
  std::shared_ptr<Budget> budget_ = std::make_shared<Budget>();
};

}  // namespace RivUroraz::Outlook
