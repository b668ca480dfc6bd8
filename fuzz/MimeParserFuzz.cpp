// MIME parser fuzz target: the input is loaded as a message (persistent, with windows onto the
// input, and copied), then read as an mbox file message by message (and once more as one message
// after SetStream); whatever parses is written to a null stream. Only FormatException may escape
// the load; writing must not raise at all. Nothing may crash or hang; nesting is bounded by the
// options' MimeNestingLimit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/MimeMessage.h"
#include "mime/MimeParser.h"
#include "mime/ParserOptions.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "testing/CountingSink.h"

namespace {

void LoadAndWrite(const Platform::SharedBytes& bytes, bool persistent) {
  std::shared_ptr<Missive::MimeMessage> message;
  try {
    message = Missive::MimeMessage::Load(Missive::ParserOptions::Default(),
                                         std::make_shared<Platform::MemoryStream>(bytes), persistent);
  } catch (const Platform::FormatException&) {
    return;
  }
  TestSupport::CountingSink sink;
  message->WriteTo(Missive::FormatOptions::Default(), sink, false);
  message->Dispose();
}

void ReadMailbox(const Platform::SharedBytes& bytes) {
  auto options = Missive::ParserOptions::Default()->Clone();
  options->SetMboxContentLength(!bytes->empty() && ((*bytes)[0] & 1) != 0);
  Platform::MemoryStream stream(bytes);
  Missive::MimeParser parser(options, stream, Missive::MimeFormat::MailboxFile);
  // Each message consumes at least its marker line, so the enumeration ends.
  std::vector<std::shared_ptr<Missive::MimeMessage>> messages;
  try {
    for (const auto& message : parser) messages.push_back(message);
  } catch (const Platform::FormatException&) {
  }
  for (const auto& message : messages) {
    TestSupport::CountingSink sink;
    message->WriteTo(Missive::FormatOptions::Default(), sink, false);
  }
  // The same parser bound again reads the input as one message.
  Platform::MemoryStream again(bytes);
  parser.SetStream(again);
  try {
    parser.ParseMessage();
  } catch (const Platform::FormatException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    return true;
  }();
  (void)registered;
  auto bytes = std::make_shared<const Platform::Bytes>(data, data + size);
  LoadAndWrite(bytes, false);
  LoadAndWrite(bytes, true);
  ReadMailbox(bytes);
  return 0;
}
