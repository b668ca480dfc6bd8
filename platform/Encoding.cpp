/*
 * Implements the Encoding lookups and the conversions of one encoding. A lookup asks each
 * registered provider first and then the built-in pages of the code-page table, getting encodings
 * from EncodingRegistry. The Try forms share the same Find helpers but return null where the
 * others throw. An Encoding pairs a backend with its two fallbacks: conversions run the backend
 * into an encode or decode sink that applies the fallback, and counting uses the same sink with no
 * output. The common encodings are built once and held in pointers kept for the process.
 */
#include "platform/Format.h"
#include "platform/Encoding.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Decoder.h"
#include "platform/Encoder.h"
#include "platform/EncodingProvider.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/encoding/CodePageTable.h"
#include "platform/encoding/EncodingBackend.h"
#include "platform/encoding/EncodingRegistry.h"

namespace Platform {

using EncodingInternal::EncodingRegistry;

namespace {

// Only 0..65535 are pages: -1 or 70000 throws before any provider is asked.
void CheckCodePage(int codePage) {
  if (codePage < 0 || codePage > 65535) throw ArgumentOutOfRangeException("codepage", Wordings::CodePageOutOfRange);
}

// The encoder fallback is checked first, so when both are null the error names "encoderFallback".
void CheckFallbacks(const std::shared_ptr<const EncoderFallback>& encoderFallback,
                    const std::shared_ptr<const DecoderFallback>& decoderFallback) {
  if (!encoderFallback) throw ArgumentNullException("encoderFallback");
  if (!decoderFallback) throw ArgumentNullException("decoderFallback");
}

// A page is built in only when the table has it and flags it builtIn; other table pages are
// reachable only through a provider.
bool IsBuiltIn(int codePage) {
  const auto* page = EncodingInternal::FindCodePage(codePage);
  return page && page->builtIn;
}

// The lookups without throwing: null where GetEncoding throws for the page or name.
std::shared_ptr<const Encoding> Find(int codePage) {
  // Providers come first, so a provider that answers for a built-in page, or for page 0, takes the
  // place of the built-in encoding.
  for (const EncodingProvider* provider : EncodingRegistry::Instance().Providers()) {
    if (auto encoding = provider->GetEncoding(codePage)) return encoding;
  }
  // Page 0 is not looked up in the table: it is always Default(), UTF-8 without preamble.
  if (codePage == 0) return Encoding::Default();
  return IsBuiltIn(codePage) ? EncodingRegistry::Instance().GetDefault(codePage) : nullptr;
}

std::shared_ptr<const Encoding> Find(int codePage, const std::shared_ptr<const EncoderFallback>& encoderFallback,
                                     const std::shared_ptr<const DecoderFallback>& decoderFallback) {
  for (const EncodingProvider* provider : EncodingRegistry::Instance().Providers()) {
    if (auto encoding = provider->GetEncoding(codePage, encoderFallback, decoderFallback)) return encoding;
  }
  // WithFallbacks keeps Default's choice of no preamble, so page 0 with other fallbacks still
  // writes none.
  if (codePage == 0) return Encoding::Default()->WithFallbacks(encoderFallback, decoderFallback);
  if (!IsBuiltIn(codePage)) return nullptr;
  // The preamble setting is the page's default, unlike page 0, which forces none.
  return EncodingRegistry::Instance().Get(codePage, EncodingRegistry::DefaultPreamble(codePage), encoderFallback,
                                          decoderFallback);
}

std::shared_ptr<const Encoding> Find(std::string_view name) {
  for (const EncodingProvider* provider : EncodingRegistry::Instance().Providers()) {
    if (auto encoding = provider->GetEncoding(name)) return encoding;
  }
  // A name becomes a code page through the table and then passes the same builtIn test as a
  // number.
  auto codePage = EncodingInternal::CodePageOfName(name);
  return codePage && IsBuiltIn(*codePage) ? EncodingRegistry::Instance().GetDefault(*codePage) : nullptr;
}

std::shared_ptr<const Encoding> Find(std::string_view name, const std::shared_ptr<const EncoderFallback>& encoderFallback,
                                     const std::shared_ptr<const DecoderFallback>& decoderFallback) {
  for (const EncodingProvider* provider : EncodingRegistry::Instance().Providers()) {
    if (auto encoding = provider->GetEncoding(name, encoderFallback, decoderFallback)) return encoding;
  }
  auto codePage = EncodingInternal::CodePageOfName(name);
  if (!codePage || !IsBuiltIn(*codePage)) return nullptr;
  return EncodingRegistry::Instance().Get(*codePage, EncodingRegistry::DefaultPreamble(*codePage), encoderFallback,
                                          decoderFallback);
}

// The message carries the page number as decimal text.
[[noreturn]] void ThrowUnknownCodePage(int codePage) {
  throw NotSupportedException(Format(Wordings::CodePageNotSupported, std::to_string(codePage)));
}

[[noreturn]] void ThrowUnknownName(std::string_view name) {
  throw ArgumentException(Format(Wordings::EncodingNameNotSupported, name), "name");
}

// The pointer object itself is heap-allocated and never freed, so the references the static
// accessors below hold stay valid.
const std::shared_ptr<const Encoding>& Keep(std::shared_ptr<const Encoding> encoding) {
  // Process-wide and never destroyed: other singletons may use the encodings during exit.
  return *new std::shared_ptr<const Encoding>(std::move(encoding));
}

}  // namespace

// ---- Registry ----------------------------------------------------------------------------

std::shared_ptr<const Encoding> Encoding::GetEncoding(int codePage) {
  // The range is checked before the lookup, so an out-of-range page gives
  // ArgumentOutOfRangeException, not NotSupportedException.
  CheckCodePage(codePage);
  if (auto encoding = Find(codePage)) return encoding;
  // ThrowUnknownCodePage never returns, so no return statement follows.
  ThrowUnknownCodePage(codePage);
}

std::shared_ptr<const Encoding> Encoding::GetEncoding(int codePage, std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                      std::shared_ptr<const Platform::DecoderFallback> decoderFallback) {
  CheckCodePage(codePage);
  // The page range is checked before the fallbacks, so a bad page with null fallbacks reports the
  // page.
  CheckFallbacks(encoderFallback, decoderFallback);
  if (auto encoding = Find(codePage, encoderFallback, decoderFallback)) return encoding;
  ThrowUnknownCodePage(codePage);
}

std::shared_ptr<const Encoding> Encoding::GetEncoding(std::string_view name) {
  if (auto encoding = Find(name)) return encoding;
  ThrowUnknownName(name);
}

std::shared_ptr<const Encoding> Encoding::GetEncoding(std::string_view name,
                                                      std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                      std::shared_ptr<const Platform::DecoderFallback> decoderFallback) {
  CheckFallbacks(encoderFallback, decoderFallback);
  if (auto encoding = Find(name, encoderFallback, decoderFallback)) return encoding;
  ThrowUnknownName(name);
}

std::shared_ptr<const Encoding> Encoding::TryGetEncoding(int codePage) {
  // The same bounds as CheckCodePage, giving null instead of an exception.
  if (codePage < 0 || codePage > 65535) return nullptr;
  return Find(codePage);
}

std::shared_ptr<const Encoding> Encoding::TryGetEncoding(int codePage,
                                                         std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                         std::shared_ptr<const Platform::DecoderFallback> decoderFallback) {
  // Null fallbacks still throw, before the range test, so only a bad page or name becomes null.
  CheckFallbacks(encoderFallback, decoderFallback);
  if (codePage < 0 || codePage > 65535) return nullptr;
  return Find(codePage, encoderFallback, decoderFallback);
}

std::shared_ptr<const Encoding> Encoding::TryGetEncoding(std::string_view name) { return Find(name); }

std::shared_ptr<const Encoding> Encoding::TryGetEncoding(std::string_view name,
                                                         std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                         std::shared_ptr<const Platform::DecoderFallback> decoderFallback) {
  CheckFallbacks(encoderFallback, decoderFallback);
  return Find(name, encoderFallback, decoderFallback);
}

// Built-in pages are listed first; a provider's entry is added only when its code page is not yet
// listed, so the built-in entry or the earlier provider wins a duplicate.
std::vector<EncodingInfo> Encoding::GetEncodings() {
  std::vector<EncodingInfo> infos;
  for (const auto& page : EncodingInternal::AllCodePages()) {
    if (page.builtIn) infos.emplace_back(page.codePage, page.webName);
  }
  for (const EncodingProvider* provider : EncodingRegistry::Instance().Providers()) {
    for (auto& info : provider->GetEncodings()) {
      // Each check scans the whole list, so the cost grows with the square of the number of
      // entries.
      bool known = std::any_of(infos.begin(), infos.end(), [&](const EncodingInfo& i) { return i.CodePage() == info.CodePage(); });
      if (!known) infos.push_back(std::move(info));
    }
  }
  // After de-duplication no two entries share a code page, so the unstable sort still gives one
  // fixed order.
  std::sort(infos.begin(), infos.end(), [](const EncodingInfo& a, const EncodingInfo& b) { return a.CodePage() < b.CodePage(); });
  return infos;
}

void Encoding::RegisterProvider(const EncodingProvider& provider) { EncodingRegistry::Instance().Register(provider); }

// ---- Common encodings --------------------------------------------------------------------

const std::shared_ptr<const Encoding>& Encoding::UTF8() {
  // A function-local static is initialized once even when threads race, and every later call
  // returns that same kept pointer.
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(65001));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::Default() {
  // Page 65001 with the preamble off and UTF8's own fallbacks, so it differs from UTF8() only in
  // the preamble; this also initializes UTF8() first.
  static const auto& encoding =
      Keep(EncodingRegistry::Instance().Get(65001, false, UTF8()->EncoderFallback(), UTF8()->DecoderFallback()));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::ASCII() {
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(20127));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::Latin1() {
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(28591));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::Unicode() {
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(1200));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::BigEndianUnicode() {
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(1201));
  return encoding;
}

const std::shared_ptr<const Encoding>& Encoding::UTF32() {
  static const auto& encoding = Keep(EncodingRegistry::Instance().GetDefault(12000));
  return encoding;
}

std::optional<Encoding::PreambleMatch> Encoding::DetectPreamble(ByteSpan bytes) {
  // Input shorter than the mark never matches, so a one-byte span gives no result.
  auto startsWith = [&](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) return PreambleMatch{UTF8(), 3};
  // Because this test comes first, UTF-16LE text whose first character after the mark is U+0000 is
  // read as UTF-32LE, with length 4.
  if (startsWith({0xFF, 0xFE, 0x00, 0x00})) return PreambleMatch{UTF32(), 4};
  if (startsWith({0xFF, 0xFE})) return PreambleMatch{Unicode(), 2};
  if (startsWith({0xFE, 0xFF})) return PreambleMatch{BigEndianUnicode(), 2};
  // UTF-32BE has no cached accessor, so the registry is asked on each match.
  if (startsWith({0x00, 0x00, 0xFE, 0xFF})) return PreambleMatch{EncodingRegistry::Instance().GetDefault(12001), 4};
  return std::nullopt;
}

// ---- One encoding ------------------------------------------------------------------------

Encoding::Encoding(Token, int codePage, std::string webName, std::shared_ptr<const EncodingInternal::Backend> backend,
                   Bytes preamble, std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                   std::shared_ptr<const Platform::DecoderFallback> decoderFallback)
    : codePage_(codePage),
      webName_(std::move(webName)),
      backend_(std::move(backend)),
      preamble_(std::move(preamble)),
      encoderFallback_(std::move(encoderFallback)),
      decoderFallback_(std::move(decoderFallback)) {}

bool Encoding::IsSingleByte() const noexcept { return backend_->IsSingleByte(); }

size_t Encoding::GetByteCount(std::string_view text) const {
  // Counting runs the full encode with no output buffer, so it costs as much as encoding, and an
  // exception fallback throws here too.
  EncodingInternal::EncodeSink sink(*encoderFallback_, nullptr);
  backend_->EncodeAll(text, sink);
  return sink.Count();
}

Bytes Encoding::GetBytes(std::string_view text) const {
  Bytes bytes;
  // The UTF-8 length is only a starting capacity; the vector still grows when the encoding needs
  // more.
  bytes.reserve(text.size());
  EncodingInternal::EncodeSink sink(*encoderFallback_, &bytes);
  backend_->EncodeAll(text, sink);
  return bytes;
}

size_t Encoding::GetBytes(std::string_view text, MutableByteSpan bytes) const {
  // The needed size is known only after encoding, so the text is encoded into a temporary and the
  // destination is left untouched when it is too small.
  Bytes encoded = GetBytes(text);
  if (encoded.size() > bytes.size()) {
    throw ArgumentException(
        Format(Wordings::EncodingBufferTooSmall, std::to_string(codePage_), encoderFallback_->TypeName()), "bytes");
  }
  std::copy(encoded.begin(), encoded.end(), bytes.begin());
  return encoded.size();
}

size_t Encoding::GetCharCount(ByteSpan bytes) const {
  EncodingInternal::DecodeSink sink(*decoderFallback_, nullptr);
  backend_->DecodeAll(bytes, sink);
  return sink.Utf16Count();
}

std::string Encoding::GetString(ByteSpan bytes) const {
  std::string text;  // backends size it: a blind reserve can double it past what it needs
  EncodingInternal::DecodeSink sink(*decoderFallback_, &text);
  backend_->DecodeAll(bytes, sink);
  return text;
}

int Encoding::GetMaxByteCount(int charCount) const {
  if (charCount < 0) throw ArgumentOutOfRangeException("charCount", Wordings::NeedNonNegative);
  // The fallback factor is at least 1, so the exception fallback's 0 does not zero the bound; a
  // backend bound of 10 with replacement "{€}" (MaxCharCount 3) gives 30.
  int64_t count = backend_->MaxByteCount(charCount) * std::max(1, encoderFallback_->MaxCharCount());
  if (count > INT_MAX) throw ArgumentOutOfRangeException("charCount", Wordings::GetByteCountOverflow);
  return static_cast<int>(count);
}

int Encoding::GetMaxCharCount(int byteCount) const {
  if (byteCount < 0) throw ArgumentOutOfRangeException("byteCount", Wordings::NeedNonNegative);
  // The same rule for decoding: the decoder fallback's size scales the backend bound, with a floor
  // of 1.
  int64_t count = backend_->MaxCharCount(byteCount) * std::max(1, decoderFallback_->MaxCharCount());
  if (count > INT_MAX) throw ArgumentOutOfRangeException("byteCount", Wordings::GetCharCountOverflow);
  return static_cast<int>(count);
}

std::unique_ptr<Platform::Encoder> Encoding::GetEncoder() const {
  // Each encoder gets fresh backend state while sharing the backend and fallback, so separate
  // encoders do not disturb each other.
  return std::make_unique<Platform::Encoder>(backend_, backend_->NewEncoder(), encoderFallback_);
}

std::unique_ptr<Platform::Decoder> Encoding::GetDecoder() const {
  return std::make_unique<Platform::Decoder>(backend_, backend_->NewDecoder(), decoderFallback_);
}

std::shared_ptr<const Encoding> Encoding::WithFallbacks(std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                        std::shared_ptr<const Platform::DecoderFallback> decoderFallback) const {
  CheckFallbacks(encoderFallback, decoderFallback);
  // The preamble flag comes from this object, so WithFallbacks on Default() still has no preamble.
  return EncodingRegistry::Instance().Get(codePage_, !preamble_.empty(), std::move(encoderFallback),
                                          std::move(decoderFallback));
}

bool Encoding::Equals(const Encoding& other) const noexcept {
  // The same object is equal without comparing fields.
  if (this == &other) return true;
  // The preamble bytes take part, so UTF8() and Default() are not equal despite their common page;
  // fallbacks compare through Equals, not by pointer.
  return codePage_ == other.codePage_ && preamble_ == other.preamble_ &&
         encoderFallback_->Equals(*other.encoderFallback_) && decoderFallback_->Equals(*other.decoderFallback_);
}

}  // namespace Platform
