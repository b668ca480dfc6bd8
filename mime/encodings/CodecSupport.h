// File: mime/encodings/CodecSupport.h
//
// Internal to the codecs: the argument checks of the array forms, estimates that saturate instead
// of overflowing, and the bounded output cursor every codec core writes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace Missive::Encodings::Internal {

inline constexpr const char* EncodeOutputTooSmall = "The output buffer is not large enough to contain the encoded input.";
inline constexpr const char* DecodeOutputTooSmall = "The output buffer is not large enough to contain the decoded input.";

// The input length of a span form as an int: ArgumentOutOfRangeException ("length") beyond the int
// range, which no estimate could describe.
int32_t CheckedLength(std::span<const uint8_t> input);

// ArgumentException ("output", with the encoder's or the decoder's text) when outputSize < needed.
void RequireOutput(size_t outputSize, int64_t needed, bool encoding);

// An estimate computed in 64 bits, limited to the int range.
constexpr int32_t SaturateEstimate(int64_t value) noexcept {
  return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(value);
}

// Writes into a span and never past its end: every run of writes is preceded by Need(n), which
// raises ArgumentException ("output") when fewer than n bytes remain. The codecs call Need once per
// line or unit, so the checks cost nothing measurable.
class OutputCursor {
 public:
  OutputCursor(std::span<uint8_t> output, bool encoding) noexcept
      : begin_(output.data()), next_(output.data()), end_(output.data() + output.size()), encoding_(encoding) {}

  void Need(size_t count) const {
    if (static_cast<size_t>(end_ - next_) < count) {
      Overrun();
    }
  }
  size_t Remaining() const noexcept { return static_cast<size_t>(end_ - next_); }
  // Writes one byte; Need must have reserved it.
  void Put(uint8_t value) noexcept { *next_++ = value; }
  // The raw write position, for tight loops that reserved their room with Need.
  uint8_t* Data() noexcept { return next_; }
  void Advance(size_t count) noexcept { next_ += count; }
  int32_t Written() const noexcept { return static_cast<int32_t>(next_ - begin_); }

 private:
  [[noreturn]] void Overrun() const;

  uint8_t* begin_;
  uint8_t* next_;
  uint8_t* end_;
  bool encoding_;
};

}  // namespace Missive::Encodings::Internal
