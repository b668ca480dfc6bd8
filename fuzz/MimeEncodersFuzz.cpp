// Transfer encoder fuzz target: the first byte picks an encoder (and its line length), the second
// seeds the slice sizes, the rest is encoded in slices and flushed. No call may write more than the
// estimate made just before it (the output buffer is exactly that large), the result must equal a
// one-call encoding, and decoding it must give the input back (for quoted-printable, with every
// CR LF read as LF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/Base64Encoder.h"
#include "mime/encodings/HexDecoder.h"
#include "mime/encodings/HexEncoder.h"
#include "mime/encodings/QuotedPrintableDecoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/encodings/UUDecoder.h"
#include "mime/encodings/UUEncoder.h"

namespace {

using namespace Missive::Encodings;

struct Codec {
  std::unique_ptr<IMimeEncoder> encoder;
  std::unique_ptr<IMimeDecoder> decoder;
  bool lineEndsBecomeLf = false;
};

Codec MakeCodec(uint8_t choice) {
  // Line lengths 60..123: limits divisible by 3, by 4 and neither.
  const int lineLength = 60 + (choice >> 2);
  switch (choice % 4) {
    case 0:
      return {std::make_unique<Base64Encoder>(lineLength), std::make_unique<Base64Decoder>()};
    case 1:
      return {std::make_unique<QuotedPrintableEncoder>(lineLength), std::make_unique<QuotedPrintableDecoder>(), true};
    case 2:
      return {std::make_unique<UUEncoder>(), std::make_unique<UUDecoder>(true)};
    default:
      return {std::make_unique<HexEncoder>(), std::make_unique<HexDecoder>()};
  }
}

void EncodeInto(IMimeEncoder& encoder, std::span<const uint8_t> input, bool flush, std::vector<uint8_t>& result) {
  const int32_t estimate = encoder.EstimateOutputLength(static_cast<int32_t>(input.size()));
  std::vector<uint8_t> output(static_cast<size_t>(estimate));
  const int32_t written = flush ? encoder.Flush(input, output) : encoder.Encode(input, output);
  if (written < 0 || written > estimate) std::abort();
  result.insert(result.end(), output.begin(), output.begin() + written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t state = data[1] * 2654435761u + 1;
  const std::span<const uint8_t> input(data + 2, size - 2);

  Codec codec = MakeCodec(data[0]);
  std::vector<uint8_t> encoded;
  size_t start = 0;
  while (true) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    size_t length = state % 80;
    if (length > input.size() - start) length = input.size() - start;
    const bool last = start + length == input.size() && (state & 0x100) != 0;
    EncodeInto(*codec.encoder, input.subspan(start, length), last, encoded);
    start += length;
    if (last) break;
  }

  std::vector<uint8_t> whole;
  EncodeInto(*MakeCodec(data[0]).encoder, input, true, whole);
  if (whole != encoded) std::abort();

  std::vector<uint8_t> decoded(static_cast<size_t>(codec.decoder->EstimateOutputLength(static_cast<int32_t>(encoded.size()))));
  decoded.resize(static_cast<size_t>(codec.decoder->Decode(encoded, decoded)));

  std::vector<uint8_t> expected;
  for (size_t i = 0; i < input.size(); ++i) {
    if (codec.lineEndsBecomeLf && input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    expected.push_back(input[i]);
  }
  if (decoded != expected) std::abort();
  return 0;
}
