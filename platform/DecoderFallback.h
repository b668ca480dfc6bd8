// File: platform/DecoderFallback.h
//
// What a decoder does with bytes that are not valid in its encoding: raise
// DecoderFallbackException (DecoderExceptionFallback), put a given text in their place
// (DecoderReplacementFallback) or put "?" there and count them (DecoderCountingFallback).
//
// A decoder hands the fallback one invalid byte sequence at a time, as its backend delimits it
// (UTF-8: one maximal subpart; glibc pages: one byte; an incomplete tail at flush: the whole tail).
// Fallbacks are immutable and shared, except the counting one, whose counter the caller reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Exception.h"

namespace Platform {

class DecoderFallback {
 public:
  virtual ~DecoderFallback() = default;

  // The most UTF-16 units one invalid sequence turns into.
  virtual int MaxCharCount() const noexcept = 0;
  // Handles one invalid sequence found at index (relative to the bytes of the current call; bytes
  // held from an earlier call give a negative index): appends the replacement to output (UTF-8;
  // nothing when output is null) and returns its length in UTF-16 units, or throws.
  virtual size_t Fallback(ByteSpan bytesUnknown, std::ptrdiff_t index, std::string* output) const = 0;
  // Equal fallbacks behave alike; a counting fallback equals only itself.
  virtual bool Equals(const DecoderFallback& other) const noexcept = 0;
  // False for fallbacks with their own state: encodings using them are never shared.
  virtual bool IsShareable() const noexcept { return true; }
  // "System.Text.DecoderReplacementFallback" and so on.
  virtual std::string TypeName() const = 0;

  // "?" for every invalid sequence.
  static const std::shared_ptr<const DecoderFallback>& ReplacementFallback();
  static const std::shared_ptr<const DecoderFallback>& ExceptionFallback();
};

class DecoderReplacementFallback : public DecoderFallback {
 public:
  // replacement is UTF-8; invalid UTF-8 is ArgumentException ("replacement").
  explicit DecoderReplacementFallback(std::string replacement = "?");

  const std::string& DefaultString() const noexcept { return replacement_; }
  int MaxCharCount() const noexcept override { return static_cast<int>(utf16Length_); }
  size_t Fallback(ByteSpan bytesUnknown, std::ptrdiff_t index, std::string* output) const override;
  bool Equals(const DecoderFallback& other) const noexcept override;
  std::string TypeName() const override { return "System.Text.DecoderReplacementFallback"; }

 private:
  std::string replacement_;
  size_t utf16Length_;
};

class DecoderExceptionFallback : public DecoderFallback {
 public:
  int MaxCharCount() const noexcept override { return 0; }
  [[noreturn]] size_t Fallback(ByteSpan bytesUnknown, std::ptrdiff_t index, std::string* output) const override;
  bool Equals(const DecoderFallback& other) const noexcept override;
  std::string TypeName() const override { return "System.Text.DecoderExceptionFallback"; }
};

// Yields one "?" per invalid sequence and adds 1 to its counter. Thread-safe, but meant for one
// caller at a time: the count is only meaningful to whoever reset it.
class DecoderCountingFallback : public DecoderFallback {
 public:
  DecoderCountingFallback() = default;

  int InvalidCount() const noexcept { return count_.load(std::memory_order_relaxed); }
  void ResetInvalidCount() const noexcept { count_.store(0, std::memory_order_relaxed); }

  int MaxCharCount() const noexcept override { return 1; }
  size_t Fallback(ByteSpan bytesUnknown, std::ptrdiff_t index, std::string* output) const override;
  bool Equals(const DecoderFallback& other) const noexcept override { return this == &other; }
  bool IsShareable() const noexcept override { return false; }
  std::string TypeName() const override { return "Platform.Text.DecoderCountingFallback"; }

 private:
  mutable std::atomic<int> count_{0};
};

// Raised by the exception fallback: "Unable to translate bytes [C3] at index 0 from specified code
// page to Unicode." (at most 20 bytes are named, then " ...").
class DecoderFallbackException : public ArgumentException {
 public:
  DecoderFallbackException(Bytes bytesUnknown, std::ptrdiff_t index);

  const Bytes& BytesUnknown() const noexcept { return bytesUnknown_; }
  std::ptrdiff_t Index() const noexcept { return index_; }
  std::string TypeName() const override { return "System.Text.DecoderFallbackException"; }

 private:
  Bytes bytesUnknown_;
  std::ptrdiff_t index_;
};

}  // namespace Platform
