// The RTF lexer and the HTML de-encapsulation on arbitrary text (the input's bytes as the text;
// ill-formed UTF-8 reads as U+FFFD). The detector is a fixed stand-in: windows-1251 at 0.9 for
// runs that start with an odd byte, nothing otherwise. Every token word and the extracted HTML
// must be valid UTF-8; the lexer's FormatException and OverflowException are fine; anything else
// aborts, as do sanitizer reports and hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "msg_reader/rtf/Document.h"
#include "msg_reader/rtf/Reader.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

std::optional<RivUroraz::Rtf::DetectedCharset> FixedDetector(std::span<const uint8_t> bytes) {
  if (bytes.empty() || (bytes[0] & 1) == 0) return std::nullopt;
  static const auto encoding = Platform::Encoding::GetEncoding(1251);
  return RivUroraz::Rtf::DetectedCharset{"windows-1251", encoding, 0.9f};
}

template <typename Action>
void AllowingLexerFailures(Action&& action) {
  try {
    action();
  } catch (const Platform::FormatException&) {
  } catch (const Platform::OverflowException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    return true;
  }();
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  AllowingLexerFailures([&] {
    RivUroraz::Rtf::Reader reader(text);
    while (const RivUroraz::Rtf::Token* token = reader.ReadToken()) {
      if (token->Word() && !Platform::IsValidUtf8(*token->Word())) std::abort();
    }
  });
  AllowingLexerFailures([&] {
    RivUroraz::Rtf::Document document(FixedDetector);
    document.SetDetectionThreshold(0.8f);
    document.DeEncapsulateHtmlFromRtf(text);
    if (document.ExtractedHtml() && !Platform::IsValidUtf8(*document.ExtractedHtml())) std::abort();
    for (const auto& font : document.Fonts()) {
      if (!Platform::IsValidUtf8(font.FaceName())) std::abort();
    }
  });
  return 0;
}
