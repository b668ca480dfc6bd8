// File: msg_reader/support/StreamHelpers.h
//
// StreamHelpers: the one pool manager of pooled memory streams shared by the whole message reader.
#pragma once

#include <memory>

#include "pooled_streams/PooledMemoryStreamManager.h"

namespace RivUroraz::Helpers {

class StreamHelpers {
 public:
  // Manager: made on first use and never destroyed. It is constructed with 128 KiB blocks and
  // linear 1 MiB large-buffer classes up to 128 MiB (which fixes its large pools), then its options
  // record is changed to 1 KiB blocks, eager return, 64 MiB kept per large pool and 100 KiB of free
  // blocks. A failure while making it raises TypeInitializationException (and the next call tries
  // again).
  static const std::shared_ptr<PooledStreams::PooledMemoryStreamManager>& Manager();

  // The diagnostic tag of the reader's streams.
  static constexpr const char* StreamTag = "RivUroraz";
};

}  // namespace RivUroraz::Helpers
