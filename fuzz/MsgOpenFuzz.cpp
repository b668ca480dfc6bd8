// Whole Outlook messages on arbitrary bytes: the input is opened as a .msg from a read-only
// MemoryStream and read as the conversion reads it (both bodies, subject, sent time, sender,
// recipients, every attachment's fields and data, embedded messages recursively), then disposed.
// Success and any exception of the project's hierarchy are fine: the reader raises several kinds
// for damaged input. Anything else aborts, as do sanitizer reports, hangs and std::bad_alloc (never
// caught here). Run with -rss_limit_mb=2048 -malloc_limit_mb=512.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "msg_reader/outlook/Message.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace {

using RivUroraz::Outlook::Storage;

template <typename Read>
void Guarded(Read read) {
  try {
    read();
  } catch (const Platform::Exception&) {
    // A damaged body or attachment: that read fails, the others go on.
  }
}

void Walk(const Storage::Message& message) {
  Guarded([&] { (void)message.BodyHtml(); });
  Guarded([&] { (void)message.BodyText(); });
  Guarded([&] { (void)message.Subject(); });
  Guarded([&] { (void)message.SentOn(); });
  (void)message.Sender();
  for (const auto& recipient : message.Recipients()) (void)recipient->Email();
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Storage::Attachment>>(&entry)) {
      (void)(*attachment)->FileName();
      (void)(*attachment)->ContentId();
      (void)(*attachment)->MimeType();
      Guarded([&] { (void)(*attachment)->Data(); });
    } else {
      Walk(*std::get<std::unique_ptr<Storage::Message>>(entry));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const Platform::Bytes>(data, data + size);
  try {
    auto message = Storage::Message::Open(std::make_shared<Platform::MemoryStream>(bytes), false);
    Walk(*message);
    message->Dispose();
  } catch (const Platform::Exception&) {
    // Damaged input the reader refuses.
  }
  return 0;
}
