/*
 * Reads and caches a leaf entity's transfer encoding and file name from its headers, and writes
 * the leaf as headers followed by content. The Content-Transfer-Encoding header is parsed on first
 * read and cached under a bit in lazyLoaded_; any change to that header clears the cache. When the
 * payload is already in the part's transfer encoding it is copied, and only its line endings are
 * converted. Otherwise it is decoded and re-encoded, with uuencode wrapped in begin and end lines.
 * TextPart stores encoded text as its payload, and MessagePart writes an embedded message after
 * its own headers.
 */
#include "mime/MimePart.h"

#include <array>

#include "mime/MimeMessage.h"
#include "mime/io/EncoderFilter.h"
#include "mime/io/FilteredStream.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/MimeUtils.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// Bit in lazyLoaded_ that is set while encoding_ matches the header.
constexpr uint16_t kTransferEncoding = 0x100;

// Indexed by the numeric value of ContentEncoding.
constexpr std::array<std::string_view, 7> kEncodingTokens = {"",       "7bit",             "8bit",      "binary",
                                                             "base64", "quoted-printable", "x-uuencode"};

// Cancellation is checked before each write, so a cancel can stop between the uuencode lines and
// the body.
void WriteChecked(Platform::Stream& stream, std::string_view text, const Platform::CancellationToken& token) {
  token.ThrowIfCancellationRequested();
  stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string_view MimePart::EncodingToken(ContentEncoding encoding) noexcept {
  auto index = static_cast<size_t>(encoding);
  // A value outside the table gives an empty token instead of throwing.
  return index < kEncodingTokens.size() ? kEncodingTokens[index] : std::string_view();
}

MimePart::MimePart(std::shared_ptr<Missive::ContentType> contentType) : MimeEntity(std::move(contentType)) {}

MimePart::MimePart(const MimeEntityConstructorArgs& args) : MimeEntity(args) {}

ContentEncoding MimePart::ContentTransferEncoding() {
  CheckDisposed("MimePart");
  // Parsed only when not cached; an absent or unparsable header leaves Default.
  if ((lazyLoaded_ & kTransferEncoding) == 0) {
    encoding_ = ContentEncoding::Default;
    if (auto value = HeaderFields()[HeaderId::ContentTransferEncoding]) {
      ContentEncoding parsed;
      if (Utils::MimeUtils::TryParse(*value, parsed)) encoding_ = parsed;
    }
    lazyLoaded_ |= kTransferEncoding;
  }
  return encoding_;
}

void MimePart::SetContentTransferEncoding(ContentEncoding value) {
  CheckDisposed("MimePart");
  // The early return only applies when the cache is valid; otherwise the header is always
  // rewritten.
  if ((lazyLoaded_ & kTransferEncoding) != 0 && value == encoding_) return;
  auto index = static_cast<int32_t>(value);
  // Values 1..6 all have non-empty tokens, so the header is never set to an empty value.
  if (index < 0 || index > 6) throw Platform::ArgumentOutOfRangeException("value");
  encoding_ = value;
  // Removing the header makes a later re-parse give Default as well.
  if (value == ContentEncoding::Default) {
    RemoveHeader("Content-Transfer-Encoding");
  } else {
    SetHeader("Content-Transfer-Encoding", EncodingToken(value));
  }
  // Marks encoding_ as current so the getter skips parsing.
  lazyLoaded_ |= kTransferEncoding;
}

std::optional<std::string> MimePart::FileName() {
  std::optional<std::string> name;
  // The disposition's filename wins over the content type's name parameter.
  if (auto disposition = ContentDisposition()) name = disposition->FileName();
  if (!name) name = ContentTypeValue()->Name();
  if (!name) return std::nullopt;
  // Trimmed, so a whitespace-only name yields an empty string rather than nullopt.
  return std::string(Platform::Trim(*name));
}

void MimePart::SetFileName(const std::optional<std::string>& value) {
  if (value) {
    // A disposition is created when none exists, so the name is set in both places.
    auto disposition = ContentDisposition();
    if (!disposition) {
      disposition = std::make_shared<Missive::ContentDisposition>();
      SetContentDisposition(disposition);
    }
    disposition->SetFileName(value);
  } else if (auto disposition = ContentDisposition()) {
    disposition->SetFileName(std::nullopt);
  }
  ContentTypeValue()->SetName(value);
}

void MimePart::WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
                       const Platform::CancellationToken& token) {
  MimeEntity::WriteTo(options, stream, contentOnly, token);
  // With no payload, only the headers are written.
  if (!payload_) return;
  ContentEncoding encoding = ContentTransferEncoding();
  // Content already in the target encoding is copied without decoding.
  if (payload_->Encoding() == encoding) {
    // Binary is copied byte for byte, with no line-ending conversion.
    if (encoding == ContentEncoding::Binary) {
      payload_->WriteTo(stream, token);
      return;
    }
    IO::FilteredStream filtered(stream);
    filtered.Add(options.CreateNewLineFilter(ForceFinalNewLine()));
    payload_->WriteTo(filtered, token);
    filtered.Flush(token);
    // Flush comes before Dispose so the filter's buffered tail reaches the stream.
    filtered.Dispose();
    return;
  }
  if (encoding == ContentEncoding::UUEncode) {
    // Example: with no file name, this gives "begin 0644 unknown".
    std::string begin = Platform::Format("begin 0644 {0}", FileName().value_or("unknown"));
    WriteChecked(stream, begin, token);
    WriteChecked(stream, options.NewLine(), token);
  }
  {
    IO::FilteredStream filtered(stream);
    filtered.Add(IO::Filters::EncoderFilter::Create(encoding, encoderLineLength_));
    // Binary output skips the new-line filter, so its bytes keep their line endings.
    if (encoding != ContentEncoding::Binary) filtered.Add(options.CreateNewLineFilter(ForceFinalNewLine()));
    // The payload is decoded from its own encoding so the encoder filter can re-encode it.
    payload_->DecodeTo(filtered, token);
    filtered.Flush(token);
    filtered.Dispose();
  }
  if (encoding == ContentEncoding::UUEncode) {
    WriteChecked(stream, "end", token);
    WriteChecked(stream, options.NewLine(), token);
  }
}

void MimePart::OnHeadersChanged(HeaderListChangedAction action, const std::shared_ptr<Header>& header) {
  MimeEntity::OnHeadersChanged(action, header);
  // Clearing the list, a null header or a change to Content-Transfer-Encoding drops the cache, and
  // the next getter re-parses.
  if (action == HeaderListChangedAction::Cleared || !header ||
      header->KnownId() == HeaderId::ContentTransferEncoding) {
    lazyLoaded_ &= static_cast<uint16_t>(~kTransferEncoding);
    encoding_ = ContentEncoding::Default;
  }
}

void MimePart::Dispose(bool disposing) {
  if (disposing && payload_) payload_->Dispose();
  MimeEntity::Dispose(disposing);
}

// ---- TextPart ----------------------------------------------------------------------------------

TextPart::TextPart(std::string_view subtype)
    : MimePart(std::make_shared<Missive::ContentType>("text", std::string(subtype))) {}

void TextPart::SetText(const std::shared_ptr<const Platform::Encoding>& encoding, std::string_view text) {
  // A null encoding throws before the disposed check.
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  CheckDisposed("TextPart");
  auto bytes = encoding->GetBytes(text);
  auto stream = std::make_shared<Platform::MemoryStream>();
  stream->Write(std::span<const uint8_t>(bytes));
  // Rewound so the content is read from its first byte.
  stream->SetPosition(0);
  ContentTypeValue()->SetCharset(Utils::CharsetUtils::GetMimeCharset(encoding));
  SetPayload(std::make_shared<MimeContent>(std::move(stream)));
}

// ---- MessagePart -------------------------------------------------------------------------------

MessagePart::MessagePart(std::string_view subtype)
    : MimeEntity(std::make_shared<Missive::ContentType>("message", std::string(subtype))) {}

MessagePart::~MessagePart() { NestedRelease::Release(std::move(message_)); }

void MessagePart::WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
                          const Platform::CancellationToken& token) {
  MimeEntity::WriteTo(options, stream, contentOnly, token);
  if (!message_) return;
  const auto& from = message_->MboxFromLine();
  // The mbox From line, when present, is written raw before the embedded message.
  if (!from.empty()) {
    token.ThrowIfCancellationRequested();
    stream.Write(std::span<const uint8_t>(from));
  }
  // The options are cloned only when EnsureNewLine is on, so the caller's options are never
  // changed.
  if (options.EnsureNewLine()) {
    FormatOptions clone = options.Clone();
    clone.SetEnsureNewLine(false);
    // contentOnly is false, so the embedded message's own headers are written too.
    message_->WriteTo(clone, stream, false, token);
  } else {
    message_->WriteTo(options, stream, false, token);
  }
}

void MessagePart::Dispose(bool disposing) {
  if (disposing && message_) message_->Dispose();
  MimeEntity::Dispose(disposing);
}

}  // namespace Missive
