#include "msg_reader/support/StreamHelpers.h"

#include "platform/Exception.h"

namespace RivUroraz::Helpers {

namespace {

std::shared_ptr<PooledStreams::PooledMemoryStreamManager> MakeManager() {
  using Manager = PooledStreams::PooledMemoryStreamManager;
  auto options = std::make_shared<Manager::Options>();
  options->BlockSize = 131072;
  options->LargeBufferMultiple = 1048576;
  options->MaximumBufferSize = 134217728;
  auto manager = std::make_shared<Manager>(options);
  // The manager keeps this record and rereads it at every use.
  options->BlockSize = 1024;
  options->LargeBufferMultiple = 1048576;
  options->MaximumBufferSize = 16777216;
  options->ReturnBuffersEagerly = true;
  options->MaximumLargePoolFreeBytes = 67108864;
  options->MaximumSmallPoolFreeBytes = 102400;
  return manager;
}

}  // namespace

const std::shared_ptr<PooledStreams::PooledMemoryStreamManager>& StreamHelpers::Manager() {
  // Never destroyed: pooled streams may still give memory back while other statics are torn down.
  static const auto* manager = [] {
    try {
      return new std::shared_ptr<PooledStreams::PooledMemoryStreamManager>(MakeManager());
    } catch (...) {
      throw Platform::TypeInitializationException("RivUroraz.Helpers.StreamHelpers", std::current_exception());
    }
  }();
  return *manager;
}

}  // namespace RivUroraz::Helpers
