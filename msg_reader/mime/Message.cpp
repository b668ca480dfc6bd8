/*
 * Parses a whole MIME message held as shared bytes, whether it arrives as a stream, a span or
 * shared bytes. ParseContent splits the headers from the body, builds the part tree under
 * rootPart_ and collects the attachment parts through AttachmentFinder. It then picks the HTML and
 * text bodies, first from the part tree and then, as a fallback, from the collected attachments.
 * For a multipart/signed root, TakeSignedBodies verifies each "smime.p7s" part, loads the content
 * it carries as a nested Message one level deeper and takes that message's bodies. Whatever is
 * left that is neither a signature nor a body goes into an observable list whose changes set
 * isAltered_.
 */
#include "msg_reader/mime/Message.h"

#include <algorithm>

#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/SignedContent.h"
#include "msg_reader/mime/traverse/AttachmentFinder.h"
#include "msg_reader/mime/traverse/FindBodyMessagePartWithMediaType.h"
#include "msg_reader/support/Logger.h"
#include "msg_reader/support/StreamHelpers.h"
#include "platform/Exception.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "pooled_streams/PooledMemoryStreamManager.h"

namespace RivUroraz::Mime {

namespace {

using PartList = MessagePart::PartList;

// Upper-casing before the compare makes "smime.p7s" match in any letter case; a part without a
// name never counts as a signature.
bool IsSignaturePart(const MessagePart& part) {
  return part.Name() && Platform::ToUpperInvariant(*part.Name()) == "SMIME.P7S";
}

// The disposition type is compared ignoring case; a part with no Content-Disposition at all is not
// treated as an attachment here.
bool IsAttachmentDisposition(const MessagePart& part) {
  return part.Disposition() && Platform::EqualsOrdinalIgnoreCase(part.Disposition()->DispositionType(), "attachment");
}

// The stream's bytes from its position on, through a pooled stream of the reader's manager.
Platform::SharedBytes CopyStream(Platform::Stream& stream) {
  // The copy runs through a pooled stream of the shared manager, and ToArray then gives a separate
  // vector, so the pooled stream can be disposed before the bytes are returned.
  auto pooled = std::make_unique<PooledStreams::PooledMemoryStream>(
      Helpers::StreamHelpers::Manager(), Platform::Guid::NewGuid(), std::string(Helpers::StreamHelpers::StreamTag));
  stream.CopyTo(*pooled);
  auto bytes = std::make_shared<const Platform::Bytes>(pooled->ToArray());
  pooled->Dispose();
  return bytes;
}

// The first collected attachment flagged by `flagged`, else the first of the media type that is not
// disposed as an attachment; removed from the list.
MessagePart::PartList::value_type TakeBodyAttachment(PartList& attachments, bool (MessagePart::*flagged)() const,
                                                     std::string_view mediaType) {
  // `flagged` is a member-function pointer, such as &MessagePart::IsHtmlBody, that is called on
  // each part; a part already marked as a body wins over any media-type match.
  auto found = std::find_if(attachments.begin(), attachments.end(), [&](const auto& part) { return ((*part).*flagged)(); });
  if (found == attachments.end()) {
    found = std::find_if(attachments.begin(), attachments.end(), [&](const auto& part) {
      // In the fallback, a part explicitly disposed "attachment" is never taken. With [image/png,
      // text/html inline], the text/html part is the one found.
      return part->MediaType().MediaType() == mediaType && !IsAttachmentDisposition(*part);
    });
  }
  // When neither pass matches, the list stays unchanged.
  if (found == attachments.end()) return nullptr;
  auto part = *found;
  // Erasing the part keeps the chosen body out of the attachments that ParseContent keeps later.
  attachments.erase(found);
  return part;
}

}  // namespace

// The Private tag can only be built inside the class, so this constructor is public only so that
// std::make_unique in LoadAt can reach it.
Message::Message(Private, int depth, TrustStorePtr trustStore) : depth_(depth), trustStore_(std::move(trustStore)) {}

Message::Message(Platform::Stream& messageStream, bool parseBody) {
  // Goes through ParseContent directly with depth 0 and no trust store; replaceInlineImages is
  // false and attachment bodies are loaded.
  ParseContent(CopyStream(messageStream), parseBody, false, true);
}

std::unique_ptr<Message> Message::Load(Platform::Stream* messageStream, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore) {
  if (!messageStream) throw Platform::ArgumentNullException("messageStream");
  Platform::SharedBytes bytes = CopyStream(*messageStream);
  Helpers::Logger::WriteToLog("Loading EML file from stream");
  return LoadAt(std::move(bytes), replaceInlineImages, loadAttachmentBodies, 0, std::move(trustStore));
}

std::unique_ptr<Message> Message::Load(Platform::ByteSpan messageBytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore) {
  Helpers::Logger::WriteToLog("Loading EML file from stream");
  // The span is copied into shared bytes because the parts keep views into the message's own
  // rawBytes_.
  return LoadAt(std::make_shared<const Platform::Bytes>(messageBytes.begin(), messageBytes.end()), replaceInlineImages,
                loadAttachmentBodies, 0, std::move(trustStore));
}

std::unique_ptr<Message> Message::Load(Platform::SharedBytes messageBytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                       TrustStorePtr trustStore) {
  // The shared bytes are adopted as they are, with no copy.
  if (!messageBytes) throw Platform::ArgumentNullException("messageBytes");
  Helpers::Logger::WriteToLog("Loading EML file from stream");
  return LoadAt(std::move(messageBytes), replaceInlineImages, loadAttachmentBodies, 0, std::move(trustStore));
}

std::unique_ptr<Message> Message::LoadAt(Platform::SharedBytes bytes, bool replaceInlineImages, bool loadAttachmentBodies,
                                         int depth, TrustStorePtr trustStore) {
  auto message = std::make_unique<Message>(Private{}, depth, std::move(trustStore));
  message->ParseContent(std::move(bytes), true, replaceInlineImages, loadAttachmentBodies);
  return message;
}

Platform::Bytes Message::ProcessSignedContent(Platform::ByteSpan signedBytes, Platform::ByteSpan detachedContent) {
  // SigningTime is overwritten only when the new result has one, so an earlier time survives a
  // later signature without one. Validity, certificate and name are always overwritten.
  SignedContent signedContent = SignedContent::Process(signedBytes, detachedContent, trustStore_);
  signatureIsValid_ = signedContent.SignatureIsValid;
  if (signedContent.SigningTime) signingTime_ = signedContent.SigningTime;
  signerCertificate_ = std::move(signedContent.SignerCertificate);
  signerName_ = std::move(signedContent.SignerName);
  return std::move(signedContent.Content);
}

void Message::ParseContent(Platform::SharedBytes bytes, bool parseBody, bool replaceInlineImages, bool loadAttachmentBodies) {
  Helpers::Logger::WriteToLog("Processing raw EML message content");
  // rawBytes_ must be stored before extraction: `body` and every part below it are views into
  // these bytes, which live as long as the message.
  rawBytes_ = std::move(bytes);
  Platform::ByteSpan body;  // a view into rawBytes_, which the message keeps
  // A true result from the extractor marks the whole message as altered.
  if (Header::HeaderExtractor::ExtractHeadersAndBody(*rawBytes_, loadAttachmentBodies, headers_, body)) isAltered_ = true;
  // A header-only parse leaves rootPart_, both bodies and the attachment list empty.
  if (!parseBody) {
    Helpers::Logger::WriteToLog("Raw EML message content processed");
    return;
  }

  rootPart_ = std::make_shared<MessagePart>(loadAttachmentBodies, body, headers_, depth_);
  if (rootPart_->IsChanged()) isAltered_ = true;
  // These are the parts the finder collects; the remaining steps take bodies and signatures out of
  // this list.
  PartList attachments = Traverse::AttachmentFinder().VisitMessage(this);

  // For signed messages this may already set both bodies from the signed content, before the
  // searches below.
  if (Platform::EqualsOrdinalIgnoreCase(rootPart_->MediaType().MediaType(), "multipart/signed")) TakeSignedBodies(attachments);

  Traverse::FindBodyMessagePartWithMediaType finder;
  // At this point htmlBodyPart_ can only be set by TakeSignedBodies.
  if (!htmlBodyPart_) {
    Helpers::Logger::WriteToLog("There was not HTML body found, trying to find one");
    if (PartPtr found = finder.VisitMessage(this, "text/html")) {
      Helpers::Logger::WriteToLog("Found HTML message part setting it as the HTML body");
      found->SetIsHtmlBody(true);
      htmlBodyPart_ = std::move(found);
    } else {
      Helpers::Logger::WriteToLog("Found no HTML attachment searching it inside the signed message");
      // This is the fallback when the part tree has no HTML body: the part is taken out of the
      // collected attachments.
      if (PartPtr taken = TakeBodyAttachment(attachments, &MessagePart::IsHtmlBody, "text/html")) {
        Helpers::Logger::WriteToLog("Found HTML attachment setting it as the HTML body");
        htmlBodyPart_ = std::move(taken);
      }
    }
  }
  // The text search is repeated when the signed content gave a text part with no bytes or with an
  // empty body, so the outer message can supply one.
  if (!textBodyPart_ || !textBodyPart_->Bytes() || textBodyPart_->Bytes()->empty()) {
    Helpers::Logger::WriteToLog("There was not TEXT body found, trying to find one");
    if (PartPtr found = finder.VisitMessage(this, "text/plain")) {
      Helpers::Logger::WriteToLog("Found TEXT message part setting it as the TEXT body");
      found->SetIsTextBody(true);
      textBodyPart_ = std::move(found);
    } else {
      Helpers::Logger::WriteToLog("Found no TEXT attachment searching it inside the signed message");
      if (PartPtr taken = TakeBodyAttachment(attachments, &MessagePart::IsTextBody, "text/plain")) {
        Helpers::Logger::WriteToLog("Found TEXT attachment setting it as the TEXT body");
        taken->SetIsTextBody(true);
        textBodyPart_ = std::move(taken);
      }
    }
  }

  if (htmlBodyPart_) {
    const std::string html = htmlBodyPart_->GetBodyAsText();
    for (const PartPtr& attachment : attachments) {
      // A part that is not yet inline but has a content id becomes inline exactly when the HTML
      // mentions it. For example, Cid "logo" and src="cid:logo" give inline true.
      if (!attachment->IsInline() && attachment->Cid() && !IsSignaturePart(*attachment)) {
        attachment->SetIsInline(html.find("cid:" + *attachment->Cid()) != std::string::npos);
      }
    }
    // This runs before the leftovers are gathered, so the images it inlines are already erased
    // from `attachments`.
    if (replaceInlineImages) htmlBodyPart_->ReplaceInlineImageAttachments(attachments);
  }

  PartList left;
  for (const PartPtr& attachment : attachments) {
    // Parts marked as bodies are dropped here even if they are still in the list, for example one
    // that was flagged before.
    if (!IsSignaturePart(*attachment) && !attachment->IsHtmlBody() && !attachment->IsTextBody()) left.push_back(attachment);
  }
  // The list exists only when something is left. Its callback sets isAltered_ on any change.
  if (!left.empty()) attachmentParts_.emplace(std::move(left), [this] { isAltered_ = true; });
  Helpers::Logger::WriteToLog("Raw EML message content processed");
}

// A multipart/signed message: the "smime.p7s" signature covers the first part; the bodies come from
// the content the signature carries (none for a detached signature, whose empty message leaves the
// search to the outer parts).
void Message::TakeSignedBodies(PartList& attachments) {
  // The signatures are gathered first; each one is then handled on its own, in list order.
  const PartList signatures = [&] {
    PartList found;
    for (const PartPtr& part : attachments) {
      if (IsSignaturePart(*part)) found.push_back(part);
    }
    return found;
  }();
  for (const PartPtr& signature : signatures) {
    Platform::Bytes detached;
    // The detached content is the first part of the signed multipart, with line ends made
    // canonical. It stays empty when the root kept no signed bytes.
    if (rootPart_->SignedContentBytes()) detached = SignedContent::ToCanonicalLineEnds(*rootPart_->SignedContentBytes());
    const Platform::SharedBytes& signatureBytes = signature->Bytes();
    // A signature part without bytes is passed as an empty span.
    Platform::Bytes content = ProcessSignedContent(signatureBytes ? Platform::ByteSpan(*signatureBytes) : Platform::ByteSpan(), detached);
    // At the depth limit the signature is still verified and its results recorded, but the content
    // it carries is not parsed.
    if (depth_ + 1 >= MessagePart::kMaxDepth) continue;
    std::unique_ptr<Message> inner =
        LoadAt(std::make_shared<const Platform::Bytes>(std::move(content)), false, true, depth_ + 1, trustStore_);
    Traverse::FindBodyMessagePartWithMediaType finder;
    // Each signature overwrites both bodies, so the last one wins. A null result leaves the search
    // to ParseContent.
    htmlBodyPart_ = finder.VisitMessage(inner.get(), "text/html");
    textBodyPart_ = finder.VisitMessage(inner.get(), "text/plain");
  }
}

}  // namespace RivUroraz::Mime
