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
  // A shared factory not made yet has the default settings, which null stands for: asking for them
  // does not make one.
  return LogManager::LogFactoryIfCreated();
}

}  // namespace Inkwell
