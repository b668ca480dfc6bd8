// File: mime/encodings/QuotedPrintableDecoder.h
//
// The quoted-printable decoder, for bodies and (with underscores read as spaces) for the Q payload
// of encoded words. Soft breaks ("=" LF or "=" CR LF) vanish; an invalid escape is written back as
// it was.
#pragma once

#include <cstdint>
#include <span>

#include "mime/encodings/IMimeDecoder.h"

namespace Missive::Encodings {

class QuotedPrintableDecoder final : public IMimeDecoder {
 public:
  explicit QuotedPrintableDecoder(bool underscoreIsSpace = false) noexcept : underscoreIsSpace_(underscoreIsSpace) {}

  using IMimeDecoder::Decode;

  // n, plus 1 after "=", plus 2 after "=" CR or "=" and one hex digit.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  void Reset() override;

 private:
  enum class State : uint8_t { PassThrough = 0, AfterEquals = 1, AfterEqualsCr = 2, AfterFirstDigit = 3 };

  bool underscoreIsSpace_;
  State state_ = State::PassThrough;
  uint8_t saved_ = 0;
};

}  // namespace Missive::Encodings
