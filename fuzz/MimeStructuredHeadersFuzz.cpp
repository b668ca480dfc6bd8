// Structured header fuzz target: the input, as UTF-8 text, goes to AuthenticationResults.TryParse
// (both error modes) and to every structured folder of Header with plain and International output.
// A value that parses must encode to text that parses again to the same results; every folder
// output must end with the new line; a DKIM or ARC value keeps its characters once white space is
// removed; headers of every structured id are built from the text. Nothing may crash or hang, and
// only ParseException may escape the raising parse.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "mime/AuthenticationResults.h"
#include "mime/FormatOptions.h"
#include "mime/Header.h"
#include "mime/ParseException.h"
#include "platform/Encoding.h"
#include "platform/Text.h"

namespace {

using Missive::FormatOptions;
using Missive::Header;
using Missive::HeaderId;
using Missive::Cryptography::AuthenticationResults;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const FormatOptions& InternationalOptions() {
  static const auto* options = [] {
    auto* built = new FormatOptions(FormatOptions::Default().Clone());
    built->SetInternational(true);
    return built;
  }();
  return *options;
}

std::array<const FormatOptions*, 2> Formats() { return {&FormatOptions::Default(), &InternationalOptions()}; }

bool EndsWithNewLine(const Platform::Bytes& bytes) { return bytes.size() >= 2 && bytes.back() == '\n'; }

std::string WithoutWhiteSpace(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (!Header::IsWhiteSpace(c)) result.push_back(c);
  }
  return result;
}

void FuzzAuthenticationResults(std::string_view text) {
  const std::span<const uint8_t> bytes = Bytes(text);
  const auto end = static_cast<int32_t>(bytes.size());
  std::shared_ptr<AuthenticationResults> results;
  int32_t index = 0;
  const bool parsed = AuthenticationResults::TryParse(bytes, index, end, false, results);
  Check(parsed == (results != nullptr));
  index = 0;
  std::shared_ptr<AuthenticationResults> raised;
  try {
    Check(AuthenticationResults::TryParse(bytes, index, end, true, raised) == parsed);
  } catch (const Missive::ParseException&) {
    Check(!parsed);
  }
  if (!parsed) return;
  for (const FormatOptions* options : Formats()) {
    std::string encoded;
    results->Encode(*options, encoded, 23);
    Check(encoded.size() >= 2 && encoded.substr(encoded.size() - 2) == "\r\n");
    std::shared_ptr<AuthenticationResults> again;
    int32_t start = 0;
    Check(AuthenticationResults::TryParse(Bytes(encoded), start, static_cast<int32_t>(encoded.size()), false, again));
    Check(again->ToString() == results->ToString());
  }
}

void FuzzFolders(std::string_view text) {
  const auto& utf8 = Platform::Encoding::UTF8();
  const bool valid = Platform::IsValidUtf8(text);
  for (const FormatOptions* options : Formats()) {
    Check(EndsWithNewLine(Header::EncodeReferencesHeader(*options, utf8, "References", text)));
    Check(EndsWithNewLine(Header::EncodeReceivedHeader(*options, utf8, "Received", text)));
    Check(EndsWithNewLine(Header::EncodeDispositionNotificationOptions(*options, utf8,
                                                                       "Disposition-Notification-Options", text)));
    Check(EndsWithNewLine(Header::EncodeMailingListCommandHeader(*options, utf8, "List-Unsubscribe", text)));
    const Platform::Bytes dkim = Header::EncodeDkimOrArcSignatureHeader(*options, utf8, "DKIM-Signature", text);
    Check(EndsWithNewLine(dkim));
    if (valid) Check(WithoutWhiteSpace(std::string_view(reinterpret_cast<const char*>(dkim.data()), dkim.size())) ==
                     WithoutWhiteSpace(text));
  }
}

void FuzzHeaders(std::string_view text) {
  const std::string value = Platform::ToValidUtf8(text);
  for (const HeaderId id : {HeaderId::AuthenticationResults, HeaderId::ArcSeal, HeaderId::DispositionNotificationOptions,
                            HeaderId::ListPost, HeaderId::Received, HeaderId::References}) {
    Header header(Platform::Encoding::UTF8(), id, value);
    Check(EndsWithNewLine(header.ValueBytes()));
    (void)header.GetRawValue(InternationalOptions());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzAuthenticationResults(text);
  FuzzFolders(text);
  FuzzHeaders(text);
  return 0;
}
