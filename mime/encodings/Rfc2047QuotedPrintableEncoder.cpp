/*
 * Encodes the Q payload in one stateless pass. The mode chosen in the constructor fixes which
 * bytes stay literal, a space becomes "_", and every other byte becomes a 3-character escape, so
 * 3n bounds the output.
 */
#include "mime/encodings/Rfc2047QuotedPrintableEncoder.h"

#include <algorithm>

#include "mime/encodings/CodecSupport.h"

namespace Missive::Encodings {

namespace ByteExt = Missive::Utils::ByteExtensions;

Rfc2047QuotedPrintableEncoder::Rfc2047QuotedPrintableEncoder(QEncodeMode mode) noexcept
    : mask_(mode == QEncodeMode::ForPhrase ? Utils::CharType::IsEncodedPhraseSafe
                                           : Utils::CharType::IsEncodedWordSafe) {}

int32_t Rfc2047QuotedPrintableEncoder::EstimateOutputLength(int32_t inputLength) const {
  return Internal::SaturateEstimate(static_cast<int64_t>(std::max(inputLength, 0)) * 3);
}

int32_t Rfc2047QuotedPrintableEncoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) const {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  Internal::OutputCursor out(output, true);
  for (const uint8_t c : input) {
    out.Need(3);
    // Space is tested before the mask, so it always becomes "_"; in the test a literal "_" comes
    // out as "=5F" in both modes.
    if (c == ' ') {
      out.Put('_');
    } else if (ByteExt::Is(c, mask_)) {
      out.Put(c);
    } else {
      out.Put('=');
      out.Put(static_cast<uint8_t>(ByteExt::HexDigits[c >> 4]));
      out.Put(static_cast<uint8_t>(ByteExt::HexDigits[c & 0x0F]));
    }
  }
  return out.Written();
}

}  // namespace Missive::Encodings
