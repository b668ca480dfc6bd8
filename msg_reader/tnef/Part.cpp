/*
 * Walks a TNEF reader one attribute at a time and turns what it finds into Attachment records.
 * Message-level attributes go through ExtractHtmlBody. For attachment-level ones, an
 * AttachRenderData attribute starts a new current record, later attributes and the Attachment
 * property list fill it in, and the record is appended when its data arrives. Records are shared
 * pointers, so attributes read after the append still change the listed record. The byte-span
 * entry wraps the bytes in a read-only stream, runs the walk in the tolerant mode and hands back
 * the reader's compliance status.
 */
#include "msg_reader/tnef/Part.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "msg_reader/support/FileManager.h"
#include "msg_reader/tnef/PropertyReader.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace RivUroraz::Tnef {

namespace {

constexpr int32_t kBase64TransferEncoding = 3;

// MAPI properties the walk looks at.
constexpr uint16_t kSubject = 0x0037;
constexpr uint16_t kBodyHtml = 0x1013;
constexpr uint16_t kCreationTime = 0x3007;
constexpr uint16_t kLastModificationTime = 0x3008;
constexpr uint16_t kAttachSize = 0x0E20;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kAttachDataBinary = 0x3701;
constexpr uint16_t kAttachFilename = 0x3704;
constexpr uint16_t kAttachMethod = 0x3705;
constexpr uint16_t kAttachLongFilename = 0x3707;
constexpr uint16_t kAttachMimeTag = 0x370E;
constexpr uint16_t kAttachContentBase = 0x3711;
constexpr uint16_t kAttachContentId = 0x3712;
constexpr uint16_t kAttachContentLocation = 0x3713;
constexpr uint16_t kAttachFlags = 0x3714;
constexpr uint16_t kAttachDisposition = 0x3716;

class Walk {
 public:
  explicit Walk(TnefReader& reader) : reader_(reader), properties_(reader.TnefPropertyReader()) {}

  Part::AttachmentList Run() {
    try {
      // A do-while, so the attribute the reader is on when the walk starts is handled before the
      // first ReadNextAttribute.
      do {
        if (reader_.AttributeLevel() == TnefReader::LevelMessage) {
          std::shared_ptr<Attachment> body = Part::ExtractHtmlBody(reader_);
          // The record is kept only if it got HTML body bytes, so a message-level attribute
          // carrying just a subject adds nothing.
          if (body->Bytes()) list_.push_back(std::move(body));
        } else if (reader_.AttributeLevel() == TnefReader::LevelAttachment) {
          AttachmentAttribute();
        }
      } while (reader_.ReadNextAttribute());
    } catch (const Platform::EndOfStreamException&) {
      // A value that the input cuts short, which only a stream of unknown length lets through the
      // framing (a known length is checked when the attribute is framed): the stream is truncated,
      // as it is there, and the attachments read so far are kept.
      reader_.SetComplianceError(Enums::ComplianceStatus::TruncatedStream, std::current_exception());
    }
    return std::move(list_);
  }

 private:
  void Append(const std::shared_ptr<Attachment>& attachment) {
    // Records are compared by pointer, not by content. When data for the same record arrives a
    // second time (the data attribute, then property 0x3701), the record stays listed once and
    // holds the later bytes.
    if (std::find(list_.begin(), list_.end(), attachment) == list_.end()) list_.push_back(attachment);
  }

  void AttachmentAttribute() {
    const uint32_t tag = reader_.AttributeTag();
    if (tag == TnefAttributeTag::AttachRenderData) {
      // Creates a new record with an empty ContentType. attachMethod_ goes back to 1, so a method
      // read for the previous attachment cannot block this one's data attribute.
      current_ = std::make_shared<Attachment>();
      current_->SetMediaType(Mime::ContentType());
      attachMethod_ = 1;
      return;
    }
    if (!current_) return;  // attachment attributes before the first rendering attribute
    switch (tag) {
      case TnefAttributeTag::AttachTitle:
        // The title only fills a name that is absent or empty; property 0x3707 read later still
        // replaces it.
        if (!current_->Name() || current_->Name()->empty()) current_->SetName(properties_.ReadValueAsString());
        break;
      case TnefAttributeTag::AttachCreateDate:
        current_->EnsureDisposition().SetCreationDate(properties_.ReadValueAsDateTime().LocalDateTime());
        break;
      case TnefAttributeTag::AttachModifyDate:
        current_->EnsureDisposition().SetModificationDate(properties_.ReadValueAsDateTime().LocalDateTime());
        break;
      case TnefAttributeTag::AttachData:
        // With any other method the data attribute is skipped unread, and the data then comes only
        // from property 0x3701.
        if (attachMethod_ == 1) {
          Platform::Bytes data = properties_.ReadValueAsBytes();
          // A value the input cut short is not listed as a file.
          if (static_cast<int64_t>(data.size()) < reader_.AttributeRawValueLength()) break;
          current_->SetBytes(std::make_shared<const Platform::Bytes>(std::move(data)));
          current_->SetTransferEncoding(kBase64TransferEncoding);
          Append(current_);
        }
        break;
      case TnefAttributeTag::Attachment:
        AttachmentProperties();
        break;
      default:
        break;
    }
  }

  void AttachmentProperties() {
    // current_ is not null here, because AttachmentAttribute returns early until a rendering
    // attribute has started a record.
    Attachment& attachment = *current_;
    // The data is held until the list ends and then applied once. So the last 0x3701 in the list
    // wins, and this list appends the record at most once.
    std::optional<Platform::Bytes> data;
    while (properties_.ReadNextProperty()) {
      switch (properties_.PropertyId()) {
        case kAttachSize:
          attachment.EnsureDisposition().SetSize(properties_.ReadValueAsInt64());
          break;
        case kDisplayName:
          if (!attachment.MediaType()) attachment.SetMediaType(Mime::ContentType());
          attachment.MutableMediaType()->SetName(properties_.ReadValueAsString());
          break;
        case kAttachDataBinary: {
          // Takes a snapshot before the read. Only a TruncatedStream flag set by this read means
          // this value was cut; a flag set earlier says nothing about it.
          const bool wasTruncated = Enums::HasFlag(reader_.ComplianceStatus(), Enums::ComplianceStatus::TruncatedStream);
          data = properties_.ReadValueAsBytes();
          // A value the input cut short is not listed as a file.
          if (!wasTruncated && Enums::HasFlag(reader_.ComplianceStatus(), Enums::ComplianceStatus::TruncatedStream)) data.reset();
          break;
        }
        case kAttachFilename:
          if (!attachment.Name()) attachment.SetName(properties_.ReadValueAsString());
          break;
        case kAttachLongFilename:
          attachment.SetName(properties_.ReadValueAsString());
          break;
        case kAttachMethod:
          // Stored on the walk, not on the record, because it decides whether a later data
          // attribute of this attachment is read.
          attachMethod_ = properties_.ReadValueAsInt32();
          break;
        case kAttachMimeTag:
          // Replaces the whole media type, so a display name set earlier in the list is lost.
          attachment.SetMediaType(Mime::ContentType(properties_.ReadValueAsString()));
          break;
        case kAttachContentBase:
          attachment.SetBaseLocation(properties_.ReadValueAsUri());
          break;
        case kAttachContentId:
          attachment.SetCid(properties_.ReadValueAsString());
          break;
        case kAttachContentLocation:
          attachment.SetLocation(properties_.ReadValueAsUri());
          break;
        case kAttachFlags:
          // Only the bit with value 4 matters. A value without it leaves the disposition untouched
          // and creates none.
          if ((properties_.ReadValueAsInt32() & 4) != 0) attachment.EnsureDisposition().SetDispositionType("inline");
          break;
        case kAttachDisposition:
          // Replaces the disposition built so far, dropping any size, dates or inline type set
          // before it in the list or by earlier attributes.
          attachment.SetDisposition(Mime::ContentDisposition(properties_.ReadValueAsString()));
          break;
        default:
          break;
      }
    }
    if (data) {
      attachment.SetBytes(std::make_shared<const Platform::Bytes>(std::move(*data)));
      attachment.SetTransferEncoding(kBase64TransferEncoding);
      Append(current_);
    }
  }

  TnefReader& reader_;
  PropertyReader& properties_;
  Part::AttachmentList list_;
  std::shared_ptr<Attachment> current_;
  int32_t attachMethod_ = 1;
};

}  // namespace

Part::AttachmentList Part::ExtractAttachments(TnefReader& reader) { return Walk(reader).Run(); }

Part::AttachmentList Part::ExtractAttachments(Platform::ByteSpan tnefBytes, Enums::ComplianceStatus* status) {
  // Inputs larger than INT32_MAX are refused before any stream is made.
  if (tnefBytes.size() > static_cast<size_t>(INT32_MAX)) throw Platform::ArgumentOutOfRangeException("tnefBytes");
  // A read-only view of the caller's bytes: the reader never writes, so nothing needs copying.
  std::shared_ptr<Platform::Stream> stream = std::make_shared<Platform::MemoryStream>(
      std::span<uint8_t>(const_cast<uint8_t*>(tnefBytes.data()), tnefBytes.size()), false);
  TnefReader reader(std::move(stream), 0, ComplianceMode::Tolerant);
  AttachmentList records;
  try {
    records = ExtractAttachments(reader);
  } catch (...) {
    // On any exception the status is still reported and the reader is disposed, then the same
    // exception is rethrown.
    if (status) *status = reader.ComplianceStatus();
    reader.Dispose();
    throw;
  }
  if (status) *status = reader.ComplianceStatus();
  reader.Dispose();
  return records;
}

std::shared_ptr<Attachment> Part::ExtractHtmlBody(TnefReader& reader) {
  auto attachment = std::make_shared<Attachment>();
  PropertyReader& properties = reader.TnefPropertyReader();
  while (properties.ReadNextProperty()) {
    switch (properties.PropertyId()) {
      case kSubject:
        attachment->SetName(Helpers::FileManager::RemoveInvalidFileNameChars(properties.ReadValueAsString()) + ".html");
        break;
      case kBodyHtml: {
        // The multi-valued flag is masked off, and only three property types are taken as the
        // body. A body of any other type is skipped, so the record keeps null bytes and Run drops
        // it.
        const int type = properties.PropertyType() & ~PropertyReader::MultiValuedFlag;
        if (type == 0x001E || type == 0x001F || type == 0x0102) {
          attachment->SetTextEncoding(properties.MessageEncoding());
          attachment->SetIsTextBody(1);
          attachment->SetMediaType(Mime::ContentType("text/html"));
          attachment->SetBytes(std::make_shared<const Platform::Bytes>(properties.ReadValueAsBytes()));
        }
        break;
      }
      case kCreationTime:
        attachment->SetCreated(properties.ReadValueAsDateTime());
        break;
      case kLastModificationTime:
        attachment->SetModified(properties.ReadValueAsDateTime());
        break;
      default:
        break;
    }
  }
  return attachment;
}

}  // namespace RivUroraz::Tnef
