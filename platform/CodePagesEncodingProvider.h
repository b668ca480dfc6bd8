// File: platform/CodePagesEncodingProvider.h
//
// The provider of every code page beyond the built-in ones (the Windows, IBM, ISO, Mac and CJK
// pages; see the folder README for the list and which backend serves each). Its GetEncoding
// answers null for a page or name it does not provide, whether or not it is registered.
#pragma once

#include "platform/EncodingProvider.h"

namespace Platform {

class CodePagesEncodingProvider final : public EncodingProvider {
 public:
  // The one instance (process-wide, never destroyed).
  static const CodePagesEncodingProvider& Instance();

  using EncodingProvider::GetEncoding;
  std::shared_ptr<const Encoding> GetEncoding(int codePage) const override;
  std::shared_ptr<const Encoding> GetEncoding(std::string_view name) const override;
  std::shared_ptr<const Encoding> GetEncoding(int codePage, std::shared_ptr<const EncoderFallback> encoderFallback,
                                              std::shared_ptr<const DecoderFallback> decoderFallback) const override;
  std::vector<EncodingInfo> GetEncodings() const override;

 private:
  CodePagesEncodingProvider() = default;
};

}  // namespace Platform
