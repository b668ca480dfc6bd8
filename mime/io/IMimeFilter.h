// File: mime/io/IMimeFilter.h
//
// A byte filter of a FilteredStream chain. Filter transforms a block and may keep bytes back;
// Flush transforms the last block and gives out everything kept. The returned view is either the
// input itself or memory of the filter, valid until the next call on that filter.
#pragma once

#include <cstdint>
#include <span>

namespace Missive::IO::Filters {

class IMimeFilter {
 public:
  virtual ~IMimeFilter() = default;

  virtual std::span<const uint8_t> Filter(std::span<const uint8_t> input) = 0;
  virtual std::span<const uint8_t> Flush(std::span<const uint8_t> input) = 0;

  // The (array, start index, length) forms: ArgumentOutOfRangeException ("startIndex", then
  // "length") for a slice outside input, then the span forms on the slice.
  std::span<const uint8_t> Filter(std::span<const uint8_t> input, int32_t startIndex, int32_t length);
  std::span<const uint8_t> Flush(std::span<const uint8_t> input, int32_t startIndex, int32_t length);
};

}  // namespace Missive::IO::Filters
