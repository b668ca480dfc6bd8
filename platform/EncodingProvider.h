// File: platform/EncodingProvider.h
//
// A source of encodings that Encoding::RegisterProvider adds to the registry. Asked before the
// built-in pages; answers null for what it does not know.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/Encoding.h"

namespace Platform {

class EncodingProvider {
 public:
  virtual ~EncodingProvider() = default;

  virtual std::shared_ptr<const Encoding> GetEncoding(int codePage) const = 0;
  virtual std::shared_ptr<const Encoding> GetEncoding(std::string_view name) const = 0;
  // The default asks the plain form and copies the result with the fallbacks.
  virtual std::shared_ptr<const Encoding> GetEncoding(int codePage, std::shared_ptr<const EncoderFallback> encoderFallback,
                                                      std::shared_ptr<const DecoderFallback> decoderFallback) const;
  virtual std::shared_ptr<const Encoding> GetEncoding(std::string_view name,
                                                      std::shared_ptr<const EncoderFallback> encoderFallback,
                                                      std::shared_ptr<const DecoderFallback> decoderFallback) const;
  virtual std::vector<EncodingInfo> GetEncodings() const { return {}; }
};

}  // namespace Platform
