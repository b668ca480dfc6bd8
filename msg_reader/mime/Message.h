// File: msg_reader/mime/Message.h
//
// Message: a whole MIME message read by the small MIME reader: its headers, its part tree, the text
// and HTML bodies chosen from it, the attachments left besides them (a "winmail.dat" replaced by
// the files inside it), and the results of S/MIME signed content. The Outlook message uses it for
// clear-signed messages (multipart/signed with an "smime.p7s" part) and for the MIME entity inside
// an "smime.p7m" blob.
//
// Nesting of multiparts, signed content inside signed content and the parse of ".eml" parts for
// their names stop together at MessagePart::kMaxDepth levels.
//
// A Message is neither copied nor moved (AttachmentParts reports changes to it).
//
// Example:
//   auto message = Message::Load(&stream, false, true);
//   if (message->HtmlBodyPart()) html = message->HtmlBodyPart()->GetBodyAsText();
//   if (message->AttachmentParts()) for (auto& part : *message->AttachmentParts()) ...
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "msg_reader/mime/MessageHeader.h"
#include "msg_reader/mime/MessagePart.h"
#include "msg_reader/mime/ObservableList.h"
#include "platform/Bytes.h"
#include "platform/DateTimeOffset.h"
#include "platform/Stream.h"
#include "platform/X509Certificate.h"

namespace RivUroraz::Mime {

class Message {
 public:
  using PartPtr = std::shared_ptr<MessagePart>;
  using TrustStorePtr = std::shared_ptr<const Platform::X509TrustStore>;

  // Load: reads the stream from its position to its end and parses it with the body.
  // ArgumentNullException ("messageStream") for null. trustStore (null: the system's) is the root
  // store signatures are verified against. Failures of header parsing and of signed content without
  // a signer pass on.
  static std::unique_ptr<Message> Load(Platform::Stream* messageStream, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore = nullptr);
  // Load (bytes): the same over bytes held in memory.
  static std::unique_ptr<Message> Load(Platform::ByteSpan messageBytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore = nullptr);
  // Load (shared bytes): the same over bytes already shared, which the message keeps instead of a
  // copy. ArgumentNullException ("messageBytes") for null.
  static std::unique_ptr<Message> Load(Platform::SharedBytes messageBytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore = nullptr);

  // The stream constructor: inline images are not replaced, attachment bodies are loaded; with
  // parseBody false only the headers are read.
  Message(Platform::Stream& messageStream, bool parseBody);
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  const std::shared_ptr<Header::MessageHeader>& Headers() const noexcept { return headers_; }
  const PartPtr& RootPart() const noexcept { return rootPart_; }
  const PartPtr& HtmlBodyPart() const noexcept { return htmlBodyPart_; }
  const PartPtr& TextBodyPart() const noexcept { return textBodyPart_; }
  // Absent when no attachment is left after the bodies were taken out. A change sets IsAltered.
  std::optional<ObservableList<PartPtr>>& AttachmentParts() noexcept { return attachmentParts_; }
  const std::optional<ObservableList<PartPtr>>& AttachmentParts() const noexcept { return attachmentParts_; }
  const Platform::SharedBytes& RawBytes() const noexcept { return rawBytes_; }

  const std::optional<std::string>& SignerName() const noexcept { return signerName_; }
  const std::optional<Platform::X509Certificate>& SignerCertificate() const noexcept { return signerCertificate_; }
  bool IsAltered() const noexcept { return isAltered_; }
  const std::optional<bool>& SignatureIsValid() const noexcept { return signatureIsValid_; }
  void SetSignatureIsValid(std::optional<bool> value) noexcept { signatureIsValid_ = value; }
  const std::optional<Platform::DateTimeOffset>& SigningTime() const noexcept { return signingTime_; }

  // ProcessSignedContent: decodes signed data, sets SignatureIsValid, SigningTime,
  // SignerCertificate and SignerName (see SignedContent.h) and returns the embedded content (empty
  // for a detached signature, whose content is detachedContent). CryptographicException for a blob
  // without a signer.
  Platform::Bytes ProcessSignedContent(Platform::ByteSpan signedBytes, Platform::ByteSpan detachedContent = {});

 private:
  struct Private {};

 public:
  // For Load: a message at a nesting depth.
  Message(Private, int depth, TrustStorePtr trustStore);

 private:
  void ParseContent(Platform::SharedBytes bytes, bool parseBody, bool replaceInlineImages, bool loadAttachmentBodies);
  void TakeSignedBodies(MessagePart::PartList& attachments);
  static std::unique_ptr<Message> LoadAt(Platform::SharedBytes bytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                         int depth, TrustStorePtr trustStore);

  int depth_ = 0;
  TrustStorePtr trustStore_;
  std::shared_ptr<Header::MessageHeader> headers_;
  PartPtr rootPart_;
  PartPtr htmlBodyPart_;
  PartPtr textBodyPart_;
  std::optional<ObservableList<PartPtr>> attachmentParts_;
  Platform::SharedBytes rawBytes_;
  std::optional<std::string> signerName_;
  std::optional<Platform::X509Certificate> signerCertificate_;
  bool isAltered_ = false;
  std::optional<bool> signatureIsValid_;
  std::optional<Platform::DateTimeOffset> signingTime_;
};

}  // namespace RivUroraz::Mime
