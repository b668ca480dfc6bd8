// File: mime/encodings/UUEncoder.h
//
// The uuencode body encoder: lines of up to 45 input bytes, each a length character, the four
// characters of each triple and an LF. A 6-bit value v is written as v + 32, except 0, written as
// the grave accent, so the output holds no space. Encode writes complete lines only; Flush writes
// the unfinished line and the terminating line (a grave accent and LF). The "begin" and "end" lines
// around the body are the part writer's.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mime/encodings/IMimeEncoder.h"

namespace Missive::Encodings {

namespace Internal {
class OutputCursor;
}  // namespace Internal

class UUEncoder final : public IMimeEncoder {
 public:
  UUEncoder() = default;

  using IMimeEncoder::Encode;
  using IMimeEncoder::Flush;

  // (N + 2) / 45 x 62 + 64, where N counts the input with the bytes already held on the unfinished
  // line and pending: the initial-state bound for everything the next Flush could write.
  int32_t EstimateOutputLength(int32_t inputLength) const override;
  int32_t Encode(std::span<const uint8_t> input, std::span<uint8_t> output) override;
  int32_t Flush(std::span<const uint8_t> input, std::span<uint8_t> output) override;

 private:
  static constexpr int kBytesPerLine = 45;

  void EncodeInto(std::span<const uint8_t> input, Internal::OutputCursor& out);
  void WriteLine(Internal::OutputCursor& out);

  std::array<uint8_t, 60> line_{};  // the characters of the unfinished line
  uint8_t lineBytes_ = 0;           // input bytes encoded on it (0-45)
  uint8_t pending_[3] = {0, 0, 0};  // at most 2 between calls
  uint8_t pendingCount_ = 0;
};

}  // namespace Missive::Encodings
