// File: mime/io/MimeFilterBase.h
//
// The base of the filters that write into a buffer of their own: one operation, FilterCore, with a
// flush flag, and an output buffer that grows in multiples of 64 bytes and is reused, so a warm
// filter allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mime/io/IMimeFilter.h"
#include "platform/Bytes.h"

namespace Missive::IO::Filters {

class MimeFilterBase : public IMimeFilter {
 public:
  using IMimeFilter::Filter;
  using IMimeFilter::Flush;

  std::span<const uint8_t> Filter(std::span<const uint8_t> input) final { return FilterCore(input, false); }
  std::span<const uint8_t> Flush(std::span<const uint8_t> input) final { return FilterCore(input, true); }

 protected:
  virtual std::span<const uint8_t> FilterCore(std::span<const uint8_t> input, bool flush) = 0;

  // Makes the output buffer at least size bytes; when it grows, it takes half as much again,
  // rounded up to a multiple of 64. keep preserves its content when it grows. Returns the whole
  // buffer.
  std::span<uint8_t> EnsureOutputSize(size_t size, bool keep);

 private:
  Platform::Bytes output_;
};

}  // namespace Missive::IO::Filters
