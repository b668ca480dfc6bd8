#include "logging/LogFactoryExceptionSettings.h"

#include <atomic>

#include "logging/LogFactory.h"
#include "logging/LogManager.h"

namespace Inkwell {

namespace {

constinit std::atomic<GlobalLogFactoryAccessor> globalAccessor{nullptr};

}  // namespace

GlobalLogFactoryAccessor SetGlobalLogFactoryAccessor(GlobalLogFactoryAccessor accessor) noexcept {
  return globalAccessor.exchange(accessor, std::memory_order_acq_rel);
}

const ILogFactoryExceptionSettings* GlobalLogFactorySettings() {
  GlobalLogFactoryAccessor accessor = globalAccessor.load(std::memory_order_acquire);
  if (accessor != nullptr) return accessor();
  return LogManager::LogFactory().get();  // the shared factory is never destroyed
}

}  // namespace Inkwell
