// Header value fuzz target: the first byte picks the parser options (default, rigorous parameters,
// permissive parameters) and whether header parsing is strict; the rest is header text. Content
// types, dispositions, parameter lists and header fields are parsed from it; whatever parses is
// encoded and parsed again (a re-parsed content type must succeed with the same media type), and
// header values are set, re-encoded for international output and written by a header list. Only
// ParseException may escape where a value is re-formatted; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/ContentDisposition.h"
#include "mime/ContentType.h"
#include "mime/FormatOptions.h"
#include "mime/Header.h"
#include "mime/HeaderList.h"
#include "mime/ParameterList.h"
#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"

namespace {

using Missive::ContentDisposition;
using Missive::ContentType;
using Missive::FormatOptions;
using Missive::Header;
using Missive::ParameterList;
using Missive::ParserOptions;
using Missive::RfcComplianceMode;

// Built once on first call and reached through a pointer that is never deleted. The entry point
// calls this before any parse, so the code-page provider is registered before any text is decoded.
const std::vector<std::shared_ptr<ParserOptions>>& AllOptions() {
  static const auto* options = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    auto* list = new std::vector<std::shared_ptr<ParserOptions>>();
    // Three independent clones of the default options. Slot 0 keeps the default parameter
    // conformance and slots 1 and 2 are changed below, so ParserOptions::Default() itself is never
    // altered.
    for (int i = 0; i < 3; ++i) list->push_back(ParserOptions::Default()->Clone());
    (*list)[1]->SetParameterConformance(RfcComplianceMode::Rigorous);
    (*list)[2]->SetParameterConformance(RfcComplianceMode::Permissive);
    return list;
  }();
  return *options;
}

const FormatOptions& InternationalOptions() {
  static const auto* options = [] {
    // The same once-only, never-deleted pattern. A clone is changed so FormatOptions::Default()
    // stays plain for the other passes.
    auto* built = new FormatOptions(FormatOptions::Default().Clone());
    built->SetInternational(true);
    return built;
  }();
  return *options;
}

void Check(bool condition) {
  // Aborting makes the fuzzer record the current input as a crash.
  if (!condition) std::abort();
}

// A view over the string's characters that is valid only while that string lives. Each caller here
// passes a local that outlives the parse.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void FuzzContentType(const ParserOptions& options, std::span<const uint8_t> bytes) {
  std::shared_ptr<ContentType> type;
  // Input that is not a content type is not an error; only what parses is round-tripped.
  if (!ContentType::TryParse(options, bytes, type)) return;
  const FormatOptions* formats[] = {&FormatOptions::Default(), &InternationalOptions()};
  for (const FormatOptions* format : formats) {
    const std::string encoded = type->Encode(*format, Platform::Encoding::UTF8());
    std::shared_ptr<ContentType> again;
    // The encoded text must parse again with the same options and keep the media type, for plain
    // and international output alike.
    Check(ContentType::TryParse(options, Bytes(encoded), again));
    Check(again->MimeType() == type->MimeType());
  }
  (void)type->ToString();
}

void FuzzContentDisposition(const ParserOptions& options, std::span<const uint8_t> bytes) {
  std::shared_ptr<ContentDisposition> disposition;
  if (!ContentDisposition::TryParse(options, bytes, disposition)) return;
  // Only the default format is tried, and the re-parse result below is ignored, so only crashes
  // count here.
  const std::string encoded = disposition->Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
  std::shared_ptr<ContentDisposition> again;
  (void)ContentDisposition::TryParse(options, Bytes(encoded), again);
  (void)disposition->ToString();
}

void FuzzParameterList(const ParserOptions& options, std::span<const uint8_t> bytes) {
  int32_t index = 0;
  std::shared_ptr<ParameterList> list;
  // Parses the whole span, from its first byte to its end.
  if (!ParameterList::TryParse(options, bytes, index, static_cast<int32_t>(bytes.size()), false, list)) return;
  Check(list != nullptr);
  // The list is appended after a leading ';', and the re-parse starts at index 1, just past it,
  // running to the end of the text.
  std::string encoded = ";";
  int32_t column = 21;
  list->Encode(FormatOptions::Default(), encoded, column, Platform::Encoding::UTF8());
  index = 1;
  std::shared_ptr<ParameterList> again;
  Check(ParameterList::TryParse(options, Bytes(encoded), index, static_cast<int32_t>(encoded.size()), false, again));
  // Re-encoding may change how parameters are written but must keep their number.
  Check(again->Count() == list->Count());
}

// Options go as a shared pointer because both the header parse and the HeaderList take one.
void FuzzHeader(const std::shared_ptr<ParserOptions>& options, std::span<const uint8_t> bytes, bool strict) {
  std::shared_ptr<Header> header;
  if (!Header::TryParse(options, bytes, strict, header)) return;
  Check(header != nullptr);
  (void)header->ToString();
  // A value that cannot be re-formatted as international output may raise ParseException, which is
  // allowed here; anything else escapes and crashes.
  try {
    (void)header->GetRawValue(InternationalOptions());
  } catch (const Missive::ParseException&) {
  }

  Missive::HeaderList list(options);
  list.Add(header);
  // Only well-formed headers with a field name are rebuilt, since the rebuilt header needs both a
  // name and a value text.
  if (!header->Malformed() && !header->FieldName().empty()) {
    const std::string value = header->Value();
    try {
      // Rebuilding from the field name and decoded value re-encodes the value as UTF-8. A
      // Content-Type or Content-Disposition value that no longer parses raises, and that is caught
      // below.
      auto rebuilt = std::make_shared<Header>(Platform::Encoding::UTF8(), header->FieldName(), value);
      list.Add(rebuilt);
      (void)rebuilt->GetRawValue(InternationalOptions());
      // Field name, colon and the rebuilt value bytes form a header line that must parse again in
      // strict mode.
      std::string line = header->FieldName() + ":";
      line.append(rebuilt->ValueBytes().begin(), rebuilt->ValueBytes().end());
      std::shared_ptr<Header> again;
      Check(Header::TryParse(options, Bytes(line), true, again));
    } catch (const Missive::ParseException&) {
      // An unparsable Content-Type or Content-Disposition value.
    }
  }
  // Both the parsed and the rebuilt header are written, and the output bytes are discarded.
  Platform::MemoryStream sink;
  list.WriteTo(FormatOptions::Default(), sink, Platform::CancellationToken::None());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no option byte to read.
  if (size < 1) return 0;
  // Example: a first byte of 0x85 is 133, and 133 % 3 = 1, which selects rigorous parameters; bit
  // 7 is set, so strict is also true.
  const auto& options = AllOptions()[data[0] % AllOptions().size()];
  // Strictness uses bit 7 alone, independent of the option choice.
  const bool strict = (data[0] & 0x80) != 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);

  FuzzContentType(*options, bytes);
  FuzzContentDisposition(*options, bytes);
  FuzzParameterList(*options, bytes);
  FuzzHeader(options, bytes, strict);
  // The bytes are turned into valid UTF-8 before Fold, which takes text.
  const std::string text = Platform::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  (void)Header::Fold(InternationalOptions(), "Subject", text);
  return 0;
}
