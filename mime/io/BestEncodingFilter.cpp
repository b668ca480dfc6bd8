/*
 * Filter updates running counters one byte at a time. It keeps previous_, lineLength_ and the
 * first five bytes of the current line across calls, so a line or CR LF split between blocks is
 * measured as if whole. GetBestEncoding reads only those counters and may be called any number of
 * times.
 */
#include "mime/io/BestEncodingFilter.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"

namespace Missive::IO::Filters {

std::span<const uint8_t> BestEncodingFilter::Filter(std::span<const uint8_t> input) {
  for (const uint8_t c : input) {
    if (c == '\n') {
      // The CR was counted as a line byte before its LF arrived, so it is taken back here.
      if (previous_ == '\r') {
        --lineLength_;
      }
      maxLine_ = std::max(maxLine_, lineLength_);
      lineLength_ = 0;
      // The check runs when the line's LF arrives; the match is case-sensitive and needs the
      // space.
      if (lineStartCount_ == 5 && std::memcmp(lineStart_, "From ", 5) == 0) {
        hasFromLine_ = true;
      }
      lineStartCount_ = 0;
    } else {
      ++lineLength_;
      if (c == 0) {
        ++nulls_;
      } else if (c >= 0x80) {
        ++eightBit_;
      }
      // Once a From line is found the flag never clears, so line starts need no further recording.
      if (!hasFromLine_ && lineStartCount_ < 5) {
        lineStart_[lineStartCount_++] = c;
      }
    }
    previous_ = c;
  }
  // The unfinished line counts too, without a CR whose LF may start the next block: the choice
  // never depends on where the blocks end.
  maxLine_ = std::max(maxLine_, lineLength_ - (previous_ == '\r' ? 1 : 0));
  total_ += static_cast<int64_t>(input.size());
  return input;
}

ContentEncoding BestEncodingFilter::GetBestEncoding(EncodingConstraint constraint, int32_t maxLineLength) const {
  if (maxLineLength < 60 || maxLineLength > 998) {
    throw Platform::ArgumentOutOfRangeException("maxLineLength");
  }
  const bool isLong = hasFromLine_ || maxLine_ > maxLineLength;
  // The 8-bit threshold: the integer part of 17% of all bytes.
  const auto threshold = static_cast<int64_t>(static_cast<double>(total_) * 0.17);
  switch (constraint) {
    case EncodingConstraint::AnyBytes:
      if (isLong) {
        if (nulls_ > 0) return ContentEncoding::Base64;
        // Here a count equal to the threshold still gives quoted-printable, while SevenBitText
        // below needs it strictly smaller: 17 of 100 gives quoted-printable here and base64 there.
        return eightBit_ <= threshold ? ContentEncoding::QuotedPrintable : ContentEncoding::Base64;
      }
      if (nulls_ > 0) return ContentEncoding::Binary;
      return eightBit_ > 0 ? ContentEncoding::EightBit : ContentEncoding::SevenBit;
    case EncodingConstraint::EightBitText:
      if (nulls_ > 0) return ContentEncoding::Base64;
      if (isLong) return ContentEncoding::QuotedPrintable;
      return eightBit_ > 0 ? ContentEncoding::EightBit : ContentEncoding::SevenBit;
    case EncodingConstraint::SevenBitText:
      if (nulls_ > 0) return ContentEncoding::Base64;
      if (eightBit_ > 0) {
        return eightBit_ < threshold ? ContentEncoding::QuotedPrintable : ContentEncoding::Base64;
      }
      return isLong ? ContentEncoding::QuotedPrintable : ContentEncoding::SevenBit;
  }
  // Reached only for a value outside the three enumerators.
  throw Platform::ArgumentOutOfRangeException("constraint");
}

}  // namespace Missive::IO::Filters
