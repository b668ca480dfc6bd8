/*
 * Keeps a message's top-level headers and their parsed views in step. A handler on the header list
 * clears the cached Date, Message-Id and MIME-Version and the loaded address lists when their
 * headers change. Each of the ten address lists has its own change handler that rewrites its
 * header. The message's own edits run with the header handler detached, so writing a cached value
 * back does not clear it. WriteTo merges the message headers with the body's headers by stream
 * offset, writes the blank line, then asks the body for its content only.
 */
#include "mime/MimeMessage.h"

#include "mime/AddressParser.h"
#include "mime/HeaderId.h"
#include "mime/MimeParser.h"
#include "mime/io/FilteredStream.h"
#include "mime/utils/DateUtils.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// Single-bit flags in lazyLoaded_ for the cached scalar headers; none of them overlaps a bit in
// kAddressHeaders.
constexpr uint32_t kDate = 0x4000;
constexpr uint32_t kMessageId = 0x8000;
constexpr uint32_t kMimeVersion = 0x40000;

// The order of this table fixes the order of slots_ in Init. Each bit matches the one the public
// accessors pass to GetLazyLoadedAddresses.
constexpr std::array<std::pair<HeaderId, uint32_t>, 10> kAddressHeaders = {{
    {HeaderId::ResentFrom, 0x2},
    {HeaderId::ResentReplyTo, 0x4},
    {HeaderId::ResentTo, 0x8},
    {HeaderId::ResentCc, 0x10},
    {HeaderId::ResentBcc, 0x20},
    {HeaderId::From, 0x200},
    {HeaderId::ReplyTo, 0x400},
    {HeaderId::To, 0x800},
    {HeaderId::Cc, 0x1000},
    {HeaderId::Bcc, 0x2000},
}};

// Gives 0 for an id outside the table; HeadersChanged calls it only after FindSlot has found a
// slot.
uint32_t AddressBit(HeaderId id) {
  for (const auto& [known, bit] : kAddressHeaders) {
    if (known == id) return bit;
  }
  return 0;
}

// A FilteredStream checks the token itself; any other stream is checked for cancellation before
// the write.
void CheckedWrite(Platform::Stream& stream, std::span<const uint8_t> bytes, const Platform::CancellationToken& token) {
  if (auto* filtered = dynamic_cast<IO::FilteredStream*>(&stream)) {
    filtered->Write(bytes, token);
    return;
  }
  token.ThrowIfCancellationRequested();
  stream.Write(bytes);
}

// A view onto the text without a copy, so the text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

MimeMessage::MimeMessage() : MimeMessage(ParserOptions::Default()->Clone()) {
  // Goes straight to the header list with the handler attached; the From list is not loaded yet,
  // so HeadersChanged ignores the change.
  headers_->Set(HeaderId::From, "");
  SetDate(Platform::DateTimeOffset::Now());
  SetSubject("");
  SetMessageId(Utils::MimeUtils::GenerateMessageId());
}

MimeMessage::MimeMessage(std::shared_ptr<ParserOptions> options) {
  if (!options) throw Platform::ArgumentNullException("options");
  Init(std::move(options), RfcComplianceMode::Rigorous);
  // Attached only after Init, so the handler never sees a half-built message.
  headersConnection_ = headers_->Changed().Add(HeaderHandler());
}

MimeMessage::MimeMessage(std::shared_ptr<ParserOptions> options, const std::vector<std::shared_ptr<Header>>& headers,
                         RfcComplianceMode mode) {
  if (!options) throw Platform::ArgumentNullException("options");
  Init(std::move(options), mode);
  for (const auto& header : headers) {
    // Content- headers are skipped here because the body entity keeps those.
    if (!Platform::StartsWithIgnoreCase(header->FieldName(), "Content-")) headers_->Add(header);
  }
  headersConnection_ = headers_->Changed().Add(HeaderHandler());
}

// Hands the body to NestedRelease so that a deeply nested body tree is not destroyed recursively
// on this stack.
MimeMessage::~MimeMessage() { NestedRelease::Release(std::move(body_)); }

void MimeMessage::Init(std::shared_ptr<ParserOptions> options, RfcComplianceMode mode) {
  headers_ = std::make_unique<HeaderList>(std::move(options));
  compliance_ = mode;
  // slots_ is a member array and the class cannot be copied, so the slot references captured by
  // the list handlers stay valid.
  for (size_t i = 0; i < kAddressHeaders.size(); ++i) {
    slots_[i].id = kAddressHeaders[i].first;
    slots_[i].list = std::make_unique<InternetAddressList>();
    AttachListHandler(slots_[i]);
  }
}

void MimeMessage::AttachListHandler(AddressSlot& slot) {
  slot.connection = slot.list->Changed().Add([this, &slot] { SerializeAddressList(slot); });
}

HeaderList::ChangedHandler MimeMessage::HeaderHandler() {
  return [this](const HeaderListChangedEventArgs& e) { HeadersChanged(e); };
}

MimeMessage::AddressSlot* MimeMessage::FindSlot(HeaderId id) {
  for (auto& slot : slots_) {
    if (slot.id == id) return &slot;
  }
  return nullptr;
}

InternetAddressList& MimeMessage::GetLazyLoadedAddresses(HeaderId id, uint32_t bit) {
  AddressSlot* slot = FindSlot(id);
  if (slot == nullptr) throw Platform::KeyNotFoundException("The given key was not present in the dictionary.");
  // On the first access, every header with this id is parsed in order into the list. The bit is
  // set even when there is no such header or none parses, so the headers are not read again until
  // HeadersChanged clears the bit.
  if ((lazyLoaded_ & bit) == 0) {
    for (const auto& header : *headers_) {
      if (header->KnownId() == id) AddAddresses(*header, *slot);
    }
    lazyLoaded_ |= bit;
  }
  return *slot->list;
}

void MimeMessage::AddAddresses(const Header& header, AddressSlot& slot) {
  const auto& bytes = header.ValueBytes();
  int32_t index = 0;
  std::vector<std::shared_ptr<InternetAddress>> addresses;
  // If the parse fails, the whole header is skipped and the list stays as it was.
  if (!AddressParser::TryParseAddressList(AddressParserFlags::Reread, *headers_->DecodeOptions(), bytes, index,
                                          static_cast<int32_t>(bytes.size()), false, 0, addresses)) {
    return;
  }
  // The list handler is detached while loading, so filling the list from a header does not write
  // that header back. The handler is reattached on both the success path and the exception path.
  slot.connection.Disconnect();
  try {
    slot.list->AddRange(addresses);
  } catch (...) {
    AttachListHandler(slot);
    throw;
  }
  AttachListHandler(slot);
}

void MimeMessage::SerializeAddressList(AddressSlot& slot) {
  // An empty list removes every header with this id instead of writing an empty one.
  if (slot.list->Count() == 0) {
    RemoveHeader(slot.id);
    return;
  }
  std::string_view name = HeaderIdExtensions::ToHeaderName(slot.id);
  // The header is written anew on every change, so a list grown one address at a time copies
  // its text once per change: room for the last text and a little more avoids regrowing it.
  std::string builder;
  builder.reserve(slot.serializedLength + 256);
  builder = " ";
  // Folding starts after the name, the colon and the leading space. For "To" that is 2 + 2 = 4
  // columns.
  int32_t lineLength = static_cast<int32_t>(name.size()) + 2;
  slot.list->Encode(FormatOptions::Default(), builder, true, lineLength);
  builder += FormatOptions::Default().NewLine();
  slot.serializedLength = builder.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(builder.data());
  // The raw value already ends with the newline, so the header is stored as finished text.
  ReplaceHeader(slot.id, name, Platform::Bytes(bytes, bytes + builder.size()));
}

void MimeMessage::SetHeader(std::string_view name, std::string_view value) {
  // The guard detaches the header handler until the edit ends, so the caches that the caller has
  // just set survive.
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  headers_->Set(name, value);
}

void MimeMessage::ReplaceHeader(HeaderId id, std::string_view name, Platform::Bytes rawValue) {
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  headers_->Replace(std::make_shared<Header>(headers_->DecodeOptions(), id, std::string(name), std::move(rawValue)));
}

void MimeMessage::RemoveHeader(HeaderId id) {
  HeaderList::DetachedHandler guard(*headers_, headersConnection_, HeaderHandler());
  headers_->RemoveAll(id);
}

void MimeMessage::HeadersChanged(const HeaderListChangedEventArgs& e) {
  // A cleared list, or an event without a header, resets every cache and every loaded list.
  if (e.Action == HeaderListChangedAction::Cleared || !e.Header) {
    lazyLoaded_ = 0;
    for (auto& slot : slots_) {
      slot.connection.Disconnect();
      slot.list->Clear();
      AttachListHandler(slot);
    }
    date_ = Platform::DateTimeOffset::MinValue();
    messageId_.reset();
    mimeVersion_.reset();
    return;
  }
  HeaderId id = e.Header->KnownId();
  if (AddressSlot* slot = FindSlot(id)) {
    uint32_t bit = AddressBit(id);
    // A list that has not been loaded is read from the headers on its first access, so there is
    // nothing to update.
    if ((lazyLoaded_ & bit) == 0) return;
    if (e.Action == HeaderListChangedAction::Added) {
      // An added header only appends its addresses. Any other change empties the list and clears
      // its bit, so the next access rereads all headers with this id.
      AddAddresses(*e.Header, *slot);
    } else {
      slot->connection.Disconnect();
      slot->list->Clear();
      AttachListHandler(*slot);
      lazyLoaded_ &= ~bit;
    }
    return;
  }
  switch (id) {
    case HeaderId::Date:
      lazyLoaded_ &= ~kDate;
      date_ = Platform::DateTimeOffset::MinValue();
      break;
    case HeaderId::MessageId:
      lazyLoaded_ &= ~kMessageId;
      messageId_.reset();
      break;
    case HeaderId::MimeVersion:
      lazyLoaded_ &= ~kMimeVersion;
      mimeVersion_.reset();
      break;
    default:
      break;
  }
}

void MimeMessage::SetSubject(std::string_view value) { SetHeader("Subject", value); }

void MimeMessage::SetDate(const Platform::DateTimeOffset& value) {
  // The comparison uses UTC ticks, so the same instant with another offset counts as unchanged.
  // For example, 12:00+02:00 and 10:00Z are equal and the header is not rewritten.
  if ((lazyLoaded_ & kDate) != 0 && value.UtcTicks() == date_.UtcTicks()) return;
  SetHeader("Date", Utils::DateUtils::FormatDate(value));
  lazyLoaded_ |= kDate;
  date_ = value;
}

void MimeMessage::SetMessageId(std::string_view value) {
  if ((lazyLoaded_ & kMessageId) != 0 && messageId_ && *messageId_ == value) return;
  Platform::Bytes bytes(value.begin(), value.end());
  int32_t index = 0;
  std::string id;
  // The value is parsed before any state changes, so an invalid id throws and leaves the header
  // and the cache untouched. The cache holds the id without angle brackets, and the header is
  // written with them.
  if (!Utils::ParseUtils::TryParseMsgId(bytes, index, static_cast<int32_t>(bytes.size()), false, false, id)) {
    throw Platform::ArgumentException("Invalid Message-Id format.", "value");
  }
  lazyLoaded_ |= kMessageId;
  messageId_ = id;
  SetHeader("Message-Id", "<" + id + ">");
}

void MimeMessage::SetMimeVersion(Version value) {
  if (mimeVersion_ && *mimeVersion_ == value) return;
  // {1, 0} is written as "1.0".
  SetHeader("MIME-Version", std::to_string(value.first) + "." + std::to_string(value.second));
  lazyLoaded_ |= kMimeVersion;
  mimeVersion_ = value;
}

// Headers without a stream offset, that is, those not read by the parser, lead. Parsed headers of
// both lists are then merged in offset order, and whatever remains is appended. For example,
// message offsets 0 and 40 with body offset 20 give 0, 20, 40.
std::vector<std::shared_ptr<Header>> MimeMessage::MergeHeaders() const {
  std::vector<std::shared_ptr<Header>> merged;
  const HeaderList& m = *headers_;
  const HeaderList& e = body_->HeaderFields();
  int32_t i = 0;
  int32_t j = 0;
  while (i < m.Count() && !m[i]->StreamOffset()) merged.push_back(m[i++]);
  while (i < m.Count() && j < e.Count() && e[j]->StreamOffset()) {
    const auto& offset = m[i]->StreamOffset();
    if (offset && *offset < *e[j]->StreamOffset()) {
      merged.push_back(m[i++]);
    } else {
      merged.push_back(e[j++]);
    }
  }
  while (i < m.Count()) merged.push_back(m[i++]);
  while (j < e.Count()) merged.push_back(e[j++]);
  return merged;
}

void MimeMessage::WriteTo(const FormatOptions& options, Platform::Stream& stream, bool headersOnly,
                          const Platform::CancellationToken& token) {
  // In Rigorous mode, a body with headers gets MIME-Version 1.0 if the message has none.
  if (compliance_ == RfcComplianceMode::Rigorous && body_ && body_->HeaderFields().Count() > 0 &&
      !headers_->Contains(HeaderId::MimeVersion)) {
    SetMimeVersion({1, 0});
  }
  // Without a body, only the message headers are written.
  if (!body_) {
    headers_->WriteTo(options, stream, token);
    return;
  }
  {
    IO::FilteredStream filtered(stream);
    // The headers pass through the newline filter, so their line endings follow the options.
    filtered.Add(options.CreateNewLineFilter(false));
    for (const auto& header : MergeHeaders()) {
      if (options.SkippedHeaders().count(header->KnownId()) != 0) continue;
      filtered.Write(std::span<const uint8_t>(header->FieldBytes()), token);
      // A malformed header is written as its field bytes only, without a colon or a value.
      if (!header->Malformed()) {
        static constexpr uint8_t kColon[] = {':'};
        filtered.Write(std::span<const uint8_t>(kColon), token);
        auto raw = header->GetRawValue(options);
        filtered.Write(std::span<const uint8_t>(raw), token);
      }
    }
    filtered.Flush(token);
    // The filter is flushed and disposed before the blank line is written directly to the stream,
    // which keeps the bytes in order.
    filtered.Dispose();
  }
  CheckedWrite(stream, AsBytes(options.NewLine()), token);
  if (headersOnly) return;
  // The body's ForceFinalNewLine holds only for this write and is reset afterwards, also when the
  // write throws.
  body_->SetForceFinalNewLine(compliance_ == RfcComplianceMode::Rigorous || options.EnsureNewLine());
  try {
    // contentOnly is true because the body's headers were already written in the merged list.
    body_->WriteTo(options, stream, true, token);
  } catch (...) {
    body_->SetForceFinalNewLine(false);
    throw;
  }
  body_->SetForceFinalNewLine(false);
}

void MimeMessage::WriteTo(const FormatOptions& options, std::string_view fileName,
                          const Platform::CancellationToken& token) {
  Platform::AtomicFile::Write(std::string(fileName),
                              [&](Platform::Stream& file) { WriteTo(options, file, false, token); });
}

std::string MimeMessage::ToString() {
  Platform::MemoryStream memory;
  WriteTo(FormatOptions::Default(), memory, false);
  auto bytes = memory.ToArray();
  memory.Dispose();
  return Latin1BytesToText(bytes);
}

std::shared_ptr<MimeMessage> MimeMessage::Load(std::shared_ptr<ParserOptions> options, Platform::Stream& stream,
                                               bool persistent, const Platform::CancellationToken& token) {
  if (!options) throw Platform::ArgumentNullException("options");
  // OneEntity parses a single message, not an mbox.
  MimeParser parser(std::move(options), stream, MimeFormat::OneEntity, persistent);
  return parser.ParseMessage(token);
}

std::shared_ptr<MimeMessage> MimeMessage::Load(std::shared_ptr<ParserOptions> options,
                                               std::shared_ptr<Platform::Stream> stream, bool persistent,
                                               const Platform::CancellationToken& token) {
  if (!options) throw Platform::ArgumentNullException("options");
  MimeParser parser(std::move(options), std::move(stream), MimeFormat::OneEntity, persistent);
  return parser.ParseMessage(token);
}

// NestedRelease disposes the body tree without recursing once per nesting level.
void MimeMessage::Dispose() { NestedRelease::Dispose(body_); }

}  // namespace Missive
