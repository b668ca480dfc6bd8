/*
 * Builds MIME bodies. AttachmentCollection holds non-null entities and can make one from a file
 * name and bytes: it takes the content type from the name, parses message/rfc822 data into an
 * embedded message, and picks a transfer encoding. BodyBuilder joins plain text, HTML, inline
 * resources and file attachments into one tree. Plain and HTML go under multipart/alternative,
 * HTML with resources under multipart/related, and attachments under multipart/mixed.
 * ChooseTextEncoding reads its stream to the end, so each caller rewinds the stream before the
 * content is used.
 */
#include "mime/BodyBuilder.h"

#include <array>

#include "mime/MimeMessage.h"
#include "mime/MimePart.h"
#include "mime/MimeTypes.h"
#include "mime/Multipart.h"
#include "mime/io/BestEncodingFilter.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace Missive {

// ---- AttachmentCollection -----------------------------------------------------------------------

const std::shared_ptr<MimeEntity>& AttachmentCollection::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  return items_[static_cast<size_t>(index)];
}

// Null is rejected here and in Add and Insert, so every stored entity is non-null.
void AttachmentCollection::Set(int32_t index, std::shared_ptr<MimeEntity> value) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!value) throw Platform::ArgumentNullException("value");
  items_[static_cast<size_t>(index)] = std::move(value);
}

void AttachmentCollection::Add(std::shared_ptr<MimeEntity> attachment) {
  if (!attachment) throw Platform::ArgumentNullException("attachment");
  items_.push_back(std::move(attachment));
}

// Compares pointers, not content, so an equal but separate entity is not found and gives -1.
int32_t AttachmentCollection::IndexOf(const std::shared_ptr<MimeEntity>& attachment) const {
  if (!attachment) throw Platform::ArgumentNullException("attachment");
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == attachment) return static_cast<int32_t>(i);
  }
  return -1;
}

// index must name an existing item, so an empty collection takes no Insert. Appending goes through
// Add.
void AttachmentCollection::Insert(int32_t index, std::shared_ptr<MimeEntity> attachment) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!attachment) throw Platform::ArgumentNullException("attachment");
  items_.insert(items_.begin() + index, std::move(attachment));
}

void AttachmentCollection::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  items_.erase(items_.begin() + index);
}

// Keeps the text after the last backslash only. "C:\dir\a.txt" gives "a.txt", while "\a.txt"
// (backslash at 0) and "dir/a.txt" stay as they are.
std::string AttachmentCollection::GetFileName(std::string_view fileName) {
  auto slash = fileName.rfind('\\');
  if (slash != std::string_view::npos && slash > 0) return std::string(fileName.substr(slash + 1));
  return std::string(fileName);
}

// Feeds the whole stream, in 4096-byte blocks, to a filter that proposes a seven-bit-text encoding
// for 78-column lines. It also tracks bare CRs, meaning a CR not followed by LF. The stream is
// left at its end.
ContentEncoding AttachmentCollection::ChooseTextEncoding(Platform::Stream& stream,
                                                         const Platform::CancellationToken& token) {
  IO::Filters::BestEncodingFilter filter;
  std::array<uint8_t, 4096> buffer;
  bool pendingCr = false;
  bool bareCr = false;
  while (true) {
    token.ThrowIfCancellationRequested();
    int32_t n = stream.Read(std::span<uint8_t>(buffer));
    if (n <= 0) break;
    auto block = std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n));
    for (uint8_t b : block) {
      // pendingCr carries across blocks, so a CR that ends one block and an LF that starts the
      // next still count as a CRLF pair.
      if (pendingCr && b != '\n') bareCr = true;
      pendingCr = b == '\r';
    }
    (void)filter.Filter(block);
  }
  // A CR as the last byte of the stream has no LF after it, so it counts as bare.
  if (pendingCr) bareCr = true;
  (void)filter.Flush(std::span<const uint8_t>());
  ContentEncoding encoding = filter.GetBestEncoding(IO::Filters::EncodingConstraint::SevenBitText, 78);
  // Seven-bit output would not keep a bare CR, so quoted-printable is used in that case.
  if (encoding == ContentEncoding::SevenBit && bareCr) encoding = ContentEncoding::QuotedPrintable;
  return encoding;
}

std::shared_ptr<MimeEntity> AttachmentCollection::Add(std::string_view fileName, Platform::SharedBytes data,
                                                      const Platform::CancellationToken& token) {
  if (fileName.data() == nullptr) throw Platform::ArgumentNullException("fileName");
  if (fileName.empty()) throw Platform::ArgumentException("The specified file path is empty.", "fileName");
  if (!data) throw Platform::ArgumentNullException("data");
  // The content type comes from the file name alone, not from the data, and the new entity is both
  // stored and returned.
  auto stream = std::make_shared<Platform::MemoryStream>(std::move(data));
  auto contentType = ContentType::Parse(*ParserOptions::Default(), MimeTypes::GetMimeType(fileName));
  auto entity = CreateAttachment(std::move(contentType), fileName, std::move(stream), token);
  items_.push_back(entity);
  return entity;
}

std::shared_ptr<MimeEntity> AttachmentCollection::CreateAttachment(std::shared_ptr<ContentType> contentType,
                                                                   std::string_view fileName,
                                                                   std::shared_ptr<Platform::Stream> stream,
                                                                   const Platform::CancellationToken& token) {
  std::string name = GetFileName(fileName);
  std::shared_ptr<MimeEntity> entity;
  if (contentType->IsMimeType("message", "rfc822")) {
    // The start position is recorded so a failed message parse can rewind and reuse the same bytes
    // as plain data.
    int64_t position = stream->CanSeek() ? stream->Position() : 0;
    try {
      auto message = MimeMessage::Load(ParserOptions::Default(), *stream, false, token);
      // Once the message has parsed, the part carries the message, so the stream is disposed.
      stream->Dispose();
      auto part = std::make_shared<MessagePart>(std::make_shared<ContentType>("message", "rfc822"));
      part->SetEmbeddedMessage(std::move(message));
      entity = std::move(part);
    } catch (const Platform::FormatException&) {
      // An unseekable stream cannot give back the bytes the parser consumed, so the error is
      // rethrown. A seekable one falls back to application/octet-stream.
      if (!stream->CanSeek()) throw;
      contentType = std::make_shared<ContentType>("application", "octet-stream");
      stream->SetPosition(position);
    }
  }
  if (!entity) {
    if (Platform::EqualsOrdinalIgnoreCase(contentType->TopType(), "text")) {
      entity = std::make_shared<TextPart>(contentType);
    } else {
      entity = std::make_shared<MimePart>(contentType);
    }
    LoadContent(*entity, std::move(stream), token);
  }
  // Linked collections make inline parts and others attachments. The bare file name goes into both
  // the disposition's filename and the content type's name.
  auto disposition = std::make_shared<ContentDisposition>(isLinked_ ? "inline" : "attachment");
  disposition->SetFileName(name);
  entity->SetContentDisposition(disposition);
  entity->ContentTypeValue()->SetName(name);
  if (isLinked_) {
    // A name the URI parser refuses leaves the part without a location rather than losing it.
    if (auto location = Platform::Uri::TryCreate(name, Platform::UriKind::Relative)) entity->SetContentLocation(location);
  }
  return entity;
}

void AttachmentCollection::LoadContent(MimeEntity& entity, std::shared_ptr<Platform::Stream> stream,
                                       const Platform::CancellationToken& token) {
  // On any failure in the try block, cancellation included, the entity is disposed before the
  // exception propagates.
  auto& part = dynamic_cast<MimePart&>(entity);
  try {
    token.ThrowIfCancellationRequested();
    if (Platform::EqualsOrdinalIgnoreCase(entity.ContentTypeValue()->TopType(), "text")) {
      // Text gets the encoding that ChooseTextEncoding picks from the data, and everything else
      // gets base64.
      part.SetContentTransferEncoding(ChooseTextEncoding(*stream, token));
    } else {
      part.SetContentTransferEncoding(ContentEncoding::Base64);
    }
    // Rewinds because ChooseTextEncoding read to the end, and the payload must start at the first
    // byte.
    stream->SetPosition(0);
    part.SetPayload(std::make_shared<MimeContent>(std::move(stream)));
  } catch (...) {
    entity.Dispose();
    throw;
  }
}

// ---- BodyBuilder --------------------------------------------------------------------------------

BodyBuilder::BodyBuilder() : textEncoding_(Platform::Encoding::UTF8()) {}

// Encodes the text with textEncoding_, UTF-8 from the constructor, and scans it for an encoding.
// Only a non-seven-bit result is set on the part.
std::shared_ptr<MimeEntity> BodyBuilder::MakeTextPart(std::string_view subtype, std::string_view text) const {
  auto part = std::make_shared<TextPart>(subtype);
  part->SetText(textEncoding_, text);
  auto& stream = *part->Payload()->Stream();
  ContentEncoding encoding = AttachmentCollection::ChooseTextEncoding(stream);
  stream.SetPosition(0);
  if (encoding != ContentEncoding::SevenBit) part->SetContentTransferEncoding(encoding);
  return part;
}

// With plain text, HTML, one inline resource and one attachment the result is
// mixed[alternative[plain, related[html, resource]], attachment]. Inline resources are used only
// when there is HTML.
std::shared_ptr<MimeEntity> BodyBuilder::ToMessageBody() {
  std::shared_ptr<MimeEntity> body;
  std::shared_ptr<MultipartAlternative> alternative;
  if (plainText_) {
    body = MakeTextPart("plain", *plainText_);
    if (htmlText_) {
      alternative = std::make_shared<MultipartAlternative>();
      alternative->Add(body);
      body = alternative;
    }
  }
  if (htmlText_) {
    std::shared_ptr<MimeEntity> html = MakeTextPart("html", *htmlText_);
    if (inlineResources_.Count() > 0) {
      auto related = std::make_shared<MultipartRelated>();
      related->SetRoot(html);
      for (const auto& resource : inlineResources_) related->Add(resource);
      html = related;
    }
    if (alternative) {
      alternative->Add(html);
    } else {
      body = html;
    }
  }
  if (fileAttachments_.Count() > 0) {
    // A single attachment with no text is returned as the body itself, with no multipart around
    // it.
    if (!body && fileAttachments_.Count() == 1) return fileAttachments_[0];
    auto mixed = std::make_shared<Multipart>("mixed");
    if (body) mixed->Add(body);
    for (const auto& attachment : fileAttachments_) mixed->Add(attachment);
    body = mixed;
  }
  // With no text and no attachments, the body is an empty plain-text part rather than null.
  if (!body) body = MakeTextPart("plain", "");
  return body;
}

}  // namespace Missive
