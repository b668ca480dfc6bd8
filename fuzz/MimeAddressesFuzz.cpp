// Address parser fuzz target: the first byte picks the parser options (default, rigorous,
// permissive, no unquoted commas and no local-only addresses), the rest is address text.
// Whenever the raising list parse succeeds, the non-raising one must succeed with the same
// addresses (the converse need not hold: it reads on where Parse reports). The re-reading parse
// (skipping invalid addresses), the single-address parse, the Address setter, the encoders and
// the encoded-word decoders and reference enumeration run on the same text. Only ParseException
// (and, from the setter, the strict UTF-8 refusal) may escape; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/AddressParser.h"
#include "mime/FormatOptions.h"
#include "mime/InternetAddressList.h"
#include "mime/MailboxAddress.h"
#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/EncoderFallback.h"
#include "platform/Encoding.h"

namespace {

using Missive::InternetAddressList;
using Missive::ParserOptions;
using Missive::RfcComplianceMode;

const std::vector<std::shared_ptr<ParserOptions>>& AllOptions() {
  static const auto* options = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    auto* list = new std::vector<std::shared_ptr<ParserOptions>>();
    for (int i = 0; i < 4; ++i) list->push_back(ParserOptions::Default()->Clone());
    (*list)[1]->SetAddressConformance(RfcComplianceMode::Rigorous);
    (*list)[1]->SetEncodedWordConformance(RfcComplianceMode::Rigorous);
    (*list)[2]->SetAddressConformance(RfcComplianceMode::Permissive);
    (*list)[3]->SetAcceptUnquotedCommas(false);
    (*list)[3]->SetAcceptLocalOnlyAddresses(false);
    (*list)[3]->SetGroupNestingLimit(1);
    return list;
  }();
  return *options;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const ParserOptions& options = *AllOptions()[data[0] % AllOptions().size()];
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto length = static_cast<int32_t>(bytes.size());

  std::shared_ptr<InternetAddressList> parsed;
  try {
    parsed = InternetAddressList::Parse(options, text);
  } catch (const Missive::ParseException&) {
  }
  std::shared_ptr<InternetAddressList> tried;
  const bool ok = InternetAddressList::TryParse(options, text, tried);
  if (parsed) {
    Check(ok && tried->Equals(*parsed) && tried->ToString() == parsed->ToString());
  }
  if (tried) {
    std::string header;
    int32_t lineLength = 4;
    tried->Encode(Missive::FormatOptions::Default(), header, true, lineLength);
  }

  std::vector<std::shared_ptr<Missive::InternetAddress>> reread;
  int32_t index = 0;
  Missive::AddressParser::TryParseAddressList(Missive::AddressParserFlags::Reread, options, bytes, index, length,
                                              false, 0, reread);

  try {
    Missive::InternetAddress::Parse(options, text);
  } catch (const Missive::ParseException&) {
  }
  try {
    Missive::MailboxAddress mailbox(std::nullopt, std::string(text));
  } catch (const Missive::ParseException&) {
  } catch (const Platform::EncoderFallbackException&) {
  }

  Missive::Utils::Rfc2047::DecodePhrase(options, bytes, 0, length);
  Missive::Utils::Rfc2047::DecodeText(options, bytes, 0, length);
  Missive::Utils::MimeUtils::EnumerateReferences(bytes, 0, length);
  return 0;
}
