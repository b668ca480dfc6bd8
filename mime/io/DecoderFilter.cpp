/*
 * Turns a transfer decoder into a filter, and maps each content encoding to the matching decoder
 * filter, with a pass-through filter for every other value. The filter alone owns its decoder.
 * FilterCore sizes the inherited output buffer from the decoder's estimate for the block, then
 * returns only the bytes the decoder says it wrote.
 */
#include "mime/io/DecoderFilter.h"

#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/QuotedPrintableDecoder.h"
#include "mime/encodings/UUDecoder.h"
#include "mime/io/PassThroughFilter.h"
#include "platform/Exception.h"

namespace Missive::IO::Filters {

DecoderFilter::DecoderFilter(std::unique_ptr<Encodings::IMimeDecoder> decoder) : decoder_(std::move(decoder)) {
  if (!decoder_) {
    throw Platform::ArgumentNullException("decoder");
  }
}

std::shared_ptr<IMimeFilter> DecoderFilter::Create(ContentEncoding encoding) {
  switch (encoding) {
    case ContentEncoding::Base64:
      return std::make_shared<DecoderFilter>(std::make_unique<Encodings::Base64Decoder>());
    case ContentEncoding::QuotedPrintable:
      return std::make_shared<DecoderFilter>(std::make_unique<Encodings::QuotedPrintableDecoder>(false));
    case ContentEncoding::UUEncode:
      return std::make_shared<DecoderFilter>(std::make_unique<Encodings::UUDecoder>(false));
    default:
      return std::make_shared<PassThroughFilter>();
  }
}

std::span<const uint8_t> DecoderFilter::FilterCore(std::span<const uint8_t> input, bool /*flush*/) {
  const int32_t length = static_cast<int32_t>(input.size());
  std::span<uint8_t> output = EnsureOutputSize(static_cast<size_t>(decoder_->EstimateOutputLength(length)), false);
  const int32_t written = decoder_->Decode(input, output);
  // The result is cut to Decode's own count, so any slack in the estimate never reaches the next
  // filter.
  return output.first(static_cast<size_t>(written));
}

}  // namespace Missive::IO::Filters
