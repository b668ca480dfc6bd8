// File: platform/encoding/EncodingBackend.h
//
// The seam between Platform::Encoding and the code that converts: a Backend per code page makes
// stateful DecoderCore/EncoderCore objects, which write into a DecodeSink/EncodeSink. Sinks either
// collect the output (UTF-8 text, bytes) or only count it (UTF-16 units, bytes), and route invalid
// input to the caller's fallback. Internal to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/DecoderFallback.h"
#include "platform/EncoderFallback.h"
#include "platform/encoding/Utf8.h"

namespace Platform::EncodingInternal {

class DecodeSink {
 public:
  // output null: count UTF-16 units only.
  DecodeSink(const DecoderFallback& fallback, std::string* output) : fallback_(fallback), output_(output) {}

  bool Counting() const noexcept { return output_ == nullptr; }
  std::string* Output() const noexcept { return output_; }

  // Complete, valid UTF-8.
  void Append(const char* utf8, size_t n) {
    if (output_) {
      output_->append(utf8, n);
    } else {
      count_ += Utf16LengthOfValidUtf8(utf8, n);
    }
  }
  void AppendCodePoint(char32_t c) {
    if (output_) {
      AppendUtf8(*output_, c);
    } else {
      count_ += Utf16Length(c);
    }
  }
  // For counting paths that know the UTF-16 length of what they would append.
  void AddUtf16Count(size_t units) noexcept { count_ += units; }
  // One invalid byte sequence starting at index (relative to the current call's bytes).
  void Invalid(ByteSpan bytes, std::ptrdiff_t index) { count_ += fallback_.Fallback(bytes, index, output_); }

  size_t Utf16Count() const noexcept { return count_; }

 private:
  const DecoderFallback& fallback_;
  std::string* output_;
  size_t count_ = 0;
};

class EncodeSink {
 public:
  // output null: count bytes only.
  EncodeSink(const EncoderFallback& fallback, Bytes* output) : fallback_(fallback), output_(output) {}

  void Append(const uint8_t* bytes, size_t n) {
    if (output_) output_->insert(output_->end(), bytes, bytes + n);
    count_ += n;
  }
  void Append(uint8_t byte) {
    if (output_) output_->push_back(byte);
    ++count_;
  }
  // The replacement (UTF-8) for an unencodable character at UTF-16 index, or throws.
  const std::string& Fallback(char32_t character, size_t index) const { return fallback_.Fallback(character, index); }

  size_t Count() const noexcept { return count_; }

 private:
  const EncoderFallback& fallback_;
  Bytes* output_;
  size_t count_ = 0;
};

class DecoderCore {
 public:
  virtual ~DecoderCore() = default;
  // Decodes bytes, keeping an incomplete final sequence for the next call unless flush; at flush
  // an incomplete tail reaches the fallback once and the core is back in its initial state.
  virtual void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) = 0;
  virtual void Reset() = 0;
  // An independent copy with the same pending state.
  virtual std::unique_ptr<DecoderCore> Clone() const = 0;
};

class EncoderCore {
 public:
  virtual ~EncoderCore() = default;
  // Encodes text (UTF-8 whose incomplete final sequence the caller holds back unless flush; other
  // invalid sequences are characters for the fallback). At flush a stateful encoding returns to
  // its initial state (ISO-2022-JP writes ESC ( B).
  virtual void Encode(std::string_view text, bool flush, EncodeSink& sink) = 0;
  virtual void Reset() = 0;
  virtual std::unique_ptr<EncoderCore> Clone() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<DecoderCore> NewDecoder() const = 0;
  virtual std::unique_ptr<EncoderCore> NewEncoder() const = 0;
  virtual bool IsSingleByte() const noexcept = 0;
  // Upper bounds before fallbacks, for GetMaxByteCount and GetMaxCharCount.
  virtual int64_t MaxByteCount(int64_t charCount) const noexcept = 0;
  virtual int64_t MaxCharCount(int64_t byteCount) const noexcept = 0;
  // One-shot conversions; backends with a faster stateless path override them.
  virtual void DecodeAll(ByteSpan bytes, DecodeSink& sink) const { NewDecoder()->Decode(bytes, true, sink); }
  virtual void EncodeAll(std::string_view text, EncodeSink& sink) const { NewEncoder()->Encode(text, true, sink); }
};


// Raises the ArgumentException of a replacement text the code page cannot encode.
[[noreturn]] void ThrowRecursiveFallback(char32_t character);

// Length of the final incomplete-but-valid UTF-8 sequence of text (0-3), which an encoder keeps
// for the next call.
size_t IncompleteUtf8Tail(std::string_view text);

}  // namespace Platform::EncodingInternal
