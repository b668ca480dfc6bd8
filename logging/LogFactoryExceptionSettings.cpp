#include "logging/LogFactoryExceptionSettings.h"

#include <atomic>

namespace Inkwell {

namespace {

constinit std::atomic<GlobalLogFactoryAccessor> globalAccessor{nullptr};

}  // namespace

GlobalLogFactoryAccessor SetGlobalLogFactoryAccessor(GlobalLogFactoryAccessor accessor) noexcept {
  return globalAccessor.exchange(accessor, std::memory_order_acq_rel);
}

const ILogFactoryExceptionSettings* GlobalLogFactorySettings() {
  GlobalLogFactoryAccessor accessor = globalAccessor.load(std::memory_order_acquire);
  return accessor != nullptr ? accessor() : nullptr;
}

}  // namespace Inkwell
