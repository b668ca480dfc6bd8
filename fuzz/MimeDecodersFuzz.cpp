// Transfer decoder fuzz target: the first byte picks a decoder, the second seeds the slice sizes,
// the rest is decoded in one call and in slices. Nothing may crash, no call may write more than the
// estimate made just before it (the output buffer is exactly that large), and the slices must
// decode as the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/HexDecoder.h"
#include "mime/encodings/QuotedPrintableDecoder.h"
#include "mime/encodings/UUDecoder.h"

namespace {

using Missive::Encodings::IMimeDecoder;

std::unique_ptr<IMimeDecoder> MakeDecoder(uint8_t choice) {
  switch (choice % 6) {
    case 0:
      return std::make_unique<Missive::Encodings::Base64Decoder>();
    case 1:
      return std::make_unique<Missive::Encodings::QuotedPrintableDecoder>(false);
    case 2:
      return std::make_unique<Missive::Encodings::QuotedPrintableDecoder>(true);
    case 3:
      return std::make_unique<Missive::Encodings::UUDecoder>(false);
    case 4:
      return std::make_unique<Missive::Encodings::UUDecoder>(true);
    default:
      return std::make_unique<Missive::Encodings::HexDecoder>();
  }
}

void DecodeInto(IMimeDecoder& decoder, std::span<const uint8_t> input, std::vector<uint8_t>& result) {
  const int32_t estimate = decoder.EstimateOutputLength(static_cast<int32_t>(input.size()));
  std::vector<uint8_t> output(static_cast<size_t>(estimate));
  const int32_t written = decoder.Decode(input, output);
  if (written < 0 || written > estimate) std::abort();
  result.insert(result.end(), output.begin(), output.begin() + written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t state = data[1] * 2654435761u + 1;
  const std::span<const uint8_t> input(data + 2, size - 2);

  std::vector<uint8_t> whole;
  DecodeInto(*MakeDecoder(data[0]), input, whole);

  auto decoder = MakeDecoder(data[0]);
  std::vector<uint8_t> pieces;
  size_t start = 0;
  while (start < input.size()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    size_t length = state % 9;
    if (length > input.size() - start) length = input.size() - start;
    DecodeInto(*decoder, input.subspan(start, length), pieces);
    start += length;
  }
  if (pieces != whole) std::abort();
  return 0;
}
