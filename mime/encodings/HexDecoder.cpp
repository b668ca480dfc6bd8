/*
 * Decodes percent escapes byte by byte with a three-state machine: state_ holds the state and
 * saved_ holds the byte after "%". Both keep their values across calls, so an escape split between
 * calls completes in the next one. An escape left open when input ends writes nothing.
 */
#include "mime/encodings/HexDecoder.h"

#include <algorithm>

#include "mime/encodings/CodecSupport.h"
#include "mime/utils/ByteExtensions.h"

namespace Missive::Encodings {

namespace ByteExt = Missive::Utils::ByteExtensions;

int32_t HexDecoder::EstimateOutputLength(int32_t inputLength) const {
  const int64_t n = std::max(inputLength, 0);
  // Held bytes may be written back: in state 2 one more byte gives "%", saved_ and that byte, 3 in
  // all.
  return Internal::SaturateEstimate(n + state_);
}

int32_t HexDecoder::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), false);
  Internal::OutputCursor out(output, false);
  for (const uint8_t c : input) {
    switch (state_) {
      case 0:
        if (c == '%') {
          state_ = 1;
        } else {
          out.Need(1);
          out.Put(c);
        }
        break;
      case 1:
        saved_ = c;
        state_ = 2;
        break;
      default:
        // Both bytes must be hex digits. Example: "%%41" reads "%", "%", "4", which is invalid and
        // written back, then "1" passes through.
        if (ByteExt::IsXDigit(saved_) && ByteExt::IsXDigit(c)) {
          out.Need(1);
          out.Put(static_cast<uint8_t>(ByteExt::ToXDigit(saved_) * 16 + ByteExt::ToXDigit(c)));
        } else {
          out.Need(3);
          out.Put('%');
          out.Put(saved_);
          out.Put(c);
        }
        state_ = 0;
        break;
    }
  }
  return out.Written();
}

void HexDecoder::Reset() {
  state_ = 0;
  saved_ = 0;
}

}  // namespace Missive::Encodings
