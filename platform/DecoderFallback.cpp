/*
 * Implements the decoder fallbacks. Shared replacement and exception singletons are built once.
 * The replacement fallback checks its text once and caches its UTF-16 length. The exception
 * fallback turns an invalid sequence into DecoderFallbackException, and the counting fallback
 * tallies calls. The exception's message lists the offending bytes in hex through DescribeBytes.
 */
#include "platform/Format.h"
#include "platform/DecoderFallback.h"

#include <cstdio>

#include "platform/Wordings.h"
#include "platform/encoding/EncodingBackend.h"
#include "platform/encoding/Utf8.h"

namespace Platform {


const std::shared_ptr<const DecoderFallback>& DecoderFallback::ReplacementFallback() {
  // The shared_ptr is created on the first call and never destroyed, so the returned reference
  // stays valid even while other statics are torn down at exit. Its text is the constructor's
  // default, "?".
  static const auto* fallback = new std::shared_ptr<const DecoderFallback>(std::make_shared<DecoderReplacementFallback>());
  return *fallback;
}

const std::shared_ptr<const DecoderFallback>& DecoderFallback::ExceptionFallback() {
  static const auto* fallback = new std::shared_ptr<const DecoderFallback>(std::make_shared<DecoderExceptionFallback>());
  return *fallback;
}

DecoderReplacementFallback::DecoderReplacementFallback(std::string replacement)
    : replacement_(std::move(replacement)) {
  // Validated once here, so Fallback can append the text and return the cached length without
  // rechecking; "😀" yields 2 because it needs a surrogate pair.
  if (!EncodingInternal::IsValidUtf8(replacement_)) {
    throw ArgumentException(Wordings::EncodingInvalidReplacement, "replacement");
  }
  utf16Length_ = EncodingInternal::Utf16LengthOfValidUtf8(replacement_.data(), replacement_.size());
}

// The bytes and their index do not affect the result: every invalid sequence becomes the same
// text.
size_t DecoderReplacementFallback::Fallback(ByteSpan, std::ptrdiff_t, std::string* output) const {
  if (output) output->append(replacement_);
  return utf16Length_;
}

bool DecoderReplacementFallback::Equals(const DecoderFallback& other) const noexcept {
  const auto* same = dynamic_cast<const DecoderReplacementFallback*>(&other);
  // Two replacement fallbacks are equal when their texts match, even if they are different
  // objects.
  return same && same->replacement_ == replacement_;
}

size_t DecoderExceptionFallback::Fallback(ByteSpan bytesUnknown, std::ptrdiff_t index, std::string*) const {
  throw DecoderFallbackException(Bytes(bytesUnknown.begin(), bytesUnknown.end()), index);
}

bool DecoderExceptionFallback::Equals(const DecoderFallback& other) const noexcept {
  return dynamic_cast<const DecoderExceptionFallback*>(&other) != nullptr;
}

size_t DecoderCountingFallback::Fallback(ByteSpan, std::ptrdiff_t, std::string* output) const {
  // Counts even when output is null, so a GetCharCount pass advances the counter just as a
  // decoding pass does; relaxed order makes this a plain tally that orders no other memory.
  count_.fetch_add(1, std::memory_order_relaxed);
  if (output) output->push_back('?');
  // One "?" is one UTF-16 unit, matching MaxCharCount.
  return 1;
}

namespace {

// Writes each byte as "[XX]" in upper-case hex, at most 20 of them; a longer list gets " ..."
// appended, so 25 bytes give 20 cells and the marker.
std::string DescribeBytes(const Bytes& bytes) {
  std::string text;
  size_t shown = 0;
  for (; shown < bytes.size() && shown < 20; ++shown) {
    // Eight chars hold "[XX]" and its terminator.
    char cell[8];
    std::snprintf(cell, sizeof cell, "[%02X]", bytes[shown]);
    text += cell;
  }
  if (shown < bytes.size()) text += " ...";
  return text;
}

}  // namespace

// The message is formatted from the parameter before bytesUnknown is moved into the member,
// because the base class is initialized first.
DecoderFallbackException::DecoderFallbackException(Bytes bytesUnknown, std::ptrdiff_t index)
    : ArgumentException(Format(Wordings::DecoderFallbackBytes, DescribeBytes(bytesUnknown), std::to_string(index))),
      bytesUnknown_(std::move(bytesUnknown)),
      index_(index) {}

}  // namespace Platform
