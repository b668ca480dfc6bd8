/*
 * Supplies the fallback-taking lookups of EncodingProvider: each calls the provider's own
 * one-argument GetEncoding and rebases the result with WithFallbacks. A provider that only maps
 * pages or names thus still honours custom fallbacks, and a null result stays null.
 */
#include "platform/EncodingProvider.h"

namespace Platform {

std::shared_ptr<const Encoding> EncodingProvider::GetEncoding(int codePage, std::shared_ptr<const EncoderFallback> encoderFallback,
                                                              std::shared_ptr<const DecoderFallback> decoderFallback) const {
  auto encoding = GetEncoding(codePage);
  // WithFallbacks checks for null fallbacks, so a null one throws here only when the page was
  // found.
  return encoding ? encoding->WithFallbacks(std::move(encoderFallback), std::move(decoderFallback)) : nullptr;
}

std::shared_ptr<const Encoding> EncodingProvider::GetEncoding(std::string_view name,
                                                              std::shared_ptr<const EncoderFallback> encoderFallback,
                                                              std::shared_ptr<const DecoderFallback> decoderFallback) const {
  auto encoding = GetEncoding(name);
  return encoding ? encoding->WithFallbacks(std::move(encoderFallback), std::move(decoderFallback)) : nullptr;
}

}  // namespace Platform
