/*
 * Decodes quoted-printable as a resumable state machine. In PassThrough it copies whole runs up to
 * the next "=". The other states take one byte at a time to finish an escape, drop a soft break,
 * or write an invalid sequence back. The state and the first hex digit persist between Decode
 * calls, so an escape split across buffers completes on a later call. Reset returns to
 * PassThrough. EstimateOutputLength leaves room for the bytes an unfinished escape may still write
 * back.
 */
#include "mime/encodings/QuotedPrintableDecoder.h"

#include <algorithm>
#include <cstring>

#include "mime/encodings/CodecSupport.h"
#include "mime/utils/ByteExtensions.h"

namespace Missive::Encodings {

namespace ByteExt = Missive::Utils::ByteExtensions;

int32_t QuotedPrintableDecoder::EstimateOutputLength(int32_t inputLength) const {
  // Negative lengths count as zero; int64 keeps the additions below from overflowing before
  // saturation.
  const int64_t n = std::max(inputLength, 0);
  switch (state_) {
    case State::PassThrough:
      return Internal::SaturateEstimate(n);
    case State::AfterEquals:
      // A held "=" may be written back with the next byte: "=x" gives 2 bytes from 1 input byte.
      return Internal::SaturateEstimate(n + 1);
    default:
      // After "=" CR or "=" and a digit, one more byte can yield 3: "=4G" ends by writing "=4G".
      return Internal::SaturateEstimate(n + 2);
  }
}

int32_t QuotedPrintableDecoder::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Internal::RequireOutput(output.size(), EstimateOutputLength(Internal::CheckedLength(input)), false);
  Internal::OutputCursor out(output, false);
  const uint8_t* in = input.data();
  const uint8_t* const end = in + input.size();

  while (in < end) {
    if (state_ == State::PassThrough) {
      // Copy up to the next "=" (and, for encoded words, translate underscores on the way).
      const size_t available = static_cast<size_t>(end - in);
      const void* found = std::memchr(in, '=', available);
      const size_t run = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - in) : available;
      out.Need(run);
      uint8_t* o = out.Data();
      std::memcpy(o, in, run);
      if (underscoreIsSpace_) {
        // Only literal runs are translated; an escaped "=5F" still decodes to "_" because it goes
        // through the escape states.
        std::replace(o, o + run, uint8_t{'_'}, uint8_t{' '});
      }
      out.Advance(run);
      in += run;
      // With no "=" found, in is now end, so the loop ends in PassThrough.
      if (in < end) {
        ++in;  // the "="
        state_ = State::AfterEquals;
      }
      continue;
    }

    const uint8_t c = *in++;
    switch (state_) {
      case State::AfterEquals:
        if (ByteExt::IsXDigit(c)) {
          saved_ = c;
          state_ = State::AfterFirstDigit;
        } else if (c == '=') {
          // "==": the first is written as is, the second opens a new escape.
          out.Need(1);
          out.Put('=');
        } else if (c == '\r') {
          state_ = State::AfterEqualsCr;
        } else if (c == '\n') {
          state_ = State::PassThrough;  // soft break
        } else {
          out.Need(2);
          out.Put('=');
          out.Put(c);
          state_ = State::PassThrough;
        }
        break;
      case State::AfterEqualsCr:
        // CR then LF is a soft break and writes nothing; any other byte writes all three back.
        if (c != '\n') {
          out.Need(3);
          out.Put('=');
          out.Put('\r');
          out.Put(c);
        }
        state_ = State::PassThrough;
        break;
      case State::AfterFirstDigit:
        if (ByteExt::IsXDigit(c)) {
          out.Need(1);
          // Upper- and lower-case digits both work: "3d" gives 3 x 16 + 13 = 61, which is "=".
          out.Put(static_cast<uint8_t>(ByteExt::ToXDigit(saved_) * 16 + ByteExt::ToXDigit(c)));
        } else {
          out.Need(3);
          out.Put('=');
          out.Put(saved_);
          out.Put(c);
        }
        state_ = State::PassThrough;
        break;
      // Not reached: PassThrough is handled above and always continues.
      case State::PassThrough:
        break;
    }
  }
  // An escape cut off at the end writes nothing now; a later call finishes it or writes it back.
  return out.Written();
}

void QuotedPrintableDecoder::Reset() {
  state_ = State::PassThrough;
  saved_ = 0;
}

}  // namespace Missive::Encodings
