/*
 * Implements the encoder fallbacks. Shared replacement and exception singletons are built once.
 * The replacement fallback validates its UTF-8 text once and hands back that same text for every
 * unencodable character. The exception fallback throws EncoderFallbackException, whose message
 * names the character as UTF-16 escapes along with its index.
 */
#include "platform/Format.h"
#include "platform/EncoderFallback.h"

#include <cstdio>

#include "platform/Wordings.h"
#include "platform/encoding/EncodingBackend.h"
#include "platform/encoding/Utf8.h"

namespace Platform {


const std::shared_ptr<const EncoderFallback>& EncoderFallback::ReplacementFallback() {
  // Allocated on the first call and never destroyed, so the reference stays valid through static
  // teardown.
  static const auto* fallback = new std::shared_ptr<const EncoderFallback>(std::make_shared<EncoderReplacementFallback>());
  return *fallback;
}

const std::shared_ptr<const EncoderFallback>& EncoderFallback::ExceptionFallback() {
  static const auto* fallback = new std::shared_ptr<const EncoderFallback>(std::make_shared<EncoderExceptionFallback>());
  return *fallback;
}

EncoderReplacementFallback::EncoderReplacementFallback(std::string replacement)
    : replacement_(std::move(replacement)) {
  // Invalid UTF-8 is rejected up front, and the UTF-16 length is cached alongside the text.
  if (!EncodingInternal::IsValidUtf8(replacement_)) {
    throw ArgumentException(Wordings::EncodingInvalidReplacement, "replacement");
  }
  utf16Length_ = EncodingInternal::Utf16LengthOfValidUtf8(replacement_.data(), replacement_.size());
}

// Returns a reference to the stored text, which lives as long as the fallback; the character and
// index do not affect it.
const std::string& EncoderReplacementFallback::Fallback(char32_t, size_t) const { return replacement_; }

bool EncoderReplacementFallback::Equals(const EncoderFallback& other) const noexcept {
  const auto* same = dynamic_cast<const EncoderReplacementFallback*>(&other);
  return same && same->replacement_ == replacement_;
}

const std::string& EncoderExceptionFallback::Fallback(char32_t character, size_t index) const {
  throw EncoderFallbackException(character, index);
}

bool EncoderExceptionFallback::Equals(const EncoderFallback& other) const noexcept {
  return dynamic_cast<const EncoderExceptionFallback*>(&other) != nullptr;
}

namespace {

std::string DescribeCharacter(char32_t c) {
  // 32 chars fit the longest output, twelve characters plus the terminator.
  char text[32];
  if (c >= 0x10000) {
    char32_t v = c - 0x10000;
    std::snprintf(text, sizeof text, "\\u%04X\\u%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
  }
  return text;
}

}  // namespace

// The base class is initialized first, so the message is formatted from the raw parameters.
EncoderFallbackException::EncoderFallbackException(char32_t charUnknown, size_t index)
    : ArgumentException(Format(Wordings::EncoderFallbackCharacter, DescribeCharacter(charUnknown), std::to_string(index))),
      charUnknown_(charUnknown),
      index_(index) {}

}  // namespace Platform
