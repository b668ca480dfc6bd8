/*
 * Reads one line from a stream byte by byte, dropping every CR wherever it appears.
 */
#include "msg_reader/support/StreamUtility.h"

namespace RivUroraz::Helpers {

std::optional<Platform::Bytes> StreamUtility::ReadLineAsBytes(Platform::Stream& stream) {
  Platform::Bytes line;
  for (;;) {
    const int32_t b = stream.ReadByte();
    if (b < 0) break;
    if (b == '\r') continue;
    if (b == '\n') return line;
    line.push_back(static_cast<uint8_t>(b));
  }
  // Only end of stream with nothing read gives nullopt; a blank line ended by LF returns an empty
  // vector.
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace RivUroraz::Helpers
