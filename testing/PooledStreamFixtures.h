// Pool managers for tests and benchmarks of pooled memory streams (header only; include it only where
// pooled_streams is linked).
//
// MessageReaderPool builds the configuration the message reader uses, the way it does: the record
// is made with 128 KiB blocks and linear 1 MiB classes up to 128 MiB (so the manager fixes 128 large
// pools), then the same record is changed to 1 KiB blocks, a 16 MiB maximum (no longer read), eager
// return, 64 MiB kept per large pool and 100 KiB of free blocks.
#pragma once

#include <memory>

#include "pooled_streams/PooledMemoryStreamManager.h"

namespace TestSupport {

struct ReaderPoolSetup {
  std::shared_ptr<PooledStreams::PooledMemoryStreamManager::Options> options;
  std::shared_ptr<PooledStreams::PooledMemoryStreamManager> manager;
};

inline ReaderPoolSetup MessageReaderPool() {
  auto options = std::make_shared<PooledStreams::PooledMemoryStreamManager::Options>();
  options->BlockSize = 131072;
  options->LargeBufferMultiple = 1048576;
  options->MaximumBufferSize = 134217728;
  auto manager = std::make_shared<PooledStreams::PooledMemoryStreamManager>(options);
  options->BlockSize = 1024;
  options->LargeBufferMultiple = 1048576;
  options->MaximumBufferSize = 16777216;
  options->ReturnBuffersEagerly = true;
  options->MaximumLargePoolFreeBytes = 67108864;
  options->MaximumSmallPoolFreeBytes = 102400;
  return {options, manager};
}

}  // namespace TestSupport
