// File: platform/EncoderFallback.h
//
// What an encoder does with a character its code page cannot represent: raise
// EncoderFallbackException (EncoderExceptionFallback) or encode a given text in its place
// (EncoderReplacementFallback). There are no best-fit mappings: a character is never silently
// turned into a look-alike.
//
// Text is UTF-8. A character is one code point (a surrogate pair in UTF-16 terms is one
// character); an invalid UTF-8 sequence in the text counts as one character, reported as U+FFFD.
// Indexes are UTF-16 units from the start of the current call's text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Exception.h"

namespace Platform {

class EncoderFallback {
 public:
  virtual ~EncoderFallback() = default;

  // The most UTF-16 units one unencodable character turns into.
  virtual int MaxCharCount() const noexcept = 0;
  // The text (UTF-8) to encode in place of character at index, or throws.
  virtual const std::string& Fallback(char32_t character, size_t index) const = 0;
  virtual bool Equals(const EncoderFallback& other) const noexcept = 0;
  virtual std::string TypeName() const = 0;

  // "?" for every unencodable character.
  static const std::shared_ptr<const EncoderFallback>& ReplacementFallback();
  static const std::shared_ptr<const EncoderFallback>& ExceptionFallback();
};

class EncoderReplacementFallback : public EncoderFallback {
 public:
  // replacement is UTF-8; invalid UTF-8 is ArgumentException ("replacement"). A replacement the
  // code page cannot encode makes encoding fail with ArgumentException (recursive fallback).
  explicit EncoderReplacementFallback(std::string replacement = "?");

  const std::string& DefaultString() const noexcept { return replacement_; }
  int MaxCharCount() const noexcept override { return static_cast<int>(utf16Length_); }
  const std::string& Fallback(char32_t character, size_t index) const override;
  bool Equals(const EncoderFallback& other) const noexcept override;
  std::string TypeName() const override { return "System.Text.EncoderReplacementFallback"; }

 private:
  std::string replacement_;
  size_t utf16Length_;
};

class EncoderExceptionFallback : public EncoderFallback {
 public:
  int MaxCharCount() const noexcept override { return 0; }
  [[noreturn]] const std::string& Fallback(char32_t character, size_t index) const override;
  bool Equals(const EncoderFallback& other) const noexcept override;
  std::string TypeName() const override { return "System.Text.EncoderExceptionFallback"; }
};

// Raised by the exception fallback: "Unable to translate Unicode character \\u00E9 at index 3 to
// specified code page." (a supplementary character is named by its two UTF-16 units).
class EncoderFallbackException : public ArgumentException {
 public:
  EncoderFallbackException(char32_t charUnknown, size_t index);

  char32_t CharUnknown() const noexcept { return charUnknown_; }
  size_t Index() const noexcept { return index_; }
  std::string TypeName() const override { return "System.Text.EncoderFallbackException"; }

 private:
  char32_t charUnknown_;
  size_t index_;
};

}  // namespace Platform
