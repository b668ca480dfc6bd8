/*
 * Holds an ordered list of child entities and writes them after the headers. The output is an
 * optional preamble, a "--boundary" line before each child, a closing "--boundary--" and an
 * optional epilogue. A multipart built from parser arguments starts flagged as missing its end
 * boundary. The flag clears when the boundary parameter changes or the list is cleared, and while
 * it is set the closing delimiter and epilogue are left out. MultipartRelated picks its root child
 * from the start or type parameter and finds children by cid: or location URIs. Boundary holds a
 * delimiter's bytes and the longest delimiter length along its chain of outer boundaries.
 */
#include "mime/Multipart.h"

#include "mime/MimeMessage.h"
#include "mime/MimePart.h"
#include "mime/io/FilteredStream.h"
#include "mime/utils/MimeUtils.h"
#include "platform/Exception.h"
#include "platform/RandomSource.h"
#include "platform/Text.h"

namespace Missive {

namespace {

void WriteText(Platform::Stream& stream, std::string_view text, const Platform::CancellationToken& token) {
  // Cancellation is checked only for unfiltered streams; writes to a FilteredStream skip the
  // check.
  if (dynamic_cast<IO::FilteredStream*>(&stream) == nullptr) token.ThrowIfCancellationRequested();
  stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void WriteRaw(const FormatOptions& options, Platform::Stream& stream, const Platform::Bytes& bytes, bool ensureNewLine,
              const Platform::CancellationToken& token) {
  IO::FilteredStream filtered(stream);
  // Converts the raw bytes' line endings to the format's; ensureNewLine asks the filter to end the
  // text with a new line.
  filtered.Add(options.CreateNewLineFilter(ensureNewLine));
  filtered.Write(std::span<const uint8_t>(bytes), token);
  filtered.Flush(token);
  filtered.Dispose();
}

// Whether a child ends without content of its own (no new line follows it).
bool EndsWithoutContent(const std::shared_ptr<MimeEntity>& child) {
  MimeEntity* entity = child.get();
  // An embedded message is judged by its body, and a missing message or body counts as ending
  // without content.
  if (auto* message = dynamic_cast<MessagePart*>(entity)) {
    if (!message->EmbeddedMessage() || !message->EmbeddedMessage()->MessageBody()) return true;
    entity = message->EmbeddedMessage()->MessageBody().get();
  }
  // A leaf with no payload writes only its headers, and a multipart missing its end boundary stops
  // after its last child; neither gets a separating new line.
  if (auto* part = dynamic_cast<MimePart*>(entity)) return !part->Payload();
  if (auto* multipart = dynamic_cast<Multipart*>(entity)) return multipart->MissingEndBoundary();
  return false;
}

}  // namespace

Multipart::Multipart(std::string_view subtype)
    : MimeEntity(std::make_shared<Missive::ContentType>("multipart", std::string(subtype))) {
  // A new multipart gets a random boundary at once, so it can be written without setting one.
  ContentTypeValue()->SetBoundary(GenerateBoundary());
}

Multipart::Multipart(const MimeEntityConstructorArgs& args) : MimeEntity(args), missingEndBoundary_(true) {
  // The first boundary change clears the flag, and the handler then disconnects itself so later
  // changes do not run it.
  boundaryConnection_ = ContentTypeValue()->Parameters()->BoundaryChanged().Add([this] {
    missingEndBoundary_ = false;
    boundaryConnection_.Disconnect();
  });
}

Multipart::~Multipart() {
  for (auto& child : children_) NestedRelease::Release(std::move(child));
}

// Sixteen random bytes, padded with two zero bytes to 18, are encoded in 3-byte groups into 24
// base64-style characters. The result is "=-", the first 22 of those characters and "==", 26
// characters in all.
std::string Multipart::GenerateBoundary() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint8_t bytes[18] = {};
  Platform::FillRandomBytes(Platform::MutableByteSpan(bytes, 16));
  std::string text = "=-";
  for (int i = 0; i < 18; i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text.push_back(kAlphabet[(v >> 18) & 63]);
    text.push_back(kAlphabet[(v >> 12) & 63]);
    text.push_back(kAlphabet[(v >> 6) & 63]);
    text.push_back(kAlphabet[v & 63]);
  }
  // The last two characters come only from the zero padding, so they are dropped.
  text.resize(2 + 22);
  text += "==";
  return text;
}

void Multipart::Add(std::shared_ptr<MimeEntity> entity) {
  if (!entity) throw Platform::ArgumentNullException("entity");
  CheckList();
  children_.push_back(std::move(entity));
}

void Multipart::Insert(int32_t index, std::shared_ptr<MimeEntity> entity) {
  // index may equal Count() to append; the index is checked before the entity, so a bad index with
  // a null entity reports the index.
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!entity) throw Platform::ArgumentNullException("entity");
  CheckList();
  children_.insert(children_.begin() + index, std::move(entity));
}

void Multipart::RemoveAt(int32_t index) {
  CheckList();
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  children_.erase(children_.begin() + index);
}

const std::shared_ptr<MimeEntity>& Multipart::operator[](int32_t index) const {
  CheckList();
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  return children_[static_cast<size_t>(index)];
}

void Multipart::Set(int32_t index, std::shared_ptr<MimeEntity> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  CheckList();
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  children_[static_cast<size_t>(index)] = std::move(value);
}

// Compares pointers, not content, so an equal but separate entity gives -1.
int32_t Multipart::IndexOf(const std::shared_ptr<MimeEntity>& entity) const {
  if (!entity) throw Platform::ArgumentNullException("entity");
  CheckList();
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i] == entity) return static_cast<int32_t>(i);
  }
  return -1;
}

void Multipart::Clear(bool dispose) {
  CheckList();
  // Each child is disposed before the list is emptied; clearing also resets the
  // missing-end-boundary flag so the closing delimiter is written again.
  if (dispose) {
    for (auto& child : children_) child->Dispose();
  }
  missingEndBoundary_ = false;
  children_.clear();
}

std::vector<std::shared_ptr<MimeEntity>>::const_iterator Multipart::begin() const {
  CheckList();
  return children_.begin();
}

std::vector<std::shared_ptr<MimeEntity>>::const_iterator Multipart::end() const {
  CheckList();
  return children_.end();
}

void Multipart::WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
                        const Platform::CancellationToken& token) {
  MimeEntity::WriteTo(options, stream, contentOnly, token);
  const FormatOptions* o = &options;
  FormatOptions signedOptions;
  // A multipart/signed writes its children with no skipped headers and international mode off; the
  // options are cloned only when the caller's would change either.
  if (ContentTypeValue()->IsMimeType("multipart", "signed") &&
      !(options.SkippedHeaders().empty() && !options.International())) {
    signedOptions = options.Clone();
    for (auto id : options.SkippedHeaders()) signedOptions.RemoveSkippedHeader(id);
    signedOptions.SetInternational(false);
    o = &signedOptions;
  }
  if (preamble_ && !preamble_->empty()) {
    // The preamble ends with a new line when children follow or a final new line is forced.
    WriteRaw(*o, stream, *preamble_, !children_.empty() || ForceFinalNewLine(), token);
  }
  std::string boundary = ContentTypeValue()->Boundary().value_or("");
  std::string line = "--" + boundary + std::string(o->NewLine());
  for (const auto& child : children_) {
    WriteText(stream, line, token);
    child->WriteTo(*o, stream, false, token);
    // The new line after a child's content comes before the next delimiter; children that end
    // without content get none.
    if (!EndsWithoutContent(child)) WriteText(stream, o->NewLine(), token);
  }
  // A parsed multipart still missing its end boundary stops after its last child, with no closing
  // delimiter or epilogue.
  if (missingEndBoundary_) return;
  WriteText(stream, "--" + boundary + "--", token);
  // With no epilogue the closing delimiter ends in a new line; an empty epilogue leaves it without
  // one, and a non-empty epilogue is written raw.
  if (!epilogue_) WriteText(stream, o->NewLine(), token);
  if (epilogue_ && !epilogue_->empty()) WriteRaw(*o, stream, *epilogue_, ForceFinalNewLine(), token);
}

void Multipart::Dispose(bool disposing) {
  if (disposing) {
    // Disconnected first so a later boundary change no longer reaches this object.
    boundaryConnection_.Disconnect();
    for (const auto& child : children_) NestedRelease::Dispose(child);
  }
  MimeEntity::Dispose(disposing);
}

// ---- MultipartRelated ---------------------------------------------------------------------------

int32_t MultipartRelated::GetRootIndex() {
  // The root is named by Content-ID; for example, when the reference taken from start is "root@x",
  // "cid:root@x" matches the child whose Content-ID is "root@x".
  auto start = ContentTypeValue()->Parameters()->operator[]("start");
  if (start) {
    auto ids = Utils::MimeUtils::EnumerateReferences(*start);
    // Falls back to the raw parameter when no reference is found in it.
    std::string id = ids.empty() ? *start : ids.front();
    auto uri = Platform::Uri::TryCreate("cid:" + id, Platform::UriKind::Absolute);
    // When start is present but gives no valid URI the result is -1, and the type parameter is not
    // consulted.
    return uri ? IndexOf(*uri) : -1;
  }
  // Without start, the first child whose media type equals the type parameter, ignoring case, is
  // the root.
  auto type = ContentTypeValue()->Parameters()->operator[]("type");
  if (!type) return -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Platform::EqualsOrdinalIgnoreCase((*this)[i]->ContentTypeValue()->MimeType(), *type)) return i;
  }
  return -1;
}

std::shared_ptr<MimeEntity> MultipartRelated::Root() {
  CheckDisposed("MultipartRelated");
  if (Count() == 0) return nullptr;
  int32_t index = GetRootIndex();
  // With no match, the first child is the root.
  return (*this)[index < 0 ? 0 : index];
}

void MultipartRelated::SetRoot(std::shared_ptr<MimeEntity> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  CheckDisposed("MultipartRelated");
  int32_t index;
  if (Count() == 0) {
    Add(value);
    index = 0;
  } else {
    // Replaces the current root in place, or puts the new root first when none is found, keeping
    // the other children in order.
    index = GetRootIndex();
    if (index < 0) {
      Insert(0, value);
      index = 0;
    } else {
      Set(index, value);
    }
  }
  auto& parameters = *ContentTypeValue()->Parameters();
  parameters.Set("type", value->ContentTypeValue()->TopType() + "/" + value->ContentTypeValue()->SubType());
  // At index 0 start is removed because the first child is already found as root. Elsewhere start
  // must name the root, so a Content-ID is generated when the root has none.
  if (index == 0) {
    parameters.Remove("start");
  } else {
    auto id = value->ContentId();
    if (!id || id->empty()) {
      value->SetContentId(Utils::MimeUtils::GenerateMessageId());
      id = value->ContentId();
    }
    // Example: id "abc@host" gives start="<abc@host>".
    parameters.Set("start", "<" + *id + ">");
  }
}

int32_t MultipartRelated::IndexOf(const Platform::Uri& uri) {
  CheckDisposed("MultipartRelated");
  auto base = ContentBase();
  for (int32_t i = 0; i < Count(); ++i) {
    const auto& child = (*this)[i];
    // cid: URIs are compared with each child's Content-ID; other absolute URIs are compared with
    // each child's Content-Location, resolved against the child's Content-Base or else this
    // part's.
    if (uri.IsAbsoluteUri()) {
      if (Platform::EqualsOrdinalIgnoreCase(uri.Scheme(), "cid")) {
        auto id = child->ContentId();
        if (id && *id == uri.AbsolutePath()) return i;
        // A cid: URI never matches by location, so a Content-ID mismatch skips the child.
        continue;
      }
      auto location = child->ContentLocation();
      if (!location) continue;
      if (!location->IsAbsoluteUri()) {
        auto childBase = child->ContentBase();
        const auto& useBase = childBase ? childBase : base;
        // A relative location with no base to resolve it cannot match an absolute URI.
        if (!useBase) continue;
        auto resolved = Platform::Uri::TryCreate(*useBase, *location);
        if (resolved && *resolved == uri) return i;
      } else if (*location == uri) {
        return i;
      }
    } else {
      // A relative URI matches only relative locations, compared by their string form.
      auto location = child->ContentLocation();
      if (location && !location->IsAbsoluteUri() && location->ToString() == uri.ToString()) return i;
    }
  }
  return -1;
}

// ---- Boundary -----------------------------------------------------------------------------------

Boundary::Boundary(std::string_view boundary, std::shared_ptr<Boundary> outer) : Outer(std::move(outer)) {
  // Example: boundary "xyz" gives DelimiterBytes "--xyz--" (7 bytes), OpenDelimiterLength 5 for
  // "--xyz" and LongestDelimiterLength 7, unless the outer boundary's is larger.
  std::string text = "--" + std::string(boundary) + "--";
  DelimiterBytes.assign(text.begin(), text.end());
  OpenDelimiterLength = static_cast<int32_t>(text.size()) - 2;
  LongestDelimiterLength = static_cast<int32_t>(text.size());
  // Each outer boundary already holds the maximum of its own chain, so one comparison gives the
  // maximum for the whole chain.
  if (Outer && Outer->LongestDelimiterLength > LongestDelimiterLength) {
    LongestDelimiterLength = Outer->LongestDelimiterLength;
  }
}

std::shared_ptr<Boundary> Boundary::CreateMboxBoundary() {
  std::shared_ptr<Boundary> mbox(new Boundary());
  // The mbox separator "From " has no closing form, so both lengths equal its 5 bytes.
  mbox->DelimiterBytes = {'F', 'r', 'o', 'm', ' '};
  mbox->OpenDelimiterLength = 5;
  mbox->LongestDelimiterLength = 5;
  return mbox;
}

}  // namespace Missive
