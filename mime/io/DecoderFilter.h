// File: mime/io/DecoderFilter.h
//
// A filter over a transfer decoder: each block is decoded into the filter's buffer. Decoders have
// no flush, so Flush decodes like Filter and an incomplete final unit produces nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "mime/ContentEncoding.h"
#include "mime/encodings/IMimeDecoder.h"
#include "mime/io/MimeFilterBase.h"

namespace Missive::IO::Filters {

class DecoderFilter final : public MimeFilterBase {
 public:
  // ArgumentNullException ("decoder") for a null decoder.
  explicit DecoderFilter(std::unique_ptr<Encodings::IMimeDecoder> decoder);

  // Base64, QuotedPrintable (underscores stay underscores) and UUEncode (looking for the "begin "
  // line first) give a DecoderFilter over a new decoder; every other value a PassThroughFilter.
  static std::shared_ptr<IMimeFilter> Create(ContentEncoding encoding);

  Encodings::IMimeDecoder& Decoder() const noexcept { return *decoder_; }

 protected:
  std::span<const uint8_t> FilterCore(std::span<const uint8_t> input, bool flush) override;

 private:
  std::unique_ptr<Encodings::IMimeDecoder> decoder_;
};

}  // namespace Missive::IO::Filters
