/*
 * Implements the codecs' shared argument checks and the (array, start index, length) entry points
 * of the three codec interfaces. Each array form validates the slice with
 * ArgumentValidator::Slice, checks the output against the estimate for length, and then calls the
 * span form. The span form repeats the output check with the slice's own length. Output errors
 * name the parameter "output" and use the encode or decode text.
 */
#include "mime/encodings/CodecSupport.h"

#include "mime/encodings/IMimeDecoder.h"
#include "mime/encodings/IMimeEncoder.h"
#include "mime/encodings/IRfc2047Encoder.h"
#include "mime/utils/ArgumentValidator.h"
#include "platform/Exception.h"

namespace Missive::Encodings {

namespace Internal {

int32_t CheckedLength(std::span<const uint8_t> input) {
  // Refusing sizes past the int range keeps the cast below from wrapping to a negative length.
  if (input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw Platform::ArgumentOutOfRangeException("length");
  }
  return static_cast<int32_t>(input.size());
}

void RequireOutput(size_t outputSize, int64_t needed, bool encoding) {
  // needed is cast to unsigned only after it is known to be positive; a zero estimate never
  // throws, even for an empty output.
  if (needed > 0 && outputSize < static_cast<uint64_t>(needed)) {
    throw Platform::ArgumentException(encoding ? EncodeOutputTooSmall : DecodeOutputTooSmall, "output");
  }
}

void OutputCursor::Overrun() const {
  // Overrun is the only throw of OutputCursor, kept out of line so Need stays small.
  throw Platform::ArgumentException(encoding_ ? EncodeOutputTooSmall : DecodeOutputTooSmall, "output");
}

}  // namespace Internal

int32_t IMimeEncoder::Encode(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                             std::span<uint8_t> output) {
  // Slice reports "startIndex" before "length", and both come before the output check, the order
  // the tests expect.
  auto slice = Utils::ArgumentValidator::Slice(input, startIndex, length);
  // Checked against the estimate for length before the virtual call, so a short output is refused
  // before any encoder state changes.
  Internal::RequireOutput(output.size(), EstimateOutputLength(length), true);
  return Encode(slice, output);
}

int32_t IMimeEncoder::Flush(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                            std::span<uint8_t> output) {
  auto slice = Utils::ArgumentValidator::Slice(input, startIndex, length);
  Internal::RequireOutput(output.size(), EstimateOutputLength(length), true);
  return Flush(slice, output);
}

int32_t IMimeDecoder::Decode(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                             std::span<uint8_t> output) {
  auto slice = Utils::ArgumentValidator::Slice(input, startIndex, length);
  Internal::RequireOutput(output.size(), EstimateOutputLength(length), false);
  return Decode(slice, output);
}

// The same three steps as above, on a const encoder.
int32_t IRfc2047Encoder::Encode(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                                std::span<uint8_t> output) const {
  auto slice = Utils::ArgumentValidator::Slice(input, startIndex, length);
  Internal::RequireOutput(output.size(), EstimateOutputLength(length), true);
  return Encode(slice, output);
}

}  // namespace Missive::Encodings
