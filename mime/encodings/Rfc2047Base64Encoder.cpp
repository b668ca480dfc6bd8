/*
 * Encodes the B payload as padded base64 in one call with no state. Each full 3-byte group goes
 * through EncodeTriple, and a 1- or 2-byte tail goes through EncodeTail; each writes 4 characters.
 */
#include "mime/encodings/Rfc2047Base64Encoder.h"

#include <algorithm>

#include "mime/encodings/Base64Alphabet.h"
#include "mime/encodings/CodecSupport.h"

namespace Missive::Encodings {

int32_t Rfc2047Base64Encoder::EstimateOutputLength(int32_t inputLength) const {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 x 4 = 8.
  return Internal::SaturateEstimate((static_cast<int64_t>(std::max(inputLength, 0)) + 2) / 3 * 4);
}

int32_t Rfc2047Base64Encoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) const {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  Internal::OutputCursor out(output, true);
  const uint8_t* in = input.data();
  size_t left = input.size();
  for (; left >= 3; left -= 3, in += 3) {
    out.Need(4);
    Internal::EncodeTriple(in[0], in[1], in[2], out.Data());
    out.Advance(4);
  }
  // left is 1 or 2 here; the test shows "f" becoming "Zg==".
  if (left > 0) {
    out.Need(4);
    Internal::EncodeTail(in, static_cast<int>(left), out.Data());
    out.Advance(4);
  }
  return out.Written();
}

}  // namespace Missive::Encodings
