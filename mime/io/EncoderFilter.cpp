/*
 * Turns a transfer encoder into a filter, and maps each content encoding to the matching encoder
 * filter, with a pass-through filter for every other value. The filter alone owns its encoder.
 * Each block is encoded into the inherited output buffer, sized from the encoder's estimate, and
 * only the count the encoder reports is returned.
 */
#include "mime/io/EncoderFilter.h"

#include "mime/encodings/Base64Encoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/encodings/UUEncoder.h"
#include "mime/io/PassThroughFilter.h"
#include "platform/Exception.h"

namespace Missive::IO::Filters {

EncoderFilter::EncoderFilter(std::unique_ptr<Encodings::IMimeEncoder> encoder) : encoder_(std::move(encoder)) {
  if (!encoder_) {
    throw Platform::ArgumentNullException("encoder");
  }
}

std::shared_ptr<IMimeFilter> EncoderFilter::Create(ContentEncoding encoding, int32_t maxLineLength) {
  switch (encoding) {
    case ContentEncoding::Base64:
      return std::make_shared<EncoderFilter>(std::make_unique<Encodings::Base64Encoder>(maxLineLength));
    case ContentEncoding::QuotedPrintable:
      return std::make_shared<EncoderFilter>(std::make_unique<Encodings::QuotedPrintableEncoder>(maxLineLength));
    case ContentEncoding::UUEncode:
      return std::make_shared<EncoderFilter>(std::make_unique<Encodings::UUEncoder>());
    default:
      return std::make_shared<PassThroughFilter>();
  }
}

std::span<const uint8_t> EncoderFilter::FilterCore(std::span<const uint8_t> input, bool flush) {
  const int32_t length = static_cast<int32_t>(input.size());
  std::span<uint8_t> output = EnsureOutputSize(static_cast<size_t>(encoder_->EstimateOutputLength(length)), false);
  // On flush, the encoder's Flush emits whatever it still holds. With "foob", Encode gives "Zm9v"
  // and keeps one byte, which Flush writes as "Yg==\n".
  const int32_t written = flush ? encoder_->Flush(input, output) : encoder_->Encode(input, output);
  return output.first(static_cast<size_t>(written));
}

}  // namespace Missive::IO::Filters
