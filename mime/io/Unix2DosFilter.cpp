/*
 * Converts LF line endings to CR LF across a stream of blocks. previous_ carries the last byte
 * seen from one call to the next, so a CR at the end of one block and an LF at the start of the
 * next still count as a single CR LF.
 */
#include "mime/io/Unix2DosFilter.h"

#include <cstring>

namespace Missive::IO::Filters {

std::span<const uint8_t> Unix2DosFilter::FilterCore(std::span<const uint8_t> input, bool flush) {
  const bool finish = flush && ensureNewLine_;
  // Worst case every byte is an LF and doubles, plus CR LF at a finishing flush: "\n\n" needs 4
  // bytes, or 6 with ensureNewLine.
  std::span<uint8_t> output = EnsureOutputSize(input.size() * 2 + (finish ? 2 : 0), false);
  uint8_t* o = output.data();
  const uint8_t* in = input.data();
  const uint8_t* const end = in + input.size();

  // Copies runs between line feeds with memcpy; the bytes before each LF decide whether it gets a CR.
  while (in < end) {
    const auto* lf = static_cast<const uint8_t*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
    if (lf == nullptr) {
      const size_t run = static_cast<size_t>(end - in);
      std::memcpy(o, in, run);
      o += run;
      previous_ = end[-1];
      break;
    }
    const size_t run = static_cast<size_t>(lf - in);
    std::memcpy(o, in, run);
    o += run;
    // An LF that opens the block looks at previous_ from the prior call instead.
    const uint8_t before = run > 0 ? lf[-1] : previous_;
    if (before != '\r') {
      *o++ = '\r';
    }
    *o++ = '\n';
    previous_ = '\n';
    in = lf + 1;
  }

  // previous_ starts at 0, so a flush of empty content also gets CR LF; after a trailing CR only
  // the LF is added.
  if (finish && previous_ != '\n') {
    if (previous_ != '\r') {
      *o++ = '\r';
    }
    *o++ = '\n';
    previous_ = '\n';
  }
  return output.first(static_cast<size_t>(o - output.data()));
}

}  // namespace Missive::IO::Filters
