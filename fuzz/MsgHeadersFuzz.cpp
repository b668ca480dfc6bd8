// The small MIME reader's header layer and decoders on arbitrary bytes: header and body split,
// header extraction and MessageHeader parsing, and every decoder on the input as text. Success and
// the failures the parsers promise (argument errors of the date, size and encoded-word parsers,
// format and overflow errors of sizes, code pages the platform cannot provide) are fine; anything
// else aborts, as do sanitizer reports and hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "msg_reader/mime/Base64.h"
#include "msg_reader/mime/EncodedWord.h"
#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/HeaderFieldParser.h"
#include "msg_reader/mime/QuotedPrintable.h"
#include "msg_reader/mime/Rfc2231Decoder.h"
#include "msg_reader/mime/Rfc2822DateTime.h"
#include "msg_reader/mime/RfcMailAddress.h"
#include "msg_reader/mime/SizeParser.h"
#include "msg_reader/mime/UUEncode.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

template <typename Action>
void Allowing(Action&& action) {
  try {
    action();
  } catch (const Platform::TypeInitializationException&) {
    std::abort();  // the reader's patterns and tables must always build
  } catch (const Platform::ArgumentException&) {
  } catch (const Platform::FormatException&) {
  } catch (const Platform::OverflowException&) {
  } catch (const Platform::NotSupportedException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace RivUroraz::Mime;
  const std::span<const uint8_t> bytes(data, size);
  // Text reaches the decoders as UTF-8, as every string of the program is.
  const std::string text = Platform::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

  Allowing([&] {
    std::shared_ptr<Header::MessageHeader> headers;
    Platform::Bytes body;
    const bool skipped = Header::HeaderExtractor::ExtractHeadersAndBody(bytes, false, headers, body);
    if (!headers || (skipped && !body.empty()) || body.size() > size) std::abort();
    if (!Platform::IsValidUtf8(headers->SubjectText().value_or(""))) std::abort();
  });
  Allowing([&] { Header::HeaderFieldParser::ParseContentType(text); });
  Allowing([&] { Header::HeaderFieldParser::ParseContentDisposition(text); });
  Allowing([&] { Header::RfcMailAddress::ParseMailAddresses(text); });
  Allowing([&] {
    if (!Platform::IsValidUtf8(Decode::EncodedWord::Decode(text))) std::abort();
  });
  Allowing([&] { Decode::Rfc2231Decoder::Decode(text); });
  Allowing([&] { Decode::Rfc2822DateTime::StringToDate(text); });
  Allowing([&] { Decode::SizeParser::Parse(text); });
  Allowing([&] {
    const Platform::Bytes decoded = Decode::Base64::Decode(text);
    if (decoded.size() > text.size()) std::abort();
    if (Decode::Base64::Decode(Decode::Base64::Encode(bytes)) != Platform::Bytes(bytes.begin(), bytes.end())) std::abort();
  });
  Allowing([&] {
    if (Decode::QuotedPrintable::Rfc2047QuotedPrintableDecode(text, true).size() > text.size()) std::abort();
    Decode::QuotedPrintable::DecodeContentTransferEncoding(text);
  });
  Allowing([&] { Decode::UUEncode::Decode(bytes); });
  return 0;
}
