/*
 * Decodes uuencoded data as a resumable state machine. States 0 to 6 count the matched characters
 * of "begin " at a line start and then skip the rest of that line. kPayload reads each line's
 * length character, then groups of four characters that become three bytes. kEnded stops all
 * output after a zero-length line. All of this state persists between Decode calls. Reset restores
 * the constructor's starting state, and payloadOnly starts in kPayload, with no begin line
 * expected.
 */
#include "mime/encodings/UUDecoder.h"

#include <algorithm>

#include "mime/encodings/CodecSupport.h"

namespace Missive::Encodings {

namespace {

// Space and "`" both map to 0: 96 - 32 = 64, and 64 & 63 = 0.
constexpr uint8_t Value(uint8_t c) noexcept { return static_cast<uint8_t>((c - 32) & 63); }

constexpr char kBegin[] = "begin ";

}  // namespace

UUDecoder::UUDecoder(bool payloadOnly) noexcept
    : initialState_(payloadOnly ? kPayload : 0), state_(initialState_) {}

int32_t UUDecoder::EstimateOutputLength(int32_t inputLength) const {
  return Internal::SaturateEstimate(static_cast<int64_t>(std::max(inputLength, 0)) + 3);
}

int32_t UUDecoder::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), false);
  Internal::OutputCursor out(output, false);
  // After the end line, every call returns 0 without reading its input.
  if (state_ == kEnded) {
    return 0;
  }
  size_t i = 0;
  const size_t n = input.size();

  // Scanning for the "begin " line.
  while (i < n && state_ < kPayload) {
    const uint8_t c = input[i++];
    // "begin " is matched, so the rest of the line is skipped up to its LF.
    if (state_ == 6) {
      if (c == '\n') {
        state_ = kPayload;
        lineStart_ = true;
      }
    } else if (state_ == 0) {
      // A "b" starts a match only right after LF; previous_ is kept across calls.
      if (c == 'b' && previous_ == '\n') state_ = 1;
    } else if (c == static_cast<uint8_t>(kBegin[state_])) {
      ++state_;
    } else {
      state_ = 0;
    }
    previous_ = c;
  }

  while (i < n && state_ == kPayload) {
    const uint8_t c = input[i++];
    // CR is skipped, so CR LF and LF lines decode alike.
    if (c == '\r') continue;
    if (c == '\n') {
      lineStart_ = true;
      continue;
    }
    // A character is read as a length at a line start, or once the line's declared bytes are all
    // written.
    if (lineStart_ || lineRemaining_ == 0) {
      // The length character of a line.
      lineStart_ = false;
      // For example "M" is 77, and 77 - 32 = 45 bytes on the line.
      lineRemaining_ = Value(c);
      quad_ = 0;
      quadCount_ = 0;
      if (lineRemaining_ == 0) {
        state_ = kEnded;
      }
      continue;
    }
    // Four 6-bit values build 24 bits, which are split high byte first.
    quad_ = (quad_ << 6) | Value(c);
    if (++quadCount_ < 4) continue;
    const uint8_t bytes[3] = {static_cast<uint8_t>(quad_ >> 16), static_cast<uint8_t>(quad_ >> 8),
                              static_cast<uint8_t>(quad_)};
    // The last group may carry filler, so only the bytes the length still allows are written: 1
    // when 1 remains.
    const uint8_t take = std::min<uint8_t>(lineRemaining_, 3);
    out.Need(take);
    for (uint8_t k = 0; k < take; ++k) out.Put(bytes[k]);
    lineRemaining_ = static_cast<uint8_t>(lineRemaining_ - take);
    quad_ = 0;
    quadCount_ = 0;
  }
  return out.Written();
}

void UUDecoder::Reset() {
  state_ = initialState_;
  previous_ = '\n';
  lineStart_ = true;
  quad_ = 0;
  quadCount_ = 0;
  lineRemaining_ = 0;
}

}  // namespace Missive::Encodings
