// File: mime/encodings/QuotedPrintableEncoder.h
//
// The quoted-printable body encoder. It always holds back the last byte it has seen, since whether
// a space or tab must be escaped depends on what follows it. Input CR LF becomes LF; a space or tab
// before a line end is escaped (=20, =09); a soft break ("=" LF) follows the write that brings the
// column to the line limit minus one, so escapes and the bytes before a line end may run a line
// past the limit by the width of what was written last.
//
// A bare CR is written as "=0D" and is followed by the same soft-break test, so a CR-only text
// (one that the best-encoding choice sends here) breaks into lines like any other.
// A flushed body that does not end with a line break ends with a soft break; an empty body, or
// one that ends with a line break, gains nothing.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeEncoder.h"

namespace Missive::Encodings {

class QuotedPrintableEncoder final : public IMimeEncoder {
 public:
  // maxLineLength: 60 to 998, else ArgumentOutOfRangeException ("maxLineLength"); the limit used
  // is at most 76.
  explicit QuotedPrintableEncoder(int32_t maxLineLength);

  using IMimeEncoder::Encode;
  using IMimeEncoder::Flush;

  // With m = n + 1 when a byte is pending (else n), L the limit and t = L / 3: the larger of
  // m / t x (L + 1) + (m mod t) x 3 + 2 and 3m + 2s + 2, where s bounds the soft breaks from the
  // current column (limits divisible by 3, and a column already past 0, break sooner than the
  // first formula allows for).
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  int32_t Flush(std::span<const uint8_t> input, std::span<uint8_t> output) override;

  int32_t MaxLineLength() const noexcept { return maxLineLength_; }

 private:
  void EncodeInto(std::span<const uint8_t> input, uint8_t* out, size_t capacity, size_t& written);

  int32_t maxLineLength_;
  int32_t column_ = 0;
  int32_t pending_ = -1;  // the byte held back, -1 when none
};

}  // namespace Missive::Encodings
