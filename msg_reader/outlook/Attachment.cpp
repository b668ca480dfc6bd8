/*
 * Builds Outlook attachments from three sources: a CFB storage inside a message, a TNEF record, or
 * a MIME part. The storage path reads MAPI properties for times, content id, flags, name, attach
 * method and MIME type. With method 6 the embedded OLE object's CONTENTS or presentation stream
 * becomes the data, which may be recognised as a file type or a PNG picture. Data returns the
 * stored bytes when set, and otherwise the raw "3701" property.
 */
#include "msg_reader/outlook/Attachment.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "msg_reader/mime/MessagePart.h"
#include "msg_reader/support/FileManager.h"
#include "msg_reader/support/FileTypeSelector.h"
#include "msg_reader/support/LanguageConsts.h"
#include "msg_reader/support/MimeTypes.h"
#include "msg_reader/tnef/Attachment.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Outlook {

namespace {

// The eight-byte PNG file signature, which SaveImageAsPng compares at a given offset.
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A missing name gives the localized name for nameless files; otherwise invalid file-name
// characters are removed.
std::string CleanName(const std::optional<std::string>& name) {
  if (!name) return Localization::LanguageConsts::NameLessFileName();
  return Helpers::FileManager::RemoveInvalidFileNameChars(*name);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

std::unique_ptr<Storage::Attachment> Storage::Attachment::Create(std::shared_ptr<const Cfb::Storage> storage,
                                                                 std::optional<std::string> storageName, int depth,
                                                                 const Storage* message) {
  std::unique_ptr<Attachment> attachment(new Attachment());
  attachment->SetPropertyHeaderSize(8);
  attachment->SetCodePageOwner(message);
  // The storage and code-page owner are set before ReadProperties, since every property is read
  // from that storage.
  attachment->InitializeFromStorage(std::move(storage));
  attachment->attachmentStorageName_ = std::move(storageName);
  attachment->ReadProperties(depth);
  return attachment;
}

std::unique_ptr<Storage::Attachment> Storage::Attachment::FromTnef(const Tnef::Attachment& record) {
  std::unique_ptr<Attachment> attachment(new Attachment());
  attachment->SetPropertyHeaderSize(8);
  attachment->contentId_ = record.Cid();
  // A record or part that has a content id counts as inline.
  attachment->isInline_ = record.Cid().has_value();
  attachment->storedData_ = record.Bytes();
  attachment->creationTime_ = record.Created();
  attachment->fileName_ = CleanName(record.Name());
  // A TNEF record carries no MIME type property, so the type is derived from the cleaned file
  // name; a MIME part leaves it unset.
  attachment->mimeType_ = Helpers::MimeTypes::GetMimeType(attachment->fileName_);
  return attachment;
}

std::unique_ptr<Storage::Attachment> Storage::Attachment::FromMimePart(const Mime::MessagePart& part) {
  std::unique_ptr<Attachment> attachment(new Attachment());
  attachment->SetPropertyHeaderSize(8);
  attachment->contentId_ = part.Cid();
  attachment->isInline_ = part.Cid().has_value();
  attachment->storedData_ = part.Bytes();
  attachment->fileName_ = CleanName(part.Name());
  return attachment;
}

void Storage::Attachment::ReadProperties(int depth) {
  creationTime_ = GetMapiPropertyDateTimeOffset("3007");
  lastModificationTime_ = GetMapiPropertyDateTimeOffset("3008");

  contentId_ = GetMapiPropertyString("3712");
  isInline_ = contentId_.has_value();

  // The hidden flag changes only when the property is present; otherwise the member keeps its
  // default.
  if (const std::optional<bool> hidden = GetMapiPropertyBool("7FFE")) isHidden_ = *hidden;
  isContactPhoto_ = GetMapiPropertyBool("7FFF").value_or(false);

  // -1 marks a missing rendering position, and SaveImageAsPng then names the picture ole0.png.
  renderingPosition_ = GetMapiPropertyInt32("370B").value_or(-1);

  std::optional<std::string> name = GetMapiPropertyString("3707");
  if (!name || name->empty()) name = GetMapiPropertyString("3704");
  if (!name || name->empty()) name = GetMapiPropertyString("3001");
  fileName_ = CleanName(name);

  attachMethod_ = GetMapiPropertyInt32("3705");
  // Methods 2 to 4 name a file on the sending machine. Reading it here would let a crafted message
  // copy any local file into the output, so such an attachment keeps the bytes of its own "3701".
  if (attachMethod_ == 6) LoadOleObject(depth);

  mimeType_ = GetMapiPropertyString("370E");
}

// ---- OLE objects --------------------------------------------------------------------------------

void Storage::Attachment::LoadOleObject(int depth) {
  // MaxNestingDepth bounds the recursion of objects that hold objects. The depth grows by one for
  // each inner storage, and a too-deep object skips the OLE flags set below.
  if (depth >= MaxNestingDepth) return;  // too deep: listed without data

  const PropertyValue object = GetMapiProperty("3701");
  std::shared_ptr<const Cfb::Storage> objectStorage;
  // objectStorage stays null when "3701" does not hold a storage.
  if (const auto* storage = std::get_if<std::reference_wrapper<const Cfb::Storage>>(&object)) {
    objectStorage = storage->get().shared_from_this();
  }
  const std::unique_ptr<Attachment> inner = Create(objectStorage, std::nullopt, depth + 1, this);

  // CONTENTS is preferred over the two presentation-stream names, which are tried in the order
  // shown.
  if (Platform::SharedBytes contents = inner->GetStreamBytes("CONTENTS")) {
    storedData_ = std::move(contents);
    // When the bytes are a known file type, an empty name takes the type's description. The name
    // gets the lowercased extension unless it already ends with it, ignoring case, so "Report"
    // with ".PDF" becomes "Report.pdf".
    if (const auto type = Helpers::FileTypeSelector::GetFileTypeFileInfo(*storedData_)) {
      if (fileName_.empty()) fileName_ = type->Description();
      std::string extension = Platform::ToLowerInvariant(type->Extension());
      if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
      if (!extension.empty() && !Platform::EndsWithIgnoreCase(fileName_, "." + extension)) {
        fileName_ += "." + extension;
      }
    }
  } else if (Platform::SharedBytes presentation = inner->GetStreamBytes("\x02OlePres000")) {
    storedData_ = std::move(presentation);
  } else if (Platform::SharedBytes plain = inner->GetStreamBytes("OlePres000")) {
    storedData_ = std::move(plain);
  }

  // An object without contents or presentation stays listed, without data: one unreadable object
  // does not cost the rest of the message.
  if (storedData_) {
    // Offset 40 is tried before 0. A PNG found at 40 is cut to start at its signature, so the try
    // at 0 then matches too and sets the same name.
    for (const size_t offset : {size_t{40}, size_t{0}}) {
      try {
        (void)SaveImageAsPng(offset);
      } catch (const Platform::ArgumentOutOfRangeException&) {
        // Data shorter than the offset: not a picture at that offset.
      }
    }
  }
  // Reached with or without data, so every OLE object within the depth limit is marked as OLE and
  // inline.
  isOleAttachment_ = true;
  isInline_ = true;
}

bool Storage::Attachment::SaveImageAsPng(size_t offset) {
  const Platform::SharedBytes data = Data();
  const size_t length = data ? data->size() : 0;
  // An offset past the end throws; LoadOleObject catches this for short data.
  if (length < offset) {
    throw Platform::ArgumentOutOfRangeException(
        "bufferOffset", "Buffer offset value cannot be greater than the length of the image byte array!");
  }
  if (length - offset < kPngSignature.size() ||
      std::memcmp(data->data() + offset, kPngSignature.data(), kPngSignature.size()) != 0) {
    return false;
  }
  if (offset != 0) {
    // Copies the picture from the offset on, dropping the bytes before its signature.
    storedData_ = std::make_shared<const Platform::Bytes>(data->begin() + static_cast<std::ptrdiff_t>(offset), data->end());
  } else {
    storedData_ = data;
  }
  fileName_ = "ole" + std::to_string(renderingPosition_ == -1 ? 0 : renderingPosition_) + ".png";
  return true;
}

// ---- Data ---------------------------------------------------------------------------------------

Platform::SharedBytes Storage::Attachment::Data() const {
  // Bytes taken from an OLE object, or given by TNEF or MIME, take precedence over the "3701"
  // property.
  if (storedData_) return storedData_;
  return GetMapiPropertyBytes("3701");
}

}  // namespace RivUroraz::Outlook
