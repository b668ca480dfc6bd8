// File: msg_reader/outlook/Attachment.h
//
// Storage::Attachment: one attachment of a message. Most are read from an "__attach_version1.0_#"
// sub-storage (property header size 8); others are made from the records of a TNEF "winmail.dat"
// or from the parts of signed MIME content. The attachment settles its file name, content id,
// media type, inline flag and data; the message (Message.h) decides which attachments are kept and
// clears IsInline for those its HTML body does not refer to.
//
// Data: StoredData when set (the same buffer on every call: OLE contents, TNEF and MIME bytes),
// else a fresh read of property "3701" from the open file, null when neither exists. After the
// message that opened the file is disposed, reading "3701" raises ObjectDisposedException.
//
// Example:
//   for (auto& entry : message->Attachments())
//     if (auto* attachment = std::get_if<std::unique_ptr<Storage::Attachment>>(&entry))
//       save((*attachment)->FileName(), (*attachment)->Data());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "msg_reader/outlook/Storage.h"
#include "platform/Bytes.h"
#include "platform/DateTimeOffset.h"

namespace RivUroraz::Tnef {
class Attachment;
}  // namespace RivUroraz::Tnef

namespace RivUroraz::Mime {
class MessagePart;
}  // namespace RivUroraz::Mime

namespace RivUroraz::Outlook {

class Storage::Attachment : public Storage {
 public:
  // Embedded messages and OLE objects nest at most this many levels below the top-level message.
  static constexpr int MaxNestingDepth = 32;

  // Create: reads the attachment over its sub-storage. storageName is the entry name (none for the
  // inner reader of an OLE object and for signed content); depth is the nesting level of the object
  // being read (the top-level message's attachments are at depth 1). In order: "3007" and "3008";
  // ContentId "3712" (IsInline when present); IsHidden "7FFE", IsContactPhoto "7FFF";
  // RenderingPosition "370B" or -1; FileName "3707", else "3704", else "3001" (each when not empty),
  // cleaned of characters invalid in file names, the nameless name when none exists; the attach
  // method "3705" (by reference: no file is read; 6: the OLE handling); MimeType "370E".
  // An OLE object past MaxNestingDepth is not opened (no data). Errors of the property lookups pass
  // on. An attachment without code pages of its own decodes its 8-bit strings with those of
  // `message` (when given), and hands its own on to the reader of its OLE object.
  static std::unique_ptr<Attachment> Create(std::shared_ptr<const Cfb::Storage> storage,
                                            std::optional<std::string> storageName, int depth = 1,
                                            const Storage* message = nullptr);
  // FromTnef: ContentId the record's Cid (inline when present), StoredData its bytes, CreationTime
  // its creation date, FileName its name cleaned (the nameless name when it has none), MimeType
  // from that name's extension.
  static std::unique_ptr<Attachment> FromTnef(const Tnef::Attachment& record);
  // FromMimePart: ContentId the part's content id (inline when present), StoredData its decoded
  // body, FileName its name cleaned (the nameless name when it has none); no MimeType.
  static std::unique_ptr<Attachment> FromMimePart(const Mime::MessagePart& part);

  int32_t RenderingPosition() const noexcept { return renderingPosition_; }
  // The data held by the object (OLE contents, TNEF and MIME bytes); null for data read from "3701".
  const Platform::SharedBytes& StoredData() const noexcept { return storedData_; }
  const std::optional<std::string>& AttachmentStorageName() const noexcept { return attachmentStorageName_; }
  const std::string& FileName() const noexcept { return fileName_; }
  const std::optional<std::string>& ContentId() const noexcept { return contentId_; }
  const std::optional<std::string>& MimeType() const noexcept { return mimeType_; }
  bool IsInline() const noexcept { return isInline_; }
  void SetIsInline(bool value) noexcept { isInline_ = value; }
  bool IsContactPhoto() const noexcept { return isContactPhoto_; }
  bool IsHidden() const noexcept { return isHidden_; }
  bool IsOleAttachment() const noexcept { return isOleAttachment_; }
  const std::optional<Platform::DateTimeOffset>& CreationTime() const noexcept { return creationTime_; }
  const std::optional<Platform::DateTimeOffset>& LastModificationTime() const noexcept { return lastModificationTime_; }
  // The attach method "3705" as read (none for TNEF and MIME attachments).
  const std::optional<int32_t>& AttachMethod() const noexcept { return attachMethod_; }

  // Data: StoredData when set, else GetMapiPropertyBytes("3701") read anew (null when absent).
  Platform::SharedBytes Data() const;

  // SaveImageAsPng: true when the data from `offset` on begins with the PNG signature; StoredData
  // then becomes those bytes and FileName "ole" + position + ".png" (position 0 when
  // RenderingPosition is -1). Otherwise false, and nothing changes. ArgumentOutOfRangeException
  // ("bufferOffset") when the data is shorter than the offset.
  bool SaveImageAsPng(size_t offset);

 protected:
  Attachment() = default;

 private:
  void ReadProperties(int depth);
  void LoadOleObject(int depth);

  int32_t renderingPosition_ = -1;
  Platform::SharedBytes storedData_;
  std::optional<std::string> attachmentStorageName_;
  std::string fileName_;
  std::optional<std::string> contentId_;
  std::optional<std::string> mimeType_;
  bool isInline_ = false;
  bool isContactPhoto_ = false;
  bool isHidden_ = false;
  bool isOleAttachment_ = false;
  std::optional<Platform::DateTimeOffset> creationTime_;
  std::optional<Platform::DateTimeOffset> lastModificationTime_;
  std::optional<int32_t> attachMethod_;
};

}  // namespace RivUroraz::Outlook
