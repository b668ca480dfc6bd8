// File: mime/encodings/Rfc2047QuotedPrintableEncoder.h
//
// The Q payload of an RFC 2047 encoded word: a space becomes "_", the bytes that are safe for the
// mode stay as they are, every other byte becomes "=" and two upper-case hex digits.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IRfc2047Encoder.h"
#include "mime/utils/ByteExtensions.h"

namespace Missive::Encodings {

// Where the encoded word stands: in a phrase (display names) or in unstructured text.
enum class QEncodeMode : int32_t { ForPhrase = 0, ForText = 1 };

class Rfc2047QuotedPrintableEncoder final : public IRfc2047Encoder {
 public:
  explicit Rfc2047QuotedPrintableEncoder(QEncodeMode mode) noexcept;

  using IRfc2047Encoder::Encode;

  char Encoding() const noexcept override { return 'q'; }
  // 3n.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) const override;

 private:
  Utils::CharType mask_;  // IsEncodedPhraseSafe or IsEncodedWordSafe
};

}  // namespace Missive::Encodings
