#include "mime/io/Dos2UnixFilter.h"

namespace Missive::IO::Filters {

std::span<const uint8_t> Dos2UnixFilter::FilterCore(std::span<const uint8_t> input, bool flush) {
  const bool finish = flush && ensureNewLine_;
  std::span<uint8_t> output =
      EnsureOutputSize(input.size() + (previous_ == '\r' ? 1 : 0) + (finish ? 1 : 0), false);
  uint8_t* o = output.data();

  for (const uint8_t c : input) {
    if (previous_ == '\r' && c != '\n') {
      *o++ = '\r';  // the held CR was not part of CR LF
    }
    if (c != '\r') {
      *o++ = c;
    }
    previous_ = c;
  }

  if (finish && previous_ != '\n') {
    *o++ = '\n';
    previous_ = '\n';
  } else if (flush && previous_ == '\r') {
    previous_ = 0;  // a held final CR is dropped
  }
  return output.first(static_cast<size_t>(o - output.data()));
}

}  // namespace Missive::IO::Filters
