// File: mime/MimePart.h
//
// A leaf entity with content (MimePart), its text form (TextPart) and the part that carries an
// embedded message (MessagePart). A leaf is written as its headers, then its content: copied with
// line endings converted when the content is already in the part's transfer encoding (untouched
// for binary), otherwise decoded and re-encoded in the transfer encoding.
//
// Example:
//   auto part = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "application/pdf"));
//   part->SetPayload(std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(bytes)));
//   part->SetContentTransferEncoding(ContentEncoding::Base64);
//   part->SetFileName("report.pdf");
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mime/ContentEncoding.h"
#include "mime/MimeContent.h"
#include "mime/MimeEntity.h"
#include "platform/Encoding.h"

namespace Missive {

class MimeMessage;

class MimePart : public MimeEntity {
 public:
  explicit MimePart(std::shared_ptr<Missive::ContentType> contentType);
  explicit MimePart(const MimeEntityConstructorArgs& args);

  const std::shared_ptr<MimeContent>& Payload() const noexcept { return payload_; }
  void SetPayload(std::shared_ptr<MimeContent> value) { payload_ = std::move(value); }

  // The token of an encoding value ("" for 0).
  static std::string_view EncodingToken(ContentEncoding encoding) noexcept;

  ContentEncoding ContentTransferEncoding();
  // ArgumentOutOfRangeException ("value") outside 0..6.
  void SetContentTransferEncoding(ContentEncoding value);
  int32_t EncoderLineLength() const noexcept { return encoderLineLength_; }

  std::optional<std::string> FileName();
  void SetFileName(const std::optional<std::string>& value);

  void WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
               const Platform::CancellationToken& token = {}) override;

 protected:
  void OnHeadersChanged(HeaderListChangedAction action, const std::shared_ptr<Header>& header) override;
  void Dispose(bool disposing) override;

 private:
  std::shared_ptr<MimeContent> payload_;
  ContentEncoding encoding_ = ContentEncoding::Default;
  int32_t encoderLineLength_ = 78;
};

class TextPart : public MimePart {
 public:
  // "text/" + subtype.
  explicit TextPart(std::string_view subtype);
  explicit TextPart(std::shared_ptr<Missive::ContentType> contentType) : MimePart(std::move(contentType)) {}
  explicit TextPart(const MimeEntityConstructorArgs& args) : MimePart(args) {}

  // The text's bytes in encoding become the content (encoding 0); the charset parameter names the
  // encoding. ArgumentNullException ("encoding"); ObjectDisposedException ("TextPart").
  void SetText(const std::shared_ptr<const Platform::Encoding>& encoding, std::string_view text);
};

class MessagePart : public MimeEntity {
 public:
  // "message/" + subtype.
  explicit MessagePart(std::string_view subtype = "rfc822");
  explicit MessagePart(std::shared_ptr<Missive::ContentType> contentType) : MimeEntity(std::move(contentType)) {}
  explicit MessagePart(const MimeEntityConstructorArgs& args) : MimeEntity(args) {}
  ~MessagePart() override;

  const std::shared_ptr<MimeMessage>& EmbeddedMessage() const noexcept { return message_; }
  void SetEmbeddedMessage(std::shared_ptr<MimeMessage> value) { message_ = std::move(value); }

  void WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
               const Platform::CancellationToken& token = {}) override;

 protected:
  void Dispose(bool disposing) override;

 private:
  std::shared_ptr<MimeMessage> message_;
};

// Parsed kinds that behave as their bases.
class TextRfc822Headers : public TextPart {
 public:
  using TextPart::TextPart;
};
class MessagePartial : public MimePart {
 public:
  using MimePart::MimePart;
};
class MessageDispositionNotification : public MimePart {
 public:
  using MimePart::MimePart;
};
class MessageDeliveryStatus : public MimePart {
 public:
  using MimePart::MimePart;
};
class MessageFeedbackReport : public MimePart {
 public:
  using MimePart::MimePart;
};

namespace Cryptography {
class ApplicationPkcs7Mime : public MimePart {
 public:
  using MimePart::MimePart;
};
class ApplicationPkcs7Signature : public MimePart {
 public:
  using MimePart::MimePart;
};
class ApplicationPgpEncrypted : public MimePart {
 public:
  using MimePart::MimePart;
};
class ApplicationPgpSignature : public MimePart {
 public:
  using MimePart::MimePart;
};
}  // namespace Cryptography

namespace Tnef {
class TnefPart : public MimePart {
 public:
  using MimePart::MimePart;
};
}  // namespace Tnef

}  // namespace Missive
