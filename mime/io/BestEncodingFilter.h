// File: mime/io/BestEncodingFilter.h
//
// A measuring filter: it passes bytes through unchanged while it counts NULs, 8-bit bytes, the
// longest line (without the CR of a CR LF) and whether a line starts with "From ", and then
// recommends a transfer encoding. Counters are 64-bit, so content beyond 2 GiB is measured right.
//
// Example:
//   BestEncodingFilter best;
//   for (each 4096-byte block) best.Filter(block);
//   best.Flush({});
//   ContentEncoding encoding = best.GetBestEncoding(EncodingConstraint::SevenBitText, 78);
#pragma once

#include <cstdint>
#include <span>

#include "mime/ContentEncoding.h"
#include "mime/io/IMimeFilter.h"

namespace Missive::IO::Filters {

enum class EncodingConstraint : int32_t { AnyBytes = 0, EightBitText = 1, SevenBitText = 2 };

class BestEncodingFilter final : public IMimeFilter {
 public:
  using IMimeFilter::Filter;
  using IMimeFilter::Flush;

  // Both scan input and return it unchanged.
  std::span<const uint8_t> Filter(std::span<const uint8_t> input) override;
  std::span<const uint8_t> Flush(std::span<const uint8_t> input) override { return Filter(input); }

  // maxLineLength: 60 to 998, else ArgumentOutOfRangeException ("maxLineLength"); a constraint
  // outside the enum gives ArgumentOutOfRangeException ("constraint").
  ContentEncoding GetBestEncoding(EncodingConstraint constraint, int32_t maxLineLength) const;

 private:
  uint8_t lineStart_[6] = {};
  int32_t lineStartCount_ = 0;
  int64_t maxLine_ = 0;
  int64_t lineLength_ = 0;
  int64_t nulls_ = 0;
  int64_t eightBit_ = 0;
  int64_t total_ = 0;
  bool hasFromLine_ = false;
  uint8_t previous_ = 0;
};

}  // namespace Missive::IO::Filters
