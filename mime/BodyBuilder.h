// File: mime/BodyBuilder.h
//
// Turns a plain-text body, an HTML body, ordinary attachments and linked resources into the body
// tree of a message. AttachmentCollection::Add(fileName, data) builds a complete attachment: media
// type from the extension, transfer encoding from the data (text/* the best 7-bit encoding for
// 78-character lines, everything else base64), disposition and file-name parameters; an .eml that
// parses becomes a message/rfc822 part, one that does not an application/octet-stream attachment.
// The collections hold their entities without owning them beyond that: every body the builder makes
// shares them.
//
// Example:
//   BodyBuilder builder;
//   builder.SetHtmlText("<p>Hello</p>");
//   builder.FileAttachments().Add("report.pdf", bytes);
//   message.SetMessageBody(builder.ToMessageBody());
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/ContentEncoding.h"
#include "mime/MimeEntity.h"
#include "platform/Bytes.h"
#include "platform/CancellationToken.h"
#include "platform/Encoding.h"
#include "platform/Stream.h"

namespace Missive {

class AttachmentCollection {
 public:
  explicit AttachmentCollection(bool isLinked = false) noexcept : isLinked_(isLinked) {}

  bool IsLinked() const noexcept { return isLinked_; }
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  // ArgumentOutOfRangeException ("index"); the setter then ArgumentNullException ("value").
  const std::shared_ptr<MimeEntity>& operator[](int32_t index) const;
  void Set(int32_t index, std::shared_ptr<MimeEntity> value);

  // ArgumentNullException ("attachment"); appended unchanged.
  void Add(std::shared_ptr<MimeEntity> attachment);
  // Builds, appends and returns the attachment for the bytes (wrapped without a copy).
  // ArgumentNullException ("fileName", "data"); ArgumentException ("fileName") "The specified file
  // path is empty.".
  std::shared_ptr<MimeEntity> Add(std::string_view fileName, Platform::SharedBytes data,
                                  const Platform::CancellationToken& token = {});
  void Clear() noexcept { items_.clear(); }
  bool Contains(const std::shared_ptr<MimeEntity>& attachment) const { return IndexOf(attachment) >= 0; }
  int32_t IndexOf(const std::shared_ptr<MimeEntity>& attachment) const;
  // Refuses index == Count (ArgumentOutOfRangeException "index"), then ArgumentNullException.
  void Insert(int32_t index, std::shared_ptr<MimeEntity> attachment);
  void RemoveAt(int32_t index);

  std::vector<std::shared_ptr<MimeEntity>>::const_iterator begin() const noexcept { return items_.begin(); }
  std::vector<std::shared_ptr<MimeEntity>>::const_iterator end() const noexcept { return items_.end(); }

  // The text after the last backslash when it lies at a position above 0, else the whole name.
  static std::string GetFileName(std::string_view fileName);
  // The transfer encoding for text content read from the stream's position to its end: the best
  // 7-bit choice for 78-character lines, quoted-printable instead of 7bit when a CR stands without LF.
  static ContentEncoding ChooseTextEncoding(Platform::Stream& stream, const Platform::CancellationToken& token = {});

 private:
  std::shared_ptr<MimeEntity> CreateAttachment(std::shared_ptr<ContentType> contentType, std::string_view fileName,
                                               std::shared_ptr<Platform::Stream> stream,
                                               const Platform::CancellationToken& token);
  void LoadContent(MimeEntity& entity, std::shared_ptr<Platform::Stream> stream,
                   const Platform::CancellationToken& token);

  std::vector<std::shared_ptr<MimeEntity>> items_;
  bool isLinked_;
};

class BodyBuilder {
 public:
  BodyBuilder();

  const std::optional<std::string>& PlainText() const noexcept { return plainText_; }
  void SetPlainText(std::optional<std::string> value) { plainText_ = std::move(value); }
  const std::optional<std::string>& HtmlText() const noexcept { return htmlText_; }
  void SetHtmlText(std::optional<std::string> value) { htmlText_ = std::move(value); }
  AttachmentCollection& FileAttachments() noexcept { return fileAttachments_; }
  AttachmentCollection& InlineResources() noexcept { return inlineResources_; }
  const std::shared_ptr<const Platform::Encoding>& TextEncoding() const noexcept { return textEncoding_; }
  void SetTextEncoding(std::shared_ptr<const Platform::Encoding> value) { textEncoding_ = std::move(value); }

  // A new body tree on each call (new text parts and multiparts; the attachments are shared).
  std::shared_ptr<MimeEntity> ToMessageBody();

 private:
  std::shared_ptr<MimeEntity> MakeTextPart(std::string_view subtype, std::string_view text) const;

  std::optional<std::string> plainText_;
  std::optional<std::string> htmlText_;
  AttachmentCollection fileAttachments_{false};
  AttachmentCollection inlineResources_{true};
  std::shared_ptr<const Platform::Encoding> textEncoding_;
};

}  // namespace Missive
