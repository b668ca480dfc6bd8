// File: platform/encoding/EncodingRegistry.h
//
// The process-wide table behind Encoding::GetEncoding: one backend per provided code page (made on
// first use), the shared Encoding objects per page and fallbacks, and the registered providers.
// Thread-safe. Internal to platform/ (tests use ResetProvidersForTesting).
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Encoding.h"

namespace Platform::EncodingInternal {

struct CodePageInfo;

class EncodingRegistry {
 public:
  static EncodingRegistry& Instance();

  // The shared encoding of a provided page with these fallbacks and preamble choice (a counting
  // decoder fallback gives a new object each time). Null when the page is not provided or its
  // converter cannot be opened.
  std::shared_ptr<const Encoding> Get(int codePage, bool withPreamble, std::shared_ptr<const EncoderFallback> encoderFallback,
                                      std::shared_ptr<const DecoderFallback> decoderFallback);
  // The page with its default fallbacks and preamble.
  std::shared_ptr<const Encoding> GetDefault(int codePage);
  // The page's default preamble choice (true for the UTF pages).
  static bool DefaultPreamble(int codePage);

  void Register(const EncodingProvider& provider);
  std::vector<const EncodingProvider*> Providers() const;
  // Forgets every registered provider (tests of the unregistered state only).
  void ResetProvidersForTesting();

 private:
  EncodingRegistry() = default;
  std::shared_ptr<const Backend> BackendFor(const CodePageInfo& page);  // under mutex_

  mutable std::mutex mutex_;
  std::unordered_map<int, std::shared_ptr<const Backend>> backends_;  // null: could not be made
  std::unordered_map<int, std::vector<std::shared_ptr<const Encoding>>> interned_;
  std::vector<const EncodingProvider*> providers_;
};

}  // namespace Platform::EncodingInternal
