// File: platform/Encoding.h
//
// Text encodings by Windows code page and by name: immutable Encoding objects handed out as
// std::shared_ptr<const Encoding>, with web names, preambles, encoder and decoder fallbacks, and
// stateful Encoder/Decoder objects for data that arrives in pieces. Text in and out is UTF-8; character counts are UTF-16 units.
//
// Code pages 65001 (UTF-8), 1200/1201 (UTF-16LE/BE), 12000/12001 (UTF-32LE/BE), 20127 (US-ASCII)
// and 28591 (ISO-8859-1) are always there; code page 0 is the default encoding (UTF-8 without
// preamble). Every other code page becomes reachable once a provider is registered, normally
// CodePagesEncodingProvider::Instance() at program start. The same page with equal fallbacks is
// always the same object.
//
// Example:
//   Encoding::RegisterProvider(CodePagesEncodingProvider::Instance());
//   std::string text = Encoding::GetEncoding(1252)->GetString(bytes);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/DecoderFallback.h"
#include "platform/EncoderFallback.h"

namespace Platform {

class Decoder;
class Encoder;
class EncodingInfo;
class EncodingProvider;

namespace EncodingInternal {
class Backend;
class EncodingRegistry;
}  // namespace EncodingInternal

class Encoding {
 public:
  // What DetectPreamble found: the encoding a byte-order mark announces and the mark's length.
  struct PreambleMatch {
    std::shared_ptr<const Encoding> encoding;
    size_t length = 0;
  };

  // ---- Registry (thread-safe) ------------------------------------------------------------

  // The encoding of codePage with its default fallbacks (UTF encodings: U+FFFD; other pages: "?").
  // Outside 0..65535: ArgumentOutOfRangeException ("codepage"); a page that is unknown, not
  // provided or not registered: NotSupportedException.
  static std::shared_ptr<const Encoding> GetEncoding(int codePage);
  // Null fallbacks: ArgumentNullException.
  static std::shared_ptr<const Encoding> GetEncoding(int codePage,
                                                     std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                     std::shared_ptr<const Platform::DecoderFallback> decoderFallback);
  // By name, without regard to case. An unknown or unregistered name: ArgumentException ("name").
  static std::shared_ptr<const Encoding> GetEncoding(std::string_view name);
  static std::shared_ptr<const Encoding> GetEncoding(std::string_view name,
                                                     std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                     std::shared_ptr<const Platform::DecoderFallback> decoderFallback);
  // As GetEncoding, but null where GetEncoding throws for the page or name.
  static std::shared_ptr<const Encoding> TryGetEncoding(int codePage);
  static std::shared_ptr<const Encoding> TryGetEncoding(int codePage,
                                                        std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                        std::shared_ptr<const Platform::DecoderFallback> decoderFallback);
  static std::shared_ptr<const Encoding> TryGetEncoding(std::string_view name);
  static std::shared_ptr<const Encoding> TryGetEncoding(std::string_view name,
                                                        std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                        std::shared_ptr<const Platform::DecoderFallback> decoderFallback);
  // The built-in encodings and those of the registered providers, by code page.
  static std::vector<EncodingInfo> GetEncodings();
  // Makes the provider's pages reachable through GetEncoding. Registering the same provider again
  // changes nothing. The provider must outlive every later lookup (providers are process-wide).
  static void RegisterProvider(const EncodingProvider& provider);

  // ---- The encodings every program has ---------------------------------------------------

  static const std::shared_ptr<const Encoding>& UTF8();     // with preamble: GetEncoding(65001)
  static const std::shared_ptr<const Encoding>& Default();  // UTF-8 without preamble: GetEncoding(0)
  static const std::shared_ptr<const Encoding>& ASCII();
  static const std::shared_ptr<const Encoding>& Latin1();
  static const std::shared_ptr<const Encoding>& Unicode();  // UTF-16LE
  static const std::shared_ptr<const Encoding>& BigEndianUnicode();
  static const std::shared_ptr<const Encoding>& UTF32();    // UTF-32LE

  // The byte-order mark at the start of bytes: UTF-8, UTF-32LE (tested before UTF-16LE),
  // UTF-16LE, UTF-16BE, UTF-32BE; empty when there is none.
  static std::optional<PreambleMatch> DetectPreamble(ByteSpan bytes);

  // ---- One encoding ----------------------------------------------------------------------

  int CodePage() const noexcept { return codePage_; }
  const std::string& WebName() const noexcept { return webName_; }
  bool IsSingleByte() const noexcept;
  // The byte-order mark this encoding announces itself with (empty for most pages).
  ByteSpan GetPreamble() const noexcept { return preamble_; }

  size_t GetByteCount(std::string_view text) const;
  Bytes GetBytes(std::string_view text) const;
  // Writes into bytes and returns the count; ArgumentException ("bytes") when it is too small.
  size_t GetBytes(std::string_view text, MutableByteSpan bytes) const;
  // UTF-16 units of GetString(bytes).
  size_t GetCharCount(ByteSpan bytes) const;
  std::string GetString(ByteSpan bytes) const;
  std::string GetString(const Bytes& bytes) const { return GetString(ByteSpan(bytes)); }
  // Upper bounds for charCount UTF-16 units and byteCount bytes; ArgumentOutOfRangeException for a
  // negative count or a result past the int range.
  int GetMaxByteCount(int charCount) const;
  int GetMaxCharCount(int byteCount) const;

  std::unique_ptr<Platform::Encoder> GetEncoder() const;
  std::unique_ptr<Platform::Decoder> GetDecoder() const;

  const std::shared_ptr<const Platform::EncoderFallback>& EncoderFallback() const noexcept { return encoderFallback_; }
  const std::shared_ptr<const Platform::DecoderFallback>& DecoderFallback() const noexcept { return decoderFallback_; }
  // This encoding with other fallbacks: the shared object for those fallbacks, except with a
  // counting decoder fallback, which gives a new object each time.
  std::shared_ptr<const Encoding> WithFallbacks(std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
                                                std::shared_ptr<const Platform::DecoderFallback> decoderFallback) const;

  // Same code page, same preamble and equal fallbacks.
  bool Equals(const Encoding& other) const noexcept;
  friend bool operator==(const Encoding& a, const Encoding& b) noexcept { return a.Equals(b); }

  // Made only by the registry.
  class Token {
    friend class EncodingInternal::EncodingRegistry;
    Token() = default;
  };
  Encoding(Token, int codePage, std::string webName, std::shared_ptr<const EncodingInternal::Backend> backend,
           Bytes preamble, std::shared_ptr<const Platform::EncoderFallback> encoderFallback,
           std::shared_ptr<const Platform::DecoderFallback> decoderFallback);
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

 private:
  int codePage_;
  std::string webName_;
  std::shared_ptr<const EncodingInternal::Backend> backend_;
  Bytes preamble_;
  std::shared_ptr<const Platform::EncoderFallback> encoderFallback_;
  std::shared_ptr<const Platform::DecoderFallback> decoderFallback_;
};

// One entry of GetEncodings.
class EncodingInfo {
 public:
  EncodingInfo(int codePage, std::string name) : codePage_(codePage), name_(std::move(name)) {}
  int CodePage() const noexcept { return codePage_; }
  // The web name.
  const std::string& Name() const noexcept { return name_; }
  std::shared_ptr<const Encoding> GetEncoding() const { return Encoding::GetEncoding(codePage_); }

 private:
  int codePage_;
  std::string name_;
};

}  // namespace Platform
