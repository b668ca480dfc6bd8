// File: msg_reader/mime/MessagePart.h
//
// MessagePart: one part of a MIME entity as the small MIME reader keeps it: the values of its
// headers (media type, description, content id, disposition, transfer encoding), its name, its
// text encoding, and either its decoded body (Bytes) or, for a multipart, its child parts. A part
// is also made from a TNEF attachment record (the files inside a "winmail.dat").
//
// Nesting is limited: a multipart found at depth kMaxDepth is kept as a leaf holding its raw body
// with the media type application/octet-stream, so the attachment finder still collects it.
//
// Example:
//   std::shared_ptr<MessageHeader> headers; Platform::Bytes body;
//   HeaderExtractor::ExtractHeadersAndBody(raw, true, headers, body);
//   MessagePart part(true, body, headers);
//   std::string text = part.GetBodyAsText();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msg_reader/mime/ContentDisposition.h"
#include "msg_reader/mime/ContentType.h"
#include "msg_reader/mime/MailPriority.h"
#include "msg_reader/mime/MessageHeader.h"
#include "platform/Bytes.h"
#include "platform/Encoding.h"

namespace RivUroraz::Tnef {
class Attachment;
}  // namespace RivUroraz::Tnef

namespace RivUroraz::Mime {

class MessagePart {
 public:
  using EncodingPtr = std::shared_ptr<const Platform::Encoding>;
  using PartList = std::vector<std::shared_ptr<MessagePart>>;

  // The deepest level of nested multiparts, signed content and parsed ".eml" parts together.
  static constexpr int kMaxDepth = 32;

  // From a body and its parsed headers (ArgumentNullException "headers" for null). A multipart body
  // is split into child parts (headers parsed with the same loadAttachmentBodies flag); any other
  // body is decoded by its transfer encoding. `depth` is the nesting level of this part.
  // Failures of header and value parsing pass on (an unknown charset raises the errors of
  // EncodingFinder::FindEncoding).
  MessagePart(bool loadAttachmentBodies, Platform::ByteSpan rawBody, std::shared_ptr<const Header::MessageHeader> headers,
              int depth = 0);
  // From a TNEF record: media type, transfer encoding, content id (inline exactly when there is
  // one), name (the nameless name when the record has none, cleaned of characters invalid in file
  // names), bytes; the record's disposition or one made from its name, dates and size; a record
  // flagged as text body gives its text encoding and becomes the HTML body.
  explicit MessagePart(const Tnef::Attachment& attachment);

  const ContentType& MediaType() const noexcept { return mediaType_; }
  const std::optional<std::string>& Description() const noexcept { return description_; }
  const std::optional<std::string>& Cid() const noexcept { return cid_; }
  const std::optional<ContentDisposition>& Disposition() const noexcept { return disposition_; }
  const EncodingPtr& TextEncoding() const noexcept { return textEncoding_; }
  // The decoded body; null for a multipart.
  const Platform::SharedBytes& Bytes() const noexcept { return bytes_; }
  void SetBytes(Platform::SharedBytes value) { bytes_ = std::move(value); }
  const std::optional<std::string>& Name() const noexcept { return name_; }
  const PartList& Children() const noexcept { return children_; }
  ContentTransferEncoding TransferEncoding() const noexcept { return transferEncoding_; }

  bool IsTextBody() const noexcept { return isTextBody_; }
  void SetIsTextBody(bool value) noexcept { isTextBody_ = value; }
  bool IsHtmlBody() const noexcept { return isHtmlBody_; }
  void SetIsHtmlBody(bool value) noexcept { isHtmlBody_ = value; }

  // IsMultiPart: the media type starts with "multipart/" (ASCII case ignored).
  bool IsMultiPart() const noexcept;
  // IsInline: computed once (the disposition type is exactly "inline"), then cached; SetIsInline
  // overwrites the cached value.
  bool IsInline() const;
  void SetIsInline(bool value) noexcept { isInline_ = value; }
  // IsAttachment: false for a part chosen as a body; true for disposition "attachment" (case
  // ignored); otherwise true exactly when the part is not a multipart.
  bool IsAttachment() const;
  bool IsChanged() const noexcept { return isChanged_.value_or(false); }
  void SetIsChanged(bool value) noexcept { isChanged_ = value; }

  // For a multipart/signed part: the first part as the split cut it (its headers and body), the
  // content a detached signature covers. Null otherwise.
  const Platform::SharedBytes& SignedContentBytes() const noexcept { return signedContentBytes_; }

  // GetBodyAsText: Bytes decoded with TextEncoding ("" without bytes).
  std::string GetBodyAsText() const;

  // ReplaceInlineImageAttachments: every "cid:" + Cid of an inline image attachment with a content
  // id in the body text becomes a "data:" URL of its media type and base64 bytes, and the
  // attachment is removed from the list. The body becomes the text encoded again with
  // TextEncoding; the new bytes are returned.
  Platform::SharedBytes ReplaceInlineImageAttachments(PartList& attachments);

  // FindFileName: the media type's name, else the disposition's file name, else (the description,
  // else for an ".eml" part its subject or the subject of its body, else defaultName) plus the
  // extension of the media type; cleaned of characters invalid in file names.
  static std::string FindFileName(Platform::ByteSpan rawBody, const Header::MessageHeader& headers,
                                  const std::string& defaultName, int depth = 0);

  // GetMultiPartParts: the pieces of a multipart body between its boundary lines (see the
  // README); empty pieces are skipped, the closing boundary line ends the split.
  static std::vector<Platform::Bytes> GetMultiPartParts(Platform::ByteSpan body, std::string_view boundary);

 private:
  // SplitMultiPart: the same pieces as views into `body`.
  static std::vector<Platform::ByteSpan> SplitMultiPart(Platform::ByteSpan body, std::string_view boundary);
  void DecodeBody(Platform::ByteSpan body);

  ContentType mediaType_;
  std::optional<std::string> description_;
  std::optional<std::string> cid_;
  std::optional<ContentDisposition> disposition_;
  EncodingPtr textEncoding_;
  Platform::SharedBytes bytes_;
  std::optional<std::string> name_;
  PartList children_;
  ContentTransferEncoding transferEncoding_ = ContentTransferEncoding::SevenBit;
  bool isTextBody_ = false;
  bool isHtmlBody_ = false;
  mutable std::optional<bool> isInline_;
  std::optional<bool> isChanged_;
  Platform::SharedBytes signedContentBytes_;
};

}  // namespace RivUroraz::Mime
