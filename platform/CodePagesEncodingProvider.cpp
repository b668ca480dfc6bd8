/*
 * Serves the code pages that the shared tables mark as neither built in nor unprovided, with the
 * encodings themselves made by the registry. Each number lookup first checks the page's table row.
 * The name overload maps the name to a page and reuses the number lookup, and the listing applies
 * the same test to every row.
 */
#include "platform/CodePagesEncodingProvider.h"

#include "platform/encoding/CodePageTable.h"
#include "platform/encoding/EncodingRegistry.h"

namespace Platform {

using EncodingInternal::BackendKind;
using EncodingInternal::EncodingRegistry;

namespace {

bool Provides(const EncodingInternal::CodePageInfo* page) {
  // A null row means an unknown page; built-in pages resolve without a provider, so this one
  // declines them.
  return page && !page->builtIn && page->kind != BackendKind::NotProvided;
}

}  // namespace

const CodePagesEncodingProvider& CodePagesEncodingProvider::Instance() {
  static const auto* provider = new CodePagesEncodingProvider();  // never destroyed: registered for good
  return *provider;
}

std::shared_ptr<const Encoding> CodePagesEncodingProvider::GetEncoding(int codePage) const {
  if (!Provides(EncodingInternal::FindCodePage(codePage))) return nullptr;
  return EncodingRegistry::Instance().GetDefault(codePage);
}

std::shared_ptr<const Encoding> CodePagesEncodingProvider::GetEncoding(std::string_view name) const {
  auto codePage = EncodingInternal::CodePageOfName(name);
  return codePage ? GetEncoding(*codePage) : nullptr;
}

std::shared_ptr<const Encoding> CodePagesEncodingProvider::GetEncoding(
    int codePage, std::shared_ptr<const EncoderFallback> encoderFallback,
    std::shared_ptr<const DecoderFallback> decoderFallback) const {
  if (!Provides(EncodingInternal::FindCodePage(codePage))) return nullptr;
  // Unlike the one-argument form, this builds with the page's default preamble and the caller's
  // fallbacks.
  return EncodingRegistry::Instance().Get(codePage, EncodingRegistry::DefaultPreamble(codePage), std::move(encoderFallback),
                                          std::move(decoderFallback));
}

std::vector<EncodingInfo> CodePagesEncodingProvider::GetEncodings() const {
  std::vector<EncodingInfo> infos;
  for (const auto& page : EncodingInternal::AllCodePages()) {
    if (Provides(&page)) infos.emplace_back(page.codePage, page.webName);
  }
  return infos;
}

}  // namespace Platform
