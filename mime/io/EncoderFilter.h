// File: mime/io/EncoderFilter.h
//
// A filter over a transfer encoder: each block is encoded into the filter's buffer, sized with the
// encoder's estimate; Flush flushes the encoder.
//
// Example:
//   FilteredStream body(output);
//   body.Add(EncoderFilter::Create(ContentEncoding::Base64, 78));
//   body.Add(FormatOptions::Default().CreateNewLineFilter(false));
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "mime/ContentEncoding.h"
#include "mime/encodings/IMimeEncoder.h"
#include "mime/io/MimeFilterBase.h"

namespace Missive::IO::Filters {

class EncoderFilter final : public MimeFilterBase {
 public:
  // ArgumentNullException ("encoder") for a null encoder.
  explicit EncoderFilter(std::unique_ptr<Encodings::IMimeEncoder> encoder);

  // Base64, QuotedPrintable and UUEncode give an EncoderFilter over a new encoder of that kind
  // (the line length applies to the first two; it must lie in 60..998 for them); every other value
  // gives a PassThroughFilter.
  static std::shared_ptr<IMimeFilter> Create(ContentEncoding encoding, int32_t maxLineLength);

  Encodings::IMimeEncoder& Encoder() const noexcept { return *encoder_; }

 protected:
  std::span<const uint8_t> FilterCore(std::span<const uint8_t> input, bool flush) override;

 private:
  std::unique_ptr<Encodings::IMimeEncoder> encoder_;
};

}  // namespace Missive::IO::Filters
