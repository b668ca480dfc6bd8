/*
 * Base of a MIME part. It owns the header list and the content type, keeps the Content-Type header
 * in step with the ContentType object, and caches Content-Disposition, Content-Id,
 * Content-Location and Content-Base. Each cached value is parsed from its header on first read and
 * marked with a bit in lazyLoaded_. When the header list reports that one of those headers
 * changed, OnHeadersChanged clears its bit and value. The entity's own header writes go through a
 * guard built from its connection and a new handler. NestedRelease turns nested destruction and
 * disposal into loops.
 */
#include "mime/MimeEntity.h"

#include <vector>

#include "mime/HeaderId.h"
#include "mime/utils/ParseUtils.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// One bit in lazyLoaded_ for each header whose parsed value is cached.
constexpr uint16_t kContentBase = 0x1;
constexpr uint16_t kContentDisposition = 0x2;
constexpr uint16_t kContentId = 0x4;
constexpr uint16_t kContentLocation = 0x8;

std::optional<Platform::Uri> ReadUri(const HeaderList& headers, std::string_view name, bool absoluteOnly) {
  auto header = headers.FirstByName(name);
  if (!header) return std::nullopt;
  std::string text(Platform::Trim(header->Value()));
  auto uri = Platform::Uri::TryCreate(text, Platform::UriKind::Absolute);
  // An absolute URI is tried first. When only absolute ones are allowed, a relative value gives
  // nullopt.
  if (uri || absoluteOnly) return uri;
  return Platform::Uri::TryCreate(text, Platform::UriKind::Relative);
}

// The queues of the outermost release and dispose running on this thread (null when none is).
// Plain pointers to the callers' own vectors, so nothing here needs destroying at thread exit.
thread_local std::vector<std::shared_ptr<void>>* activeReleases = nullptr;
thread_local std::vector<std::shared_ptr<MimeEntity>>* activeDisposals = nullptr;

}  // namespace

// Only the last owner does anything here; with other owners, dropping this copy only lowers the
// count.
void NestedRelease::Release(std::shared_ptr<void> owned) noexcept {
  if (!owned || owned.use_count() > 1) return;
  // A call made while an outer release runs on this thread only queues the object. A destructor
  // that releases its children therefore adds no stack depth.
  if (activeReleases != nullptr) {
    try {
      activeReleases->push_back(std::move(owned));
    } catch (...) {
      // Without room to queue it the object is destroyed here, nested as before.
    }
    return;
  }
  std::vector<std::shared_ptr<void>> pending;
  activeReleases = &pending;
  // Destroying the object may queue more objects. Those are destroyed newest first until the queue
  // stays empty.
  owned.reset();
  while (!pending.empty()) {
    std::shared_ptr<void> next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  activeReleases = nullptr;
}

// Disposal is flattened in the same way: nested calls queue and the outermost call disposes.
void NestedRelease::Dispose(std::shared_ptr<MimeEntity> entity) {
  if (!entity) return;
  if (activeDisposals != nullptr) {
    activeDisposals->push_back(std::move(entity));
    return;
  }
  std::vector<std::shared_ptr<MimeEntity>> pending;
  activeDisposals = &pending;
  try {
    entity->Dispose();
    // Oldest first, so siblings are disposed in their order.
    for (size_t next = 0; next < pending.size(); ++next) {
      std::shared_ptr<MimeEntity> current = std::move(pending[next]);
      current->Dispose();
    }
  } catch (...) {
    // The pointer is cleared before rethrowing, since pending dies with this frame and later calls
    // on the thread must not queue into it.
    activeDisposals = nullptr;
    throw;
  }
  activeDisposals = nullptr;
}

// Reads each byte as one Latin-1 character and writes it as UTF-8. Bytes below 0x80 are kept;
// others become two bytes. For example, 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string Latin1BytesToText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      text.push_back(static_cast<char>(0xC0 | (b >> 6)));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

// A new entity gets its own copy of the default parser options and writes its Content-Type header
// at once.
MimeEntity::MimeEntity(std::shared_ptr<Missive::ContentType> contentType) {
  if (!contentType) throw Platform::ArgumentNullException("contentType");
  headers_ = std::make_unique<HeaderList>(ParserOptions::Default()->Clone());
  contentType_ = std::move(contentType);
  AttachHandlers();
  SerializeContentType();
}

// Builds an entity from parsed headers. Content-Type is already among them, so it is not
// serialized again.
MimeEntity::MimeEntity(const MimeEntityConstructorArgs& args) {
  headers_ = std::make_unique<HeaderList>(args.Options);
  contentType_ = args.Type;
  // The check comes after headers_ exists, and it reports the parameter as "args".
  if (!contentType_) throw Platform::ArgumentNullException("args");
  for (const auto& header : *args.Headers) {
    // A top-level entity keeps only "Content-" headers, matched without case; the rest stay with
    // the message.
    if (args.IsTopLevel && !Platform::StartsWithIgnoreCase(header->FieldName(), "Content-")) continue;
    headers_->Add(header);
  }
  AttachHandlers();
}

MimeEntity::~MimeEntity() = default;

void MimeEntity::AttachHandlers() {
  // Both connections are kept so the write guard can use the header connection and Dispose can end
  // both.
  headersConnection_ = headers_->Changed().Add(HeaderHandler());
  contentTypeConnection_ = contentType_->Changed().Add([this] { SerializeContentType(); });
}

HeaderList::ChangedHandler MimeEntity::HeaderHandler() {
  return [this](const HeaderListChangedEventArgs& e) { OnHeadersChanged(e.Action, e.Header); };
}

void MimeEntity::CheckDisposed(const char* name) const {
  if (disposed_) throw Platform::ObjectDisposedException(name);
}

void MimeEntity::SetHeader(std::string_view name, std::string_view value) {
  // Every header write the entity makes itself goes through this guard. The setters fill their
  // cached field before writing.
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  headers_->Set(name, value);
}

void MimeEntity::SetRawHeader(std::string_view name, Platform::Bytes rawValue) {
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  // The header is built from raw bytes with the list's decode options and replaces any header of
  // that name.
  auto header = std::make_shared<Header>(headers_->DecodeOptions(), HeaderIdExtensions::ToHeaderId(name),
                                         std::string(name), std::move(rawValue));
  headers_->Replace(std::move(header));
}

void MimeEntity::RemoveHeader(std::string_view name) {
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  headers_->RemoveAll(name);
}

void MimeEntity::SerializeContentType() {
  // Always written with default format options and UTF-8, whatever the entity's own options are.
  std::string text = contentType_->Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
  SetRawHeader("Content-Type", Platform::Bytes(text.begin(), text.end()));
}

void MimeEntity::SerializeContentDisposition() {
  std::string text = disposition_->Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
  SetRawHeader("Content-Disposition", Platform::Bytes(text.begin(), text.end()));
}

std::shared_ptr<Missive::ContentDisposition> MimeEntity::ContentDisposition() {
  CheckDisposed("MimeEntity");
  // The flag is set even when the header is missing or does not parse. Later calls return null
  // without reparsing until that header changes.
  if ((lazyLoaded_ & kContentDisposition) == 0) {
    if (auto header = headers_->FirstByName("Content-Disposition")) {
      std::shared_ptr<Missive::ContentDisposition> parsed;
      if (Missive::ContentDisposition::TryParse(*headers_->DecodeOptions(), header->ValueBytes(), parsed) && parsed) {
        disposition_ = std::move(parsed);
        // Later edits to the disposition object rewrite the header.
        dispositionConnection_ = disposition_->Changed().Add([this] { SerializeContentDisposition(); });
      }
    }
    lazyLoaded_ |= kContentDisposition;
  }
  return disposition_;
}

void MimeEntity::SetContentDisposition(std::shared_ptr<Missive::ContentDisposition> value) {
  CheckDisposed("MimeEntity");
  // The shortcut works only once the value has been loaded. Before that, setting null still
  // removes a Content-Disposition header.
  if ((lazyLoaded_ & kContentDisposition) != 0 && value == disposition_) return;
  // The old object is disconnected first, so it can no longer rewrite the header.
  dispositionConnection_.Disconnect();
  disposition_ = std::move(value);
  if (disposition_) {
    dispositionConnection_ = disposition_->Changed().Add([this] { SerializeContentDisposition(); });
    SerializeContentDisposition();
  } else {
    RemoveHeader("Content-Disposition");
  }
  lazyLoaded_ |= kContentDisposition;
}

std::optional<std::string> MimeEntity::ContentId() {
  CheckDisposed("MimeEntity");
  if ((lazyLoaded_ & kContentId) == 0) {
    if (auto header = headers_->FirstByName("Content-Id")) {
      const auto& bytes = header->ValueBytes();
      int32_t index = 0;
      std::string id;
      // A value that is not a msg-id leaves contentId_ empty.
      if (Utils::ParseUtils::TryParseMsgId(bytes, index, static_cast<int32_t>(bytes.size()), false, false, id)) {
        contentId_ = std::move(id);
      }
    }
    lazyLoaded_ |= kContentId;
  }
  return contentId_;
}

void MimeEntity::SetContentId(const std::optional<std::string>& value) {
  CheckDisposed("MimeEntity");
  if ((lazyLoaded_ & kContentId) != 0 && value == contentId_) return;
  if (!value) {
    lazyLoaded_ |= kContentId;
    RemoveHeader("Content-Id");
    contentId_.reset();
    return;
  }
  Platform::Bytes bytes(value->begin(), value->end());
  int32_t index = 0;
  std::string id;
  // An invalid id throws before anything changes.
  if (!Utils::ParseUtils::TryParseMsgId(bytes, index, static_cast<int32_t>(bytes.size()), false, false, id)) {
    throw Platform::ArgumentException("Invalid Content-Id format.", "value");
  }
  lazyLoaded_ |= kContentId;
  contentId_ = id;
  // The id is cached without brackets, and the header gets it inside "<" and ">".
  SetHeader("Content-Id", "<" + id + ">");
}

std::optional<Platform::Uri> MimeEntity::ContentLocation() {
  CheckDisposed("MimeEntity");
  if ((lazyLoaded_ & kContentLocation) == 0) {
    contentLocation_ = ReadUri(*headers_, "Content-Location", false);
    lazyLoaded_ |= kContentLocation;
  }
  return contentLocation_;
}

void MimeEntity::SetContentLocation(const std::optional<Platform::Uri>& value) {
  CheckDisposed("MimeEntity");
  // Two present URIs count as equal when their string forms match.
  if ((lazyLoaded_ & kContentLocation) != 0 && value.has_value() == contentLocation_.has_value() &&
      (!value || value->ToString() == contentLocation_->ToString())) {
    return;
  }
  contentLocation_ = value;
  if (value) {
    SetHeader("Content-Location", value->ToString());
  } else {
    RemoveHeader("Content-Location");
  }
  lazyLoaded_ |= kContentLocation;
}

std::optional<Platform::Uri> MimeEntity::ContentBase() {
  CheckDisposed("MimeEntity");
  if ((lazyLoaded_ & kContentBase) == 0) {
    // Content-Base only accepts an absolute URI.
    contentBase_ = ReadUri(*headers_, "Content-Base", true);
    lazyLoaded_ |= kContentBase;
  }
  return contentBase_;
}

void MimeEntity::WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
                         const Platform::CancellationToken& token) {
  CheckDisposed("MimeEntity");
  // Only the headers are written here; contentOnly skips even those.
  if (!contentOnly) headers_->WriteTo(options, stream, token);
}

std::string MimeEntity::ToString() {
  CheckDisposed("MimeEntity");
  Platform::MemoryStream memory;
  WriteTo(FormatOptions::Default(), memory, false);
  auto bytes = memory.ToArray();
  memory.Dispose();
  // Converting byte by byte keeps every byte, even one that is not valid UTF-8, as one character.
  return Latin1BytesToText(bytes);
}

void MimeEntity::OnHeadersChanged(HeaderListChangedAction action, const std::shared_ptr<Header>& header) {
  // A clear, or an event without a header, drops every cached value and flag.
  if (action == HeaderListChangedAction::Cleared || !header) {
    dispositionConnection_.Disconnect();
    lazyLoaded_ = 0;
    disposition_.reset();
    contentId_.reset();
    contentLocation_.reset();
    contentBase_.reset();
    return;
  }
  // Only the changed header's cached value is dropped; Content-Type and other headers fall to
  // default.
  switch (header->KnownId()) {
    case HeaderId::ContentBase:
      lazyLoaded_ &= static_cast<uint16_t>(~kContentBase);
      contentBase_.reset();
      break;
    case HeaderId::ContentDisposition:
      dispositionConnection_.Disconnect();
      lazyLoaded_ &= static_cast<uint16_t>(~kContentDisposition);
      disposition_.reset();
      break;
    case HeaderId::ContentId:
      lazyLoaded_ &= static_cast<uint16_t>(~kContentId);
      contentId_.reset();
      break;
    case HeaderId::ContentLocation:
      lazyLoaded_ &= static_cast<uint16_t>(~kContentLocation);
      contentLocation_.reset();
      break;
    default:
      break;
  }
}

void MimeEntity::Dispose() {
  // disposed_ is set only after Dispose(true) returns, so a throw leaves the entity usable.
  if (disposed_) return;
  Dispose(true);
  disposed_ = true;
}

void MimeEntity::Dispose(bool disposing) {
  if (disposing) {
    // After this, changes to the header list or the content type no longer reach the entity.
    contentTypeConnection_.Disconnect();
    headersConnection_.Disconnect();
  }
}

}  // namespace Missive
