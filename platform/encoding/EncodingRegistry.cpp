/*
 * Turns code page numbers into shared Encoding objects. MakeBackend picks a converter from a code
 * page's row, BackendFor caches its result per code page under mutex_, and Get wraps that backend
 * with a preamble and fallbacks, reusing an equal Encoding already made when the decoder fallback
 * is shareable. GetDefault supplies the standard preamble and fallbacks for a page, and the
 * registry also keeps a list of providers without duplicates.
 */
#include "platform/encoding/EncodingRegistry.h"

#include <algorithm>

#include "platform/encoding/CodePageTable.h"
#include "platform/encoding/DoubleByteBackend.h"
#include "platform/encoding/IconvBackend.h"
#include "platform/encoding/IcuBackend.h"
#include "platform/encoding/MacCodePageTables.h"
#include "platform/encoding/SingleByteBackend.h"
#include "platform/encoding/UnicodeBackend.h"

namespace Platform::EncodingInternal {

namespace {

const MacCodePageTable* FindMacTable(int codePage) {
  for (size_t i = 0; i < kMacCodePageTableCount; ++i) {
    if (kMacCodePageTables[i].codePage == codePage) return &kMacCodePageTables[i];
  }
  return nullptr;
}

bool IsUnicodeKind(BackendKind kind) {
  return kind == BackendKind::Utf8 || kind == BackendKind::Utf16LE || kind == BackendKind::Utf16BE ||
         kind == BackendKind::Utf32LE || kind == BackendKind::Utf32BE;
}

// The byte order marks of the Unicode kinds; every other kind has an empty preamble.
Bytes PreambleOf(BackendKind kind) {
  switch (kind) {
    case BackendKind::Utf8: return {0xEF, 0xBB, 0xBF};
    case BackendKind::Utf16LE: return {0xFF, 0xFE};
    case BackendKind::Utf16BE: return {0xFE, 0xFF};
    case BackendKind::Utf32LE: return {0xFF, 0xFE, 0x00, 0x00};
    case BackendKind::Utf32BE: return {0x00, 0x00, 0xFE, 0xFF};
    default: return {};
  }
}

// Held through a pointer that is never deleted, so the returned reference stays valid until exit.
const std::shared_ptr<const EncoderFallback>& UnicodeEncoderFallback() {
  static const auto* fallback =
      new std::shared_ptr<const EncoderFallback>(std::make_shared<EncoderReplacementFallback>("\xEF\xBF\xBD"));
  return *fallback;
}

const std::shared_ptr<const DecoderFallback>& UnicodeDecoderFallback() {
  static const auto* fallback =
      new std::shared_ptr<const DecoderFallback>(std::make_shared<DecoderReplacementFallback>("\xEF\xBF\xBD"));
  return *fallback;
}

std::shared_ptr<const Backend> MakeBackend(const CodePageInfo& page) {
  switch (page.kind) {
    case BackendKind::Utf8: return MakeUtf8Backend();
    case BackendKind::Utf16LE: return MakeUtf16Backend(false);
    case BackendKind::Utf16BE: return MakeUtf16Backend(true);
    case BackendKind::Utf32LE: return MakeUtf32Backend(false);
    case BackendKind::Utf32BE: return MakeUtf32Backend(true);
    case BackendKind::Ascii: return MakeSingleByteBackend(AsciiTable());
    case BackendKind::Latin1: return MakeSingleByteBackend(Latin1Table());
    // A separate encoder name rules out a single-byte table, which would serve both directions;
    // without one, a table read from ICU is preferred whenever it can be built.
    case BackendKind::Icu: {
      const char* encoderName = page.encoderName ? page.encoderName : page.converterName;
      if (!page.encoderName) {
        if (auto table = SingleByteTableFromIcu(page.converterName)) return MakeSingleByteBackend(std::move(*table));
      }
      return MakeIcuBackend(page.converterName, encoderName);
    }
    case BackendKind::Iconv: {
      // Single-byte glibc pages become tables; the others convert through iconv itself.
      // JOHAB, T.61 and ISO 6937 (a diacritic byte before its letter): up to two bytes a character.
      if (page.codePage == 1361 || page.codePage == 20261 || page.codePage == 20269) {
        return MakeIconvBackend(page.converterName, 2);
      }
      if (auto table = SingleByteTableFromIconv(page.converterName)) return MakeSingleByteBackend(std::move(*table));
      // glibc pages that are neither single-byte nor one of the three above get no backend.
      return nullptr;
    }
    case BackendKind::Mac: {
      const MacCodePageTable* table = FindMacTable(page.codePage);
      if (!table) return nullptr;
      bool doubleByte = false;
      // Any run starting above 0xFF means two-byte codes, so the page needs the lead/trail
      // backend.
      for (size_t r = 0; r < table->runCount && !doubleByte; ++r) doubleByte = table->runs[r].first > 0xFF;
      return doubleByte ? MakeDoubleByteBackend(*table) : MakeSingleByteBackend(SingleByteTableFromMac(*table));
    }
    case BackendKind::NotProvided: return nullptr;
  }
  return nullptr;
}

}  // namespace

EncodingRegistry& EncodingRegistry::Instance() {
  static EncodingRegistry* registry = new EncodingRegistry();  // never destroyed: used until exit
  return *registry;
}

// Only the five Unicode kinds default to a preamble.
bool EncodingRegistry::DefaultPreamble(int codePage) {
  const CodePageInfo* page = FindCodePage(codePage);
  return page && IsUnicodeKind(page->kind);
}

std::shared_ptr<const Backend> EncodingRegistry::BackendFor(const CodePageInfo& page) {
  auto found = backends_.find(page.codePage);
  if (found != backends_.end()) return found->second;
  std::shared_ptr<const Backend> backend = MakeBackend(page);
  // A null backend is cached as well, so a page that failed to build is not tried again.
  backends_.emplace(page.codePage, backend);
  return backend;
}

std::shared_ptr<const Encoding> EncodingRegistry::Get(int codePage, bool withPreamble,
                                                      std::shared_ptr<const EncoderFallback> encoderFallback,
                                                      std::shared_ptr<const DecoderFallback> decoderFallback) {
  const CodePageInfo* page = FindCodePage(codePage);
  if (!page || page->kind == BackendKind::NotProvided) return nullptr;
  Bytes preamble = withPreamble ? PreambleOf(page->kind) : Bytes();
  // Only a shareable decoder fallback lets the Encoding be interned and reused.
  const bool shareable = decoderFallback->IsShareable();
  // The lock also covers building the backend, so each code page's backend is built at most once.
  std::lock_guard lock(mutex_);
  std::shared_ptr<const Backend> backend = BackendFor(*page);
  if (!backend) return nullptr;
  if (shareable) {
    // A match needs the same preamble length, so an empty preamble never matches a byte order
    // mark, and both fallbacks equal by Equals.
    for (const auto& encoding : interned_[codePage]) {
      if (encoding->GetPreamble().size() == preamble.size() && encoding->EncoderFallback()->Equals(*encoderFallback) &&
          encoding->DecoderFallback()->Equals(*decoderFallback)) {
        return encoding;
      }
    }
  }
  auto encoding = std::make_shared<const Encoding>(Encoding::Token(), codePage, page->webName, std::move(backend),
                                                   std::move(preamble), std::move(encoderFallback),
                                                   std::move(decoderFallback));
  if (shareable) interned_[codePage].push_back(encoding);
  return encoding;
}

std::shared_ptr<const Encoding> EncodingRegistry::GetDefault(int codePage) {
  const CodePageInfo* page = FindCodePage(codePage);
  if (!page) return nullptr;
  // Unicode pages default to a byte order mark and U+FFFD replacement fallbacks; every other page
  // has no preamble and the general replacement fallbacks.
  if (IsUnicodeKind(page->kind)) return Get(codePage, true, UnicodeEncoderFallback(), UnicodeDecoderFallback());
  return Get(codePage, false, EncoderFallback::ReplacementFallback(), DecoderFallback::ReplacementFallback());
}

void EncodingRegistry::Register(const EncodingProvider& provider) {
  std::lock_guard lock(mutex_);
  // Providers are kept by address, so registering the same object twice leaves one entry, and each
  // must stay alive while registered.
  if (std::find(providers_.begin(), providers_.end(), &provider) == providers_.end()) providers_.push_back(&provider);
}

std::vector<const EncodingProvider*> EncodingRegistry::Providers() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can walk the list without holding mutex_.
  return providers_;
}

void EncodingRegistry::ResetProvidersForTesting() {
  std::lock_guard lock(mutex_);
  providers_.clear();
}

}  // namespace Platform::EncodingInternal
