// File: msg_reader/tnef/Attachment.h
//
// Attachment: one file found in a TNEF stream (or the HTML body its message properties carry), as
// Part::ExtractAttachments gives it: name, content id and locations, disposition and media type
// values, the bytes, and dates. A record is shared (std::shared_ptr): attributes that arrive after
// the record was listed still complete it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "msg_reader/mime/ContentDisposition.h"
#include "msg_reader/mime/ContentType.h"
#include "platform/Bytes.h"
#include "platform/DateTimeOffset.h"
#include "platform/Encoding.h"
#include "platform/Uri.h"

namespace RivUroraz::Tnef {

class Attachment {
 public:
  // Set only for an HTML body: the message encoding.
  const std::shared_ptr<const Platform::Encoding>& TextEncoding() const noexcept { return textEncoding_; }
  void SetTextEncoding(std::shared_ptr<const Platform::Encoding> value) { textEncoding_ = std::move(value); }
  // The file name as the stream gives it (absent when it gives none).
  const std::optional<std::string>& Name() const noexcept { return name_; }
  void SetName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::optional<std::string>& Cid() const noexcept { return cid_; }
  void SetCid(std::optional<std::string> value) { cid_ = std::move(value); }
  const std::optional<Platform::Uri>& Location() const noexcept { return location_; }
  void SetLocation(std::optional<Platform::Uri> value) { location_ = std::move(value); }
  const std::optional<Platform::Uri>& BaseLocation() const noexcept { return baseLocation_; }
  void SetBaseLocation(std::optional<Platform::Uri> value) { baseLocation_ = std::move(value); }
  // Absent until a date, size, inline flag or Content-Disposition property needs it.
  const std::optional<Mime::ContentDisposition>& Disposition() const noexcept { return disposition_; }
  std::optional<Mime::ContentDisposition>& MutableDisposition() noexcept { return disposition_; }
  void SetDisposition(std::optional<Mime::ContentDisposition> value) { disposition_ = std::move(value); }
  // The disposition, made with type "attachment" when absent.
  Mime::ContentDisposition& EnsureDisposition();
  const std::optional<Mime::ContentType>& MediaType() const noexcept { return mediaType_; }
  std::optional<Mime::ContentType>& MutableMediaType() noexcept { return mediaType_; }
  void SetMediaType(std::optional<Mime::ContentType> value) { mediaType_ = std::move(value); }
  // The file's content (null when none arrived).
  const Platform::SharedBytes& Bytes() const noexcept { return bytes_; }
  void SetBytes(Platform::SharedBytes value) { bytes_ = std::move(value); }
  // 1 for an HTML body.
  int32_t IsTextBody() const noexcept { return isTextBody_; }
  void SetIsTextBody(int32_t value) noexcept { isTextBody_ = value; }
  // 3 (base64) for every file.
  int32_t TransferEncoding() const noexcept { return transferEncoding_; }
  void SetTransferEncoding(int32_t value) noexcept { transferEncoding_ = value; }
  const std::optional<Platform::DateTimeOffset>& Created() const noexcept { return created_; }
  void SetCreated(std::optional<Platform::DateTimeOffset> value) { created_ = value; }
  const std::optional<Platform::DateTimeOffset>& Modified() const noexcept { return modified_; }
  void SetModified(std::optional<Platform::DateTimeOffset> value) { modified_ = value; }

 private:
  std::shared_ptr<const Platform::Encoding> textEncoding_;
  std::optional<std::string> name_;
  std::optional<std::string> cid_;
  std::optional<Platform::Uri> location_;
  std::optional<Platform::Uri> baseLocation_;
  std::optional<Mime::ContentDisposition> disposition_;
  std::optional<Mime::ContentType> mediaType_;
  Platform::SharedBytes bytes_;
  int32_t isTextBody_ = 0;
  int32_t transferEncoding_ = 0;
  std::optional<Platform::DateTimeOffset> created_;
  std::optional<Platform::DateTimeOffset> modified_;
};

inline Mime::ContentDisposition& Attachment::EnsureDisposition() {
  if (!disposition_) disposition_.emplace();
  return *disposition_;
}

}  // namespace RivUroraz::Tnef
