/*
 * Percent-encodes every byte that ByteExtensions::IsAttrChar rejects and keeps no state between
 * calls.
 */
#include "mime/encodings/HexEncoder.h"

#include <algorithm>

#include "mime/encodings/CodecSupport.h"
#include "mime/utils/ByteExtensions.h"

namespace Missive::Encodings {

namespace ByteExt = Missive::Utils::ByteExtensions;

int32_t HexEncoder::EstimateOutputLength(int32_t inputLength) const {
  // At most three output bytes per input byte.
  return Internal::SaturateEstimate(static_cast<int64_t>(std::max(inputLength, 0)) * 3);
}

int32_t HexEncoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  Internal::OutputCursor out(output, true);
  for (const uint8_t c : input) {
    // Three bytes are reserved even for a literal byte; RequireOutput already ensured 3n, so this
    // never throws.
    out.Need(3);
    if (ByteExt::IsAttrChar(c)) {
      out.Put(c);
    } else {
      out.Put('%');
      // Example: 0xC3 splits into nibbles 0xC and 0x3, giving "%C3".
      out.Put(static_cast<uint8_t>(ByteExt::HexDigits[c >> 4]));
      out.Put(static_cast<uint8_t>(ByteExt::HexDigits[c & 0x0F]));
    }
  }
  return out.Written();
}

}  // namespace Missive::Encodings
