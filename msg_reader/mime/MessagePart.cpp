/*
 * Turns one MIME entity, or one TNEF attachment, into a part. The header-based constructor copies
 * the type, description, encoding, content id and disposition, finds a file name and picks the
 * text encoding from the charset. It then decodes a leaf body by its transfer encoding, or splits
 * a multipart at its boundary and builds children recursively at depth + 1. At kMaxDepth a
 * multipart is kept whole, and for multipart/signed the raw first piece is saved as the signed
 * content. isChanged_ rises from any child or header extraction that reports a change; other
 * members answer questions about the part, swap inline images for data URIs and split multipart
 * bodies.
 */
#include "msg_reader/mime/MessagePart.h"

#include <algorithm>

#include "msg_reader/mime/Base64.h"
#include "msg_reader/mime/EncodingFinder.h"
#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/QuotedPrintable.h"
#include "msg_reader/mime/UUEncode.h"
#include "msg_reader/support/FileManager.h"
#include "msg_reader/support/LanguageConsts.h"
#include "msg_reader/support/Logger.h"
#include "msg_reader/support/MimeTypes.h"
#include "msg_reader/tnef/Attachment.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace RivUroraz::Mime {

namespace {

// A missing text and a text of only whitespace both count as blank.
bool IsBlank(const std::optional<std::string>& text) {
  if (!text) return true;
  return Platform::Trim(*text).empty();
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // With an empty `from`, find would match at the same position forever, so the text is returned
  // as it is.
  if (from.empty()) return text;
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Skipping past the inserted text keeps `to` from being matched again: replacing "a" with "aa"
    // in "a" gives "aa", not an endless loop.
    position += to.size();
  }
  return text;
}

}  // namespace

MessagePart::MessagePart(bool loadAttachmentBodies, Platform::ByteSpan rawBody,
                         std::shared_ptr<const Header::MessageHeader> headers, int depth) {
  // The check comes before any use of the headers.
  if (!headers) throw Platform::ArgumentNullException("headers");
  mediaType_ = headers->MediaType();
  description_ = headers->DescriptionText();
  transferEncoding_ = headers->TransferEncoding();
  cid_ = headers->ContentIdText();
  disposition_ = headers->Disposition();
  name_ = FindFileName(rawBody, *headers, Localization::LanguageConsts::NameLessFileName(), depth);
  const std::optional<std::string> charset = mediaType_.CharSet();
  // Without a charset parameter the body is read as ASCII.
  textEncoding_ = charset ? Decode::EncodingFinder::FindEncoding(*charset) : Platform::Encoding::ASCII();

  if (!IsMultiPart()) {
    // A leaf part is decoded at once; bytes_ then holds the decoded body.
    DecodeBody(rawBody);
    return;
  }
  if (depth >= kMaxDepth) {
    // Too deep to split: kept whole, so that it is still collected as a file.
    mediaType_ = ContentType();
    // The media type is replaced by a default ContentType and the raw multipart text is kept
    // undecoded as the part's bytes.
    bytes_ = std::make_shared<const Platform::Bytes>(rawBody.begin(), rawBody.end());
    return;
  }
  const bool isSigned = Platform::EqualsOrdinalIgnoreCase(mediaType_.MediaType(), "multipart/signed");
  // A missing boundary becomes an empty string, so only lines starting with "--" act as
  // delimiters.
  const std::vector<Platform::ByteSpan> pieces = SplitMultiPart(rawBody, mediaType_.Boundary().value_or(""));
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::shared_ptr<Header::MessageHeader> childHeaders;
    Platform::ByteSpan childBody;  // a view into rawBody
    // Each piece carries its own headers; childBody is a view into that piece, so it stays in the
    // caller's bytes.
    if (Header::HeaderExtractor::ExtractHeadersAndBody(pieces[i], loadAttachmentBodies, childHeaders, childBody)) {
      isChanged_ = true;
    }
    auto child = std::make_shared<MessagePart>(loadAttachmentBodies, childBody, childHeaders, depth + 1);
    if (child->IsChanged()) isChanged_ = true;
    children_.push_back(std::move(child));
    // Only the first piece of multipart/signed is kept, whole and with its headers, because that
    // entity is what the signature covers.
    if (isSigned && i == 0) signedContentBytes_ = std::make_shared<const Platform::Bytes>(pieces[i].begin(), pieces[i].end());
  }
}

MessagePart::MessagePart(const Tnef::Attachment& attachment) {
  mediaType_ = attachment.MediaType().value_or(ContentType());
  // Out-of-range codes are clamped to the nearest enum value: 9 gives UUEncode (5) and -1 gives
  // SevenBit (0).
  transferEncoding_ = static_cast<ContentTransferEncoding>(std::clamp(attachment.TransferEncoding(), 0, 5));
  cid_ = attachment.Cid();
  // A TNEF attachment counts as inline exactly when it has a content id.
  isInline_ = cid_.has_value();
  // A name made only of characters that file names refuse ("|||") is as good as none.
  std::string name = attachment.Name() ? Helpers::FileManager::RemoveInvalidFileNameChars(*attachment.Name()) : std::string();
  // A name that is empty after cleaning, or missing, gets the localized default name.
  if (name.empty()) name = Localization::LanguageConsts::NameLessFileName();
  name_ = std::move(name);
  if (attachment.Disposition()) {
    disposition_ = attachment.Disposition();
  } else {
    // Without a stored disposition, one is built from the cleaned name, the dates converted to
    // local time and the byte count (0 when there are no bytes).
    ContentDisposition disposition;
    disposition.SetFileName(name_);
    if (attachment.Created()) disposition.SetCreationDate(attachment.Created()->LocalDateTime());
    if (attachment.Modified()) disposition.SetModificationDate(attachment.Modified()->LocalDateTime());
    disposition.SetSize(attachment.Bytes() ? static_cast<int64_t>(attachment.Bytes()->size()) : 0);
    disposition_ = std::move(disposition);
  }
  // Missing bytes become an empty vector, so bytes_ is never null for TNEF parts.
  bytes_ = attachment.Bytes() ? attachment.Bytes() : std::make_shared<const Platform::Bytes>();
  textEncoding_ = Platform::Encoding::ASCII();
  // Any nonzero IsTextBody flags the part as the HTML body; the attachment's own encoding replaces
  // ASCII only when it has one.
  if (attachment.IsTextBody() != 0) {
    if (attachment.TextEncoding()) textEncoding_ = attachment.TextEncoding();
    isHtmlBody_ = true;
  }
}

void MessagePart::DecodeBody(Platform::ByteSpan body) {
  switch (transferEncoding_) {
    case ContentTransferEncoding::QuotedPrintable:
      // Quoted-printable and Base64 bodies are read as ASCII text before decoding; UUEncode works
      // on the raw bytes.
      bytes_ = std::make_shared<const Platform::Bytes>(
          Decode::QuotedPrintable::DecodeContentTransferEncoding(Platform::Encoding::ASCII()->GetString(body)));
      break;
    case ContentTransferEncoding::Base64:
      bytes_ = std::make_shared<const Platform::Bytes>(Decode::Base64::Decode(Platform::Encoding::ASCII()->GetString(body)));
      break;
    case ContentTransferEncoding::UUEncode:
      bytes_ = std::make_shared<const Platform::Bytes>(Decode::UUEncode::Decode(body));
      break;
    case ContentTransferEncoding::SevenBit:
    case ContentTransferEncoding::EightBit:
    case ContentTransferEncoding::Binary:
      bytes_ = std::make_shared<const Platform::Bytes>(body.begin(), body.end());
      break;
    default:
      // Only reached for a value outside the six named encodings.
      throw Platform::ArgumentOutOfRangeException("contentTransferEncoding");
  }
}

bool MessagePart::IsMultiPart() const noexcept { return Platform::StartsWithIgnoreCase(mediaType_.MediaType(), "multipart/"); }

bool MessagePart::IsInline() const {
  // The result is cached: once computed here, or set through SetIsInline, it is not recomputed.
  // The compare with "inline" is exact, not case-insensitive.
  if (!isInline_) isInline_ = disposition_ && disposition_->DispositionType() == "inline";
  return *isInline_;
}

bool MessagePart::IsAttachment() const {
  // A body is never an attachment. A disposition of "attachment" (any case) counts even for a
  // multipart; otherwise every non-multipart part counts.
  if (isTextBody_ || isHtmlBody_) return false;
  if (disposition_ && Platform::EqualsOrdinalIgnoreCase(disposition_->DispositionType(), "attachment")) return true;
  return !IsMultiPart();
}

std::string MessagePart::GetBodyAsText() const {
  // A null or empty body gives an empty string without touching the encoding.
  if (!bytes_ || bytes_->empty()) return {};
  return (textEncoding_ ? textEncoding_ : Platform::Encoding::ASCII())->GetString(*bytes_);
}

Platform::SharedBytes MessagePart::ReplaceInlineImageAttachments(PartList& attachments) {
  std::string body = GetBodyAsText();
  // The loop walks a copy because matching entries are erased from `attachments` as it goes.
  const PartList copy = attachments;
  for (const std::shared_ptr<MessagePart>& attachment : copy) {
    // Only inline image parts with a content id are replaced. An image/png with Cid "logo" turns
    // "cid:logo" into "data:image/png;base64,…".
    if (!attachment->IsInline() || !attachment->Cid() ||
        !Platform::StartsWithIgnoreCase(attachment->MediaType().MediaType(), "image")) {
      continue;
    }
    const std::string encoded = Decode::Base64::Encode(attachment->Bytes() ? Platform::ByteSpan(*attachment->Bytes()) : Platform::ByteSpan());
    body = ReplaceAll(std::move(body), "cid:" + *attachment->Cid(),
                      Platform::Format(Platform::CultureInfo::InvariantCulture(), "data:{0};base64,{1}",
                                       attachment->MediaType().MediaType(), encoded));
    // The replaced image leaves the caller's list, so it is no longer kept as an attachment.
    attachments.erase(std::find(attachments.begin(), attachments.end(), attachment));
  }
  // The edited HTML is encoded back with the part's encoding and replaces the decoded bytes; the
  // returned pointer is the new bytes_.
  bytes_ = std::make_shared<const Platform::Bytes>((textEncoding_ ? textEncoding_ : Platform::Encoding::ASCII())->GetBytes(body));
  return bytes_;
}

std::string MessagePart::FindFileName(Platform::ByteSpan rawBody, const Header::MessageHeader& headers,
                                      const std::string& defaultName, int depth) {
  const ContentType& mediaType = headers.MediaType();
  const std::string extension = Helpers::MimeTypes::GetExtensionFromMimeType(std::string_view(mediaType.MediaType()));
  std::string name;
  // The name comes first from the Content-Type name, then from the disposition's filename; only
  // the fallbacks below get the extension.
  if (const std::optional<std::string> typeName = mediaType.Name(); !IsBlank(typeName)) {
    name = *typeName;
  } else if (headers.Disposition() && !IsBlank(headers.Disposition()->FileName())) {
    name = *headers.Disposition()->FileName();
  } else {
    if (!IsBlank(headers.DescriptionText())) {
      name = *headers.DescriptionText();
    } else if (Platform::EqualsOrdinalIgnoreCase(extension, ".eml") && !IsBlank(headers.SubjectText())) {
      name = *headers.SubjectText();
    } else if (Platform::EqualsOrdinalIgnoreCase(extension, ".eml") && depth + 1 < kMaxDepth) {
      std::shared_ptr<Header::MessageHeader> inner;
      Platform::ByteSpan ignored;
      // Only the inner headers are needed; the body view is discarded and attachment bodies are
      // not loaded.
      Header::HeaderExtractor::ExtractHeadersAndBody(rawBody, false, inner, ignored);
      name = !IsBlank(inner->SubjectText()) ? *inner->SubjectText() : defaultName;
    } else {
      name = defaultName;
    }
    // The fallback names get the type's extension: a description "Report" on application/pdf
    // becomes "Report" plus the extension MimeTypes maps to it.
    name += extension;
  }
  // Characters that file names refuse are removed from every name, whichever source it came from.
  return Helpers::FileManager::RemoveInvalidFileNameChars(name);
}

std::vector<Platform::Bytes> MessagePart::GetMultiPartParts(Platform::ByteSpan body, std::string_view boundary) {
  std::vector<Platform::Bytes> pieces;
  // Unlike SplitMultiPart, these pieces are copies that do not depend on `body` living on.
  for (const Platform::ByteSpan piece : SplitMultiPart(body, boundary)) pieces.emplace_back(piece.begin(), piece.end());
  return pieces;
}

std::vector<Platform::ByteSpan> MessagePart::SplitMultiPart(Platform::ByteSpan body, std::string_view boundary) {
  struct Line {
    size_t start;
    size_t next;  // after its LF (or the end)
  };
  // For boundary "b", the delimiter is "--b" and the closing delimiter is "--b--".
  const std::string open = "--" + std::string(boundary);
  const std::string close = open + "--";
  // Lines as the reader's line reader gives them: split at LF, every CR dropped. The line is matched
  // in place against `close`, whose prefix is `open`: a line that begins with `open` exactly is a
  // boundary, and the closing one when "--" follows (no case to ignore in the dashes).
  auto boundaryLine = [&](const Line& line, bool& closing) {
    size_t matched = 0;
    for (size_t i = line.start; i < line.next && matched < close.size(); ++i) {
      // CR and LF are skipped anywhere in the line, so "--b\r\n" matches the same as "--b".
      if (body[i] == '\r' || body[i] == '\n') continue;
      // Matching stops at the first differing byte; `matched` counts how much of `close` the line
      // spelled out.
      if (body[i] != static_cast<uint8_t>(close[matched])) break;
      ++matched;
    }
    // For boundary "b": "--b--" matches all 5 bytes and closes, "--bx" matches 3 and is an
    // ordinary delimiter, and "-b" matches 1 and is no boundary.
    if (matched < open.size()) return false;
    closing = matched == close.size();
    return true;
  };
  auto nextBoundary = [&](size_t from, Line& found, bool& closing) {
    for (size_t start = from; start < body.size();) {
      const auto lf = std::find(body.begin() + static_cast<std::ptrdiff_t>(start), body.end(), '\n');
      // A last line without LF ends at the end of the body.
      const Line line{start, lf == body.end() ? body.size() : static_cast<size_t>(lf - body.begin()) + 1};
      if (boundaryLine(line, closing)) {
        found = line;
        return true;
      }
      start = line.next;
    }
    return false;
  };
  auto trimLineBreak = [&](size_t start, size_t end) {
    // The one line break just before a delimiter belongs to it and is removed, whether it is CRLF
    // or a bare LF.
    if (end > start && body[end - 1] == '\n') --end;
    if (end > start && body[end - 1] == '\r') --end;
    return end;
  };

  std::vector<Platform::ByteSpan> pieces;
  Line line{};
  bool closing = false;
  // Text before the first delimiter is dropped; no delimiter, or a closing one first, gives no
  // pieces.
  if (!nextBoundary(0, line, closing) || closing) return pieces;
  size_t start = line.next;
  for (;;) {
    const bool more = nextBoundary(start, line, closing);
    // Without a further delimiter the last piece runs to the end of the body.
    const size_t end = trimLineBreak(start, more ? line.start : body.size());
    // Empty pieces are skipped, so two delimiters in a row give nothing.
    if (end > start) pieces.push_back(body.subspan(start, end - start));
    // The closing delimiter ends the split; any text after it is ignored.
    if (!more || closing) break;
    start = line.next;
  }
  return pieces;
}

}  // namespace RivUroraz::Mime
