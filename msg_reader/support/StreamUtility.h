// File: msg_reader/support/StreamUtility.h
//
// StreamUtility: the reader's byte-line reader.
#pragma once

#include <optional>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace RivUroraz::Helpers {

class StreamUtility {
 public:
  // ReadLineAsBytes: reads one byte at a time up to a "\n" (not kept); every "\r" is dropped
  // wherever it stands. At the end of the stream the bytes read so far, or nothing when there are
  // none (so a line of only "\r" at the end gives nothing).
  static std::optional<Platform::Bytes> ReadLineAsBytes(Platform::Stream& stream);
};

}  // namespace RivUroraz::Helpers
