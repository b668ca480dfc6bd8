/*
 * Encodes base64 into lines of quartetsPerLine_ quartets, each ended by an LF. Encode and Flush
 * both go through EncodeInto. EncodeInto first completes a triple from the one or two bytes held
 * in pending_ by an earlier call, then writes as many whole triples as fit on the current line,
 * then keeps any leftover. quartets_ carries the position on the line across calls. Flush pads the
 * leftover into one final quartet and ends any open line, which leaves quartets_ and pendingCount_
 * at zero.
 */
#include "mime/encodings/Base64Encoder.h"

#include <algorithm>

#include "mime/encodings/Base64Alphabet.h"
#include "mime/encodings/CodecSupport.h"
#include "platform/Exception.h"

namespace Missive::Encodings {

Base64Encoder::Base64Encoder(int32_t maxLineLength) {
  if (maxLineLength < 60 || maxLineLength > 998) {
    throw Platform::ArgumentOutOfRangeException("maxLineLength");
  }
  // Integer division drops the remainder: 78 gives 19 quartets (76 characters), 63 gives 15 (60
  // characters).
  quartetsPerLine_ = maxLineLength / 4;
}

int32_t Base64Encoder::EstimateOutputLength(int32_t inputLength) const {
  const int64_t q = quartetsPerLine_;
  const int64_t n = static_cast<int64_t>(std::max(inputLength, 0)) + pendingCount_;
  // Example: q = 19 with two pending bytes and no new input gives (0 + 2 + 2) / 57 x 77 + 77 = 77.
  // The added 4q + 1 covers a partial line, a padded tail quartet and its LF.
  return Internal::SaturateEstimate((n + 2) / (3 * q) * (4 * q + 1) + 4 * q + 1);
}

void Base64Encoder::EncodeInto(std::span<const uint8_t> input, uint8_t* out, size_t capacity, size_t& written) {
  // Every quartet is written after a check for its room and that of the line end it may trigger.
  const uint8_t* in = input.data();
  size_t left = input.size();
  // room throws before any byte of the unit is written, so a failing call never writes past
  // capacity.
  auto room = [&](size_t count) {
    if (capacity - written < count) {
      throw Platform::ArgumentException(Internal::EncodeOutputTooSmall, "output");
    }
  };

  if (pendingCount_ > 0) {
    // With fewer than three bytes in all, nothing can be encoded yet. The bytes join pending_,
    // whose count stays at most 2.
    if (static_cast<size_t>(pendingCount_) + left < 3) {
      while (left > 0) {
        pending_[pendingCount_++] = *in++;
        --left;
      }
      return;
    }
    uint8_t triple[3];
    int filled = 0;
    for (; filled < pendingCount_; ++filled) triple[filled] = pending_[filled];
    for (; filled < 3; ++filled, --left) triple[filled] = *in++;
    pendingCount_ = 0;
    // 5 is the quartet plus the LF it may trigger.
    room(5);
    Internal::EncodeTriple(triple[0], triple[1], triple[2], out + written);
    written += 4;
    if (++quartets_ == quartetsPerLine_) {
      out[written++] = '\n';
      quartets_ = 0;
    }
  }

  while (left >= 3) {
    // As many triples as fit on the rest of the current line.
    const size_t triples = std::min(static_cast<size_t>(quartetsPerLine_ - quartets_), left / 3);
    room(triples * 4 + 1);
    uint8_t* o = out + written;
    for (size_t t = 0; t < triples; ++t, in += 3, o += 4) {
      Internal::EncodeTriple(in[0], in[1], in[2], o);
    }
    written += triples * 4;
    left -= triples * 3;
    quartets_ += static_cast<int32_t>(triples);
    if (quartets_ == quartetsPerLine_) {
      out[written++] = '\n';
      quartets_ = 0;
    }
  }

  // The loop above exits with left below 3 and pendingCount_ 0, so at most two bytes are stored.
  while (left > 0) {
    pending_[pendingCount_++] = *in++;
    --left;
  }
}

int32_t Base64Encoder::Encode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  // The estimate is checked before EncodeInto changes any state, so a refused call leaves the
  // encoder as it was.
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  size_t written = 0;
  EncodeInto(input, output.data(), output.size(), written);
  return static_cast<int32_t>(written);
}

int32_t Base64Encoder::Flush(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), true);
  size_t written = 0;
  EncodeInto(input, output.data(), output.size(), written);
  // The leftover of one or two bytes becomes one padded quartet, as in "f" giving "Zg==".
  if (pendingCount_ > 0) {
    if (output.size() - written < 4) {
      throw Platform::ArgumentException(Internal::EncodeOutputTooSmall, "output");
    }
    Internal::EncodeTail(pending_, pendingCount_, output.data() + written);
    written += 4;
    pendingCount_ = 0;
    ++quartets_;  // counts on the line, but ends it only through the final LF below
  }
  // Example: 58 bytes at q = 19 give a full 76-character line and its LF, then "/w==" and this LF.
  // Empty input leaves quartets_ at 0 and writes nothing.
  if (quartets_ > 0) {
    if (output.size() - written < 1) {
      throw Platform::ArgumentException(Internal::EncodeOutputTooSmall, "output");
    }
    output[written++] = '\n';
    quartets_ = 0;
  }
  return static_cast<int32_t>(written);
}

}  // namespace Missive::Encodings
