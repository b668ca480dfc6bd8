/*
 * Supplies the global service repository. An installed accessor answers first; when there is none,
 * or it returns null, the log manager's shared factory supplies its repository.
 */
#include "logging/config/GlobalServiceRepository.h"

#include <atomic>

#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/ServiceRepositoryInternal.h"

namespace Inkwell::Config {

namespace {

std::atomic<GlobalServiceRepositoryAccessor> g_accessor{nullptr};

}  // namespace

GlobalServiceRepositoryAccessor SetGlobalServiceRepositoryAccessor(GlobalServiceRepositoryAccessor accessor) noexcept {
  // Returns the previous accessor, so a caller can restore it afterwards.
  return g_accessor.exchange(accessor, std::memory_order_acq_rel);
}

std::shared_ptr<ServiceRepository> GlobalServiceRepository() {
  if (const GlobalServiceRepositoryAccessor accessor = g_accessor.load(std::memory_order_acquire)) {
    if (std::shared_ptr<ServiceRepository> repository = accessor()) return repository;
  }
  return LogManager::LogFactory()->ServiceRepository();
}

}  // namespace Inkwell::Config
