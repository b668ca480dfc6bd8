#include "mime/io/MimeFilterBase.h"

#include <algorithm>

#include "mime/utils/ArgumentValidator.h"

namespace Missive::IO::Filters {

std::span<const uint8_t> IMimeFilter::Filter(std::span<const uint8_t> input, int32_t startIndex, int32_t length) {
  return Filter(Utils::ArgumentValidator::Slice(input, startIndex, length));
}

std::span<const uint8_t> IMimeFilter::Flush(std::span<const uint8_t> input, int32_t startIndex, int32_t length) {
  return Flush(Utils::ArgumentValidator::Slice(input, startIndex, length));
}

std::span<uint8_t> MimeFilterBase::EnsureOutputSize(size_t size, bool keep) {
  if (output_.size() < size) {
    // Half as much again, so outputs that vary from block to block (a newline filter behind an
    // encoder) do not reallocate once the chain is warm.
    const size_t wanted = std::max(size + size / 2, output_.size() + output_.size() / 2);
    const size_t rounded = (wanted + 63) / 64 * 64;
    if (keep) {
      output_.resize(rounded);
    } else {
      output_ = Platform::Bytes(rounded);
    }
  }
  return output_;
}

}  // namespace Missive::IO::Filters
