/*
 * Loads an Outlook message from a compound-file storage and answers queries for its bodies,
 * subject, class and sent time, computing each on first use. Open and FromStorage create the
 * message and initialize it. LoadStorage, which overrides the base loader, sorts the sub-storages
 * into recipients and attachments. Along the way, embedded messages recurse through FromStorage
 * and share one Budget, a winmail.dat is split into its TNEF files, and signed content replaces
 * the bodies. It then parses the transport headers, settles the sender, maps the named properties,
 * and clears the inline mark from attachments the HTML body never mentions. Results from signed
 * content go into the same mutable caches the accessors use, so they take precedence over the
 * message's own properties.
 */
#include "msg_reader/outlook/Message.h"

#include <array>
#include <string_view>
#include <utility>

#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/Message.h"
#include "msg_reader/mime/SignedContent.h"
#include "msg_reader/outlook/MapiTagMapper.h"
#include "msg_reader/outlook/SenderSettlement.h"
#include "msg_reader/rtf/Document.h"
#include "msg_reader/rtf/RtfDecompressor.h"
#include "msg_reader/tnef/Attachment.h"
#include "msg_reader/tnef/ComplianceStatus.h"
#include "msg_reader/tnef/Part.h"
#include "msg_reader/support/HexDigits.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "storage/StorageModeFlags.h"

namespace RivUroraz::Outlook {

namespace {

// Sub-storages are matched by prefix only, whatever follows the '#'.
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kNamedPropertiesStorage = "__nameid_version1.0";

// Framing damage of a TNEF stream: what the tolerant reader gives may be cut short or corrupted.
constexpr Tnef::Enums::ComplianceStatus kDamagedTnef =
    Tnef::Enums::ComplianceStatus::BadSignature | Tnef::Enums::ComplianceStatus::TruncatedStream |
    Tnef::Enums::ComplianceStatus::BadAttributeChecksum | Tnef::Enums::ComplianceStatus::BadAttributeLength;

// These codes are MessageKind results: 7 is index 6, "IPM.NOTE.SMIME", and 10 covers both
// multipart-signed classes.
constexpr int32_t kSignedOrEncrypted = 7;
constexpr int32_t kClearSigned = 10;

// The message classes by code (index + 1); code 11 has no class of its own.
constexpr std::array<std::string_view, 52> kMessageClasses = {
    "IPM.NOTE",
    "REPORT.IPM.NOTE.NDR",
    "REPORT.IPM.NOTE.DR",
    "REPORT.IPM.NOTE.DELAYED",
    "REPORT.IPM.NOTE.IPNRN",
    "REPORT.IPM.NOTE.IPNNRN",
    "IPM.NOTE.SMIME",
    "REPORT.IPM.NOTE.SMIME.NDR",
    "REPORT.IPM.NOTE.SMIME.DR",
    "IPM.NOTE.SMIME.MULTIPARTSIGNED",
    "IPM.NOTE.RECEIPT.SMIME.MULTIPARTSIGNED",  // also code 10, see MessageKind
    "REPORT.IPM.NOTE.SMIME.MULTIPARTSIGNED.NDR",
    "REPORT.IPM.NOTE.SMIME.MULTIPARTSIGNED.DR",
    "IPM.NOTE.BMA.STUB",
    "IPM.NOTE.MOBILE.SMS",
    "IPM.NOTE.RULES.OOFTEMPLATE.MICROSOFT",
    "IPM.APPOINTMENT",
    "IPM.NOTIFICATION.MEETING",
    "IPM.SCHEDULE.MEETING",
    "IPM.SCHEDULE.MEETING.REQUEST",
    "IPM.SCHEDULE.MEETING.REQUEST.NDR",
    "IPM.SCHEDULE.MEETING.RESPONSE",
    "IPM.SCHEDULE.MEETING.RESP.POS",
    "IPM.SCHEDULE.MEETING.RESP.POS.NDR",
    "IPM.SCHEDULE.MEETING.RESP.NEG",
    "IPM.SCHEDULE.MEETING.RESP.NEG.NDR",
    "IPM.SCHEDULE.MEETING.RESP.TENT",
    "IPM.SCHEDULE.MEETING.RESP.TENT.NDR",
    "IPM.SCHEDULE.MEETING.CANCELED",
    "IPM.SCHEDULE.MEETING.CANCELED.NDR",
    "IPM.CONTACT",
    "IPM.TASK",
    "IPM.TASKREQUEST.ACCEPT",
    "IPM.TASKREQUEST.DECLINE",
    "IPM.TASKREQUEST.UPDATE",
    "IPM.STICKYNOTE",
    "IPM.NOTE.CUSTOM.CISCO.UNITY.VOICE",
    "IPM.NOTE.RIGHTFAX.ADV",
    "IPM.NOTE.MICROSOFT.MISSED",
    "IPM.NOTE.MICROSOFT.CONVERSATION",
    "IPM.NOTE.WORKSITE.EMS.ERROR",
    "IPM.NOTE.WORKSITE.EMS.FILED",
    "IPM.NOTE.WORKSITE.EMS.FILED.FW",
    "IPM.NOTE.WORKSITE.EMS.FILED.RE",
    "IPM.NOTE.WORKSITE.EMS.FW",
    "IPM.NOTE.WORKSITE.EMS.QUEUED",
    "IPM.NOTE.WORKSITE.EMS.RE",
    "IPM.NOTE.WORKSITE.EMS.SENT",
    "IPM.NOTE.WORKSITE.EMS.SENT.FW",
    "IPM.NOTE.WORKSITE.EMS.SENT.RE",
    "IPM.ACTIVITY",
    "IPM.SKYPETEAMS.MESSAGE",
};

// The four hexadecimal digits of a value stream's id (characters 12 to 15 of its name).
uint32_t ParseStreamId(const std::string& name) {
  // Names shorter than 16 characters cannot hold characters 12 to 15; "__substg1.0_00030102" gives
  // "0003", which is 3.
  if (name.size() < 16) throw Platform::FormatException("The entry name '" + name + "' is too short to hold a property id.");
  uint32_t value;
  if (!Helpers::TryParseHexDigits(std::string_view(name).substr(12, 4), value))
    throw Platform::FormatException("The property id of entry '" + name + "' is not hexadecimal.");
  return value;
}

// Only CR and LF are stripped, at either end; spaces and tabs stay.
std::string TrimLineBreaks(std::string_view text) {
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// Results of signed content: applied to the message only once its handling succeeded.
struct Storage::Message::SignedResults {
  // A field stays empty when the content gave nothing for it; CommitSignedResults overwrites the
  // signature fields as they are but the bodies only when set.
  std::optional<std::string> bodyText;
  std::optional<std::string> bodyHtml;
  std::vector<std::unique_ptr<Attachment>> attachments;
  std::optional<bool> signatureIsValid;
  std::optional<std::string> signerName;
  std::optional<Platform::X509Certificate> signerCertificate;
  std::optional<Platform::DateTimeOffset> signingTime;

  // The bodies and attachments of a message read by the small MIME reader.
  void TakeContent(const Mime::Message& content) {
    if (content.TextBodyPart()) bodyText = content.TextBodyPart()->GetBodyAsText();
    if (content.HtmlBodyPart()) bodyHtml = content.HtmlBodyPart()->GetBodyAsText();
    if (content.AttachmentParts()) {
      for (const auto& part : *content.AttachmentParts()) {
        // Null parts are skipped instead of converted.
        if (part) attachments.push_back(Attachment::FromMimePart(*part));
      }
    }
  }
};

// ---- Construction -------------------------------------------------------------------------------

std::unique_ptr<Storage::Message> Storage::Message::Open(const std::string& path, int openAccess) {
  // A failure after the file was opened destroys the message, which closes the file.
  std::unique_ptr<Message> message(new Message());
  message->InitializeFromFile(path, openAccess);
  return message;
}

std::unique_ptr<Storage::Message> Storage::Message::Open(std::shared_ptr<Platform::Stream> stream, bool leaveStreamOpen) {
  // If RootStorage::Open throws, no message exists yet to close the stream, so it is disposed here
  // unless the caller keeps it, and the exception is rethrown unchanged.
  if (!stream) throw Platform::ArgumentNullException("stream");
  std::shared_ptr<Cfb::RootStorage> root;
  try {
    root = Cfb::RootStorage::Open(stream, leaveStreamOpen ? Cfb::StorageModeFlags::LeaveOpen : Cfb::StorageModeFlags::None);
  } catch (...) {
    if (!leaveStreamOpen) stream->Dispose();
    throw;
  }
  std::unique_ptr<Message> message(new Message());
  message->InitializeFromRoot(std::move(root));
  return message;
}

std::unique_ptr<Storage::Message> Storage::Message::FromStorage(std::shared_ptr<const Cfb::Storage> storage,
                                                                int32_t renderingPosition,
                                                                std::optional<std::string> storageName, int depth,
                                                                std::shared_ptr<Budget> budget) {
  std::unique_ptr<Message> message(new Message());
  // Embedded messages use header size 24. The position, storage name, depth and shared budget are
  // all set before initialization, which runs LoadStorage, so nested attachments see this level's
  // depth and the common budget.
  message->SetPropertyHeaderSize(24);
  message->renderingPosition_ = renderingPosition;
  message->attachmentStorageName_ = std::move(storageName);
  message->depth_ = depth;
  message->budget_ = std::move(budget);
  message->InitializeFromStorage(std::move(storage));
  return message;
}

// ---- Loading ------------------------------------------------------------------------------------

void Storage::Message::LoadStorage(const std::shared_ptr<const Cfb::Storage>& storage) {
  // The base load comes first, since the entries and property lookups below depend on it; a null
  // storage stops after it.
  Storage::LoadStorage(storage);
  if (!storage) return;

  for (const auto& [name, subStorage] : StorageEntries()) {
    if (name.starts_with(kRecipientPrefix)) {
      recipients_.push_back(Recipient::Create(subStorage, this));
    } else if (name.starts_with(kAttachmentPrefix)) {
      // For kinds 7 and 10, a storage consumed by a successful signed load is not added again; a
      // failed one falls through and is added as an ordinary attachment.
      const int32_t kind = Type();
      if ((kind == kSignedOrEncrypted || kind == kClearSigned) && LoadSignedStorage(subStorage, kind)) continue;
      LoadAttachmentStorage(subStorage, name);
    }
  }

  // The headers are parsed here, at load time, because SentOn falls back to them later.
  transportHeadersText_ = GetMapiPropertyString("007D");
  if (transportHeadersText_ && !transportHeadersText_->empty()) {
    try {
      headers_ = std::make_shared<const Mime::Header::MessageHeader>(
          Mime::Header::HeaderExtractor::ExtractHeaders(*transportHeadersText_));
    } catch (const Platform::Exception&) {
      // Damaged transport headers cost the headers only; the text stays readable.
    }
  }

  SenderSettlement settled = SettleSender(*this);
  sender_ = std::move(settled.sender);
  senderRepresenting_ = std::move(settled.representing);

  // Without a named-property storage, loading goes straight on to the inline check.
  if (StorageEntries().Find(kNamedPropertiesStorage)) {
    LoadNamedProperties();
    // An unset mapping also ends the load here, so the inline check is skipped.
    if (!NamedPropertyMappings()) return;  // no named-property ids in use: no inline check either
  }

  std::optional<std::string> html;
  try {
    html = BodyHtml();
  } catch (const Platform::Exception&) {
    // A damaged body costs only the inline check; the caller's own read raises again.
    return;
  }
  // CheckInlineAttachments relies on bodyHtml_, which BodyHtml has just filled whenever it
  // returned a value.
  if (!html || attachments_.empty()) return;
  CheckInlineAttachments();
}

void Storage::Message::LoadNamedProperties() {
  std::vector<std::string> keys;
  // Each slot stands for one id from 0x8000 to 0xFFFF, so keys come out unique, in order of first
  // appearance.
  std::vector<bool> seen(0x8000);  // a property stream may list an id many times
  auto addKey = [&](uint32_t id) {
    // Ids below 0x8000 and 0xFFFF itself are ignored.
    if (id < 0x8000 || id > 0xFFFE || seen[id - 0x8000]) return;
    seen[id - 0x8000] = true;
    keys.push_back(Platform::ToHex(id, 4));
  };
  for (const auto& [name, stream] : StreamEntries()) {
    // A stream name starting with "__substg1.0" but too short or not hexadecimal throws
    // FormatException, which fails the whole load.
    if (name.starts_with("__substg1.0")) addKey(ParseStreamId(name));
  }
  // A negative header size skips the properties stream.
  if (const Platform::SharedBytes properties = GetStreamBytes(PropertiesStreamName); properties && PropertyHeaderSize() >= 0) {
    const Platform::Bytes& data = *properties;
    // Records are 16 bytes each, starting after the header, and a partial trailing record is
    // ignored. Bytes 2 and 3 form a little-endian id: 0x01, 0x80 gives 0x8001.
    for (size_t i = static_cast<size_t>(PropertyHeaderSize()); i + 16 <= data.size(); i += 16) {
      addKey(static_cast<uint32_t>(data[i + 3]) << 8 | data[i + 2]);
    }
  }
  // No keys leaves the mapping unset.
  if (keys.empty()) return;

  // Find cannot fail here, because LoadStorage calls this only after the same lookup succeeded.
  const std::shared_ptr<const Cfb::Storage>* named = StorageEntries().Find(kNamedPropertiesStorage);
  // Passing this lets the mapper use the message's code pages.
  const std::unique_ptr<MapiTagMapper> mapper = MapiTagMapper::Create(*named, this);
  SetNamedPropertyMappings(mapper->GetMapping(keys));
}

void Storage::Message::CheckInlineAttachments() {
  const std::string& html = *bodyHtml_;
  for (AttachmentEntry& entry : attachments_) {
    auto* attachment = std::get_if<std::unique_ptr<Attachment>>(&entry);
    // Embedded messages and attachments not marked inline are left alone.
    if (!attachment || !(*attachment)->IsInline()) continue;
    const std::string contentId = (*attachment)->ContentId().value_or(std::string());
    const std::string& fileName = (*attachment)->FileName();
    // Any of four substring matches keeps the mark: the content id or the file name, each with or
    // without "cid:". The check only ever clears marks and never sets them.
    const bool referred = html.find("cid:" + contentId) != std::string::npos || html.find(contentId) != std::string::npos ||
                          html.find("cid:" + fileName) != std::string::npos || html.find(fileName) != std::string::npos;
    if (!referred) (*attachment)->SetIsInline(false);
  }
}

// ---- Attachments --------------------------------------------------------------------------------

void Storage::Message::LoadAttachmentStorage(const std::shared_ptr<const Cfb::Storage>& storage, const std::string& name) {
  std::unique_ptr<Attachment> attachment = Attachment::Create(storage, name, depth_ + 1, this);

  // Attachments with method 5 whose "3701" value is a storage become nested messages.
  if (attachment->AttachMethod() == 5) {
    const PropertyValue object = attachment->GetMapiProperty("3701");
    const auto* embedded = std::get_if<std::reference_wrapper<const Cfb::Storage>>(&object);
    // Too deep, past the budget or without a storage: kept as an ordinary attachment.
    if (embedded && depth_ + 1 < Attachment::MaxNestingDepth && budget_->nestedObjects < MaxNestedObjects) {
      ++budget_->nestedObjects;
      attachments_.emplace_back(FromStorage(embedded->get().shared_from_this(), attachment->RenderingPosition(), name,
                                            depth_ + 1, budget_));
      return;
    }
    attachments_.emplace_back(std::move(attachment));
    return;
  }

  // The file name is compared case-insensitively.
  if (Platform::ToLowerInvariant(attachment->FileName()) == "winmail.dat") {
    LoadWinmailDat(std::move(attachment));
    return;
  }
  attachments_.emplace_back(std::move(attachment));
}

void Storage::Message::LoadWinmailDat(std::unique_ptr<Attachment> winmail) {
  // Files are collected here first and added only after every record converted, so a failure adds
  // none of them.
  std::vector<std::unique_ptr<Attachment>> files;
  try {
    const Platform::SharedBytes data = winmail->Data();
    if (!data) throw Platform::FormatException("The winmail.dat attachment holds no data.");
    Tnef::Enums::ComplianceStatus status = Tnef::Enums::ComplianceStatus::NoIssue;
    const Tnef::Part::AttachmentList records = Tnef::Part::ExtractAttachments(*data, &status);
    // Any framing-damage bit turns the whole result into a failure, even though records were
    // returned.
    if ((status & kDamagedTnef) != Tnef::Enums::ComplianceStatus::NoIssue) {
      throw Platform::FormatException("The winmail.dat attachment is damaged.");
    }
    for (const auto& record : records) {
      if (record) files.push_back(Attachment::FromTnef(*record));
    }
  } catch (const Platform::Exception&) {
    // The files of a damaged winmail.dat are added all together or not at all.
    attachments_.emplace_back(std::move(winmail));
    return;
  }
  for (auto& file : files) attachments_.emplace_back(std::move(file));
}

bool Storage::Message::LoadSignedStorage(const std::shared_ptr<const Cfb::Storage>& storage, int32_t kind) {
  // Results are gathered apart from the message so that a failure part-way changes nothing.
  SignedResults results;
  try {
    const std::unique_ptr<Attachment> attachment = Attachment::Create(storage, std::nullopt, depth_ + 1, this);
    // Only kind 7 requires the attachment to be named smime.p7m, compared case-insensitively.
    if (kind == kSignedOrEncrypted && Platform::ToUpperInvariant(attachment->FileName()) != "SMIME.P7M") {
      throw Platform::ApplicationException(
          "The signed file is not valid, it should contain an attachment called smime.p7m but it didn't");
    }
    const Platform::SharedBytes data = attachment->Data();
    if (!data) throw Platform::FormatException("The signed attachment holds no data.");

    if (kind == kSignedOrEncrypted) {
      Mime::SignedContent signedContent = Mime::SignedContent::Process(*data);
      // Only clear-signed messages report a valid signature; a failed check is kept.
      if (signedContent.SignatureIsValid == false) results.signatureIsValid = false;
      results.signingTime = signedContent.SigningTime;
      results.signerCertificate = std::move(signedContent.SignerCertificate);
      results.signerName = std::move(signedContent.SignerName);
      const std::unique_ptr<Mime::Message> content = Mime::Message::Load(
          std::make_shared<const Platform::Bytes>(std::move(signedContent.Content)), false, true);
      results.TakeContent(*content);
    } else {
      // Kind 10 content is loaded as MIME directly, and the signature results come from that load.
      const std::unique_ptr<Mime::Message> content = Mime::Message::Load(data, false, true);
      results.signatureIsValid = content->SignatureIsValid();
      results.signerName = content->SignerName();
      results.signerCertificate = content->SignerCertificate();
      results.signingTime = content->SigningTime();
      results.TakeContent(*content);
    }
  } catch (const Platform::Exception&) {
    // Enveloped, damaged or misnamed content: the storage is read as an ordinary attachment and
    // the message keeps the bodies of its own properties.
    return false;
  }
  // Commit runs outside the try block, so it happens only after everything above succeeded.
  CommitSignedResults(std::move(results));
  return true;
}

void Storage::Message::CommitSignedResults(SignedResults&& results) {
  // The signature fields are overwritten even when unset, while the bodies are replaced only when
  // the content had them; attachments are appended.
  signatureIsValid_ = results.signatureIsValid;
  signerName_ = std::move(results.signerName);
  signerCertificate_ = std::move(results.signerCertificate);
  signingTime_ = results.signingTime;
  if (results.bodyText) bodyText_ = std::move(results.bodyText);
  if (results.bodyHtml) bodyHtml_ = std::move(results.bodyHtml);
  for (auto& attachment : results.attachments) attachments_.emplace_back(std::move(attachment));
}

// ---- Properties ---------------------------------------------------------------------------------

int32_t Storage::Message::MessageKind(std::string_view upperCaseClass) noexcept {
  // The search is linear and exact, so the caller must upper-case the class first. "IPM.NOTE"
  // gives 1, index 10 gives 10, and index 11 gives 12.
  for (size_t i = 0; i < kMessageClasses.size(); ++i) {
    if (kMessageClasses[i] != upperCaseClass) continue;
    // The receipt class shares code 10, so no class has code 11.
    return static_cast<int32_t>(i == 10 ? 10 : i + 1);
  }
  return 0;
}

int32_t Storage::Message::Type() const {
  // Only a nonzero code is cached; 0 triggers a new lookup on each call.
  if (type_ == 0) {
    const std::optional<std::string> messageClass = GetMapiPropertyString("001A");
    if (messageClass) type_ = MessageKind(Platform::ToUpperInvariant(*messageClass));
  }
  return type_;
}

std::optional<Platform::DateTimeOffset> Storage::Message::SentOn() const {
  // An absent result is stored as empty and looked up again on the next call.
  if (sentOn_) return sentOn_;
  std::optional<Platform::DateTimeOffset> sent = GetMapiPropertyDateTimeOffset("0039");
  if (!sent) sent = GetMapiPropertyDateTimeOffset("0048");
  // Headers without a Date carry a placeholder time, not a sending time.
  if (!sent && headers_ && headers_->DateText()) sent = headers_->SentTime().ToLocalTime();
  sentOn_ = sent;
  return sentOn_;
}

const std::string& Storage::Message::Subject() const {
  // An absent subject is cached as "", so the lookup runs once.
  if (!subject_) subject_ = GetMapiPropertyString("0037").value_or(std::string());
  return *subject_;
}

const std::string& Storage::Message::BodyText() const {
  // A body set from signed content skips the normalization below.
  if (bodyText_) return *bodyText_;
  const std::optional<std::string> text = GetMapiPropertyString("1000");
  std::string result;
  if (text) {
    std::string_view rest(*text);
    for (;;) {
      // Trace of "a \r\r\nb": the first piece "a \r\r" loses both CRs and then the space, giving
      // "a\r\n"; the last piece "b" gives "b\r\n". A text ending in LF leaves an empty last piece,
      // which is dropped.
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      const bool last = end == std::string_view::npos;
      if (last && line.empty()) break;
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      result.append(line);
      result.append("\r\n");
      if (last) break;
      rest.remove_prefix(end + 1);
    }
  }
  // An absent text body is cached as "".
  bodyText_ = std::move(result);
  return *bodyText_;
}

std::optional<std::string> Storage::Message::BodyRtf() const {
  if (bodyRtf_) return bodyRtf_;
  const Platform::SharedBytes compressed = GetMapiPropertyBytes("1009");
  // An absent or empty RTF body is not cached, so it is looked up again on each call.
  if (!compressed || compressed->empty()) return std::nullopt;
  const Platform::Bytes rtf = RtfDecompressor::DecompressRtf(*compressed);
  std::string text = MessageCodePage()->GetString(rtf);
  // Each fallback is tried only when the decoded text lacks "\rtf".
  if (text.find("\\rtf") == std::string::npos) {
    text = Platform::Encoding::UTF8()->GetString(rtf);
    if (text.find("\\rtf") == std::string::npos) text = Platform::Encoding::ASCII()->GetString(rtf);
  }
  bodyRtf_ = std::move(text);
  return bodyRtf_;
}

std::optional<std::string> Storage::Message::BodyHtml() const {
  if (bodyHtml_) return bodyHtml_;
  std::optional<std::string> html;
  if (const std::optional<std::string> rtf = BodyRtf()) {
    Rtf::Document document;
    // The threshold must be set before de-encapsulation, which is the step that uses it.
    document.SetDetectionThreshold(charsetDetectionThreshold_);
    document.DeEncapsulateHtmlFromRtf(*rtf);
    if (document.ExtractedHtml() && !document.ExtractedHtml()->empty()) html = TrimLineBreaks(*document.ExtractedHtml());
  }
  // An empty extracted HTML also falls back to "1013".
  if (!html || html->empty()) {
    PropertyValue value = GetMapiProperty("1013");
    if (auto* text = std::get_if<std::string>(&value)) {
      // Already decoded with the message's code page.
      html = std::move(*text);
    } else if (const auto* bytes = std::get_if<Platform::SharedBytes>(&value)) {
      html = InternetCodePage()->GetString(**bytes);
    }
  }
  // Only a present body is cached; an absent one is recomputed on every call.
  if (html) bodyHtml_ = html;
  return html;
}

}  // namespace RivUroraz::Outlook
