/*
 * Implements the base class's two byte filters. Each makes one pass in which every byte below 0x80
 * that is not an ASCII letter ends a segment. Delimiters are dropped, each copied segment gets one
 * trailing space, and a segment still open at the end is copied with no space.
 */
#include "charset_detection/probers/CharsetProber.h"

namespace CharsetDetection::Core::Probers {

Platform::Bytes CharsetProber::FilterWithoutEnglishLetters(std::span<const uint8_t> buf) {
  Platform::Bytes out;
  out.reserve(buf.size());
  size_t segmentStart = 0;
  bool sawHighByte = false;
  for (size_t i = 0; i < buf.size(); ++i) {
    const uint8_t b = buf[i];
    if (b >= 0x80) {
      sawHighByte = true;
    } else if (!IsAsciiLetter(b)) {
      // A segment is copied only if it held a byte of 0x80 or more: bytes a, b, c, space, d, 0xE9,
      // f, space, g, h give d, 0xE9, f, space.
      if (sawHighByte && i > segmentStart) {
        out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(segmentStart),
                   buf.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(' ');
        sawHighByte = false;
      }
      segmentStart = i + 1;
    }
  }
  if (sawHighByte && buf.size() > segmentStart) {
    out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(segmentStart), buf.end());
  }
  return out;
}

Platform::Bytes CharsetProber::FilterWithEnglishLetters(std::span<const uint8_t> buf) {
  Platform::Bytes out;
  out.reserve(buf.size());
  size_t segmentStart = 0;
  bool insideTag = false;
  for (size_t i = 0; i < buf.size(); ++i) {
    const uint8_t b = buf[i];
    // The tag flag changes before the delimiter test below, so the segment ending at '<' already
    // counts as inside the tag and the one ending at '>' as outside.
    if (b == '>') {
      insideTag = false;
    } else if (b == '<') {
      insideTag = true;
    }
    if (b < 0x80 && !IsAsciiLetter(b)) {
      if (i > segmentStart && !insideTag) {
        out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(segmentStart),
                   buf.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(' ');
      }
      segmentStart = i + 1;
    }
  }
  if (!insideTag && buf.size() > segmentStart) {
    out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(segmentStart), buf.end());
  }
  return out;
}

}  // namespace CharsetDetection::Core::Probers
