// The small MIME reader's Message::Load on arbitrary bytes, with and without inline-image
// replacement and attachment bodies (the first byte's low bits): part tree, bodies, attachments
// (winmail.dat expansion) and S/MIME signed parts. Success and the failures the reader promises
// (argument, format and overflow errors of header values, code pages the platform cannot provide,
// signed content that holds no signer) are fine; anything else aborts, as do sanitizer reports and
// hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "msg_reader/mime/Message.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/X509Certificate.h"

namespace {

const bool kRegistered = [] {
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  return true;
}();

void Walk(const RivUroraz::Mime::MessagePart& part, int depth) {
  if (depth > RivUroraz::Mime::MessagePart::kMaxDepth + 1) std::abort();
  if (part.IsMultiPart() && part.Bytes()) std::abort();
  for (const auto& child : part.Children()) Walk(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kRegistered;
  using RivUroraz::Mime::Message;
  const std::span<const uint8_t> bytes(data, size);
  const bool replaceInline = size > 0 && (data[0] & 1) != 0;
  const bool loadBodies = size == 0 || (data[0] & 2) == 0;
  try {
    auto message = Message::Load(bytes, replaceInline, loadBodies);
    Walk(*message->RootPart(), 0);
    if (message->TextBodyPart()) message->TextBodyPart()->GetBodyAsText();
    if (message->HtmlBodyPart()) message->HtmlBodyPart()->GetBodyAsText();
    if (message->AttachmentParts()) {
      if (message->AttachmentParts()->empty()) std::abort();
      for (const auto& part : *message->AttachmentParts()) {
        if (!part->Bytes() || part->IsHtmlBody() || part->IsTextBody()) std::abort();
      }
    }
  } catch (const Platform::ArgumentException&) {
  } catch (const Platform::FormatException&) {
  } catch (const Platform::OverflowException&) {
  } catch (const Platform::NotSupportedException&) {
  } catch (const Platform::CryptographicException&) {
  }
  return 0;
}
