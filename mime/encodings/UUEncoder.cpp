/*
 * Bytes gather in pending_ until three are held; each triple becomes four characters at its slot
 * in line_, and WriteLine sends the line through the output cursor once lineBytes_ reaches 45.
 * Encode and Flush both check the output span against the estimate and then run EncodeInto. Flush
 * then pads the last triple and writes the short line and the terminating line. It leaves
 * lineBytes_ and pendingCount_ at zero, so the same encoder can start another body.
 */
#include "mime/encodings/UUEncoder.h"

#include <algorithm>
#include <cstring>

#include "mime/encodings/CodecSupport.h"

namespace Missive::Encodings {

namespace {

constexpr uint8_t Encode6(uint32_t value) noexcept {
  // Only the low six bits count, so callers may pass unmasked values such as in[2].
  value &= 0x3F;
  return value == 0 ? uint8_t{'`'} : static_cast<uint8_t>(value + 32);
}

void EncodeTriple(const uint8_t* in, uint8_t* out) noexcept {
  out[0] = Encode6(in[0] >> 2);
  out[1] = Encode6(((in[0] & 0x03u) << 4) | (in[1] >> 4));
  out[2] = Encode6(((in[1] & 0x0Fu) << 2) | (in[2] >> 6));
  out[3] = Encode6(in[2]);
}

}  // namespace

int32_t UUEncoder::EstimateOutputLength(int32_t inputLength) const {
  // Example: a fresh encoder given 45 bytes gets (45 + 2) / 45 = 1 line of 62 plus 64, so 126;
  // given 0 bytes it gets 64.
  const int64_t n = static_cast<int64_t>(std::max(inputLength, 0)) + lineBytes_ + pendingCount_;
  return Internal::SaturateEstimate((n + 2) / kBytesPerLine * 62 + 64);
}

void UUEncoder::WriteLine(Internal::OutputCursor& out) {
  // Four characters per started triple: 45 bytes give 60 and a flushed 10 give 16; the 2 extra
  // reserved bytes are the length character and the LF.
  const size_t characters = (lineBytes_ + 2u) / 3u * 4u;
  out.Need(characters + 2);
  out.Put(Encode6(lineBytes_));
  std::memcpy(out.Data(), line_.data(), characters);
  out.Advance(characters);
  out.Put('\n');
  lineBytes_ = 0;
}

void UUEncoder::EncodeInto(std::span<const uint8_t> input, Internal::OutputCursor& out) {
  for (const uint8_t c : input) {
    pending_[pendingCount_++] = c;
    if (pendingCount_ < 3) continue;
    EncodeTriple(pending_, line_.data() + lineBytes_ / 3 * 4);
    lineBytes_ = static_cast<uint8_t>(lineBytes_ + 3);
    pendingCount_ = 0;
    if (lineBytes_ == kBytesPerLine) {
      WriteLine(out);
    }
  }
}

int32_t UUEncoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  Internal::OutputCursor out(output, true);
  EncodeInto(input, out);
  return out.Written();
}

int32_t UUEncoder::Flush(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  Internal::OutputCursor out(output, true);
  EncodeInto(input, out);
  if (pendingCount_ > 0) {
    // Padded with zero bytes to a triple; the length character gives the real count.
    std::fill(pending_ + pendingCount_, pending_ + 3, uint8_t{0});
    EncodeTriple(pending_, line_.data() + lineBytes_ / 3 * 4);
    // lineBytes_ grows by the real count rather than 3, so the length character is right while
    // WriteLine still rounds up to the padded triple's four characters.
    lineBytes_ = static_cast<uint8_t>(lineBytes_ + pendingCount_);
    pendingCount_ = 0;
  }
  if (lineBytes_ > 0) {
    WriteLine(out);
  }
  out.Need(2);
  out.Put('`');
  out.Put('\n');
  return out.Written();
}

}  // namespace Missive::Encodings
