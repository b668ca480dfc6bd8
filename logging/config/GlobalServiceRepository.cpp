#include "logging/config/GlobalServiceRepository.h"

#include <atomic>

#include "logging/config/ServiceRepositoryInternal.h"

namespace Inkwell::Config {

namespace {

std::atomic<GlobalServiceRepositoryAccessor> g_accessor{nullptr};

}  // namespace

GlobalServiceRepositoryAccessor SetGlobalServiceRepositoryAccessor(GlobalServiceRepositoryAccessor accessor) noexcept {
  return g_accessor.exchange(accessor, std::memory_order_acq_rel);
}

std::shared_ptr<ServiceRepository> GlobalServiceRepository() {
  if (const GlobalServiceRepositoryAccessor accessor = g_accessor.load(std::memory_order_acquire)) {
    if (std::shared_ptr<ServiceRepository> repository = accessor()) return repository;
  }
  return LibraryServiceRepository();
}

const std::shared_ptr<ServiceRepositoryInternal>& LibraryServiceRepository() {
  // Never destroyed: formatters and events may still use its services while the process exits.
  static const auto* repository = new std::shared_ptr<ServiceRepositoryInternal>(ServiceRepositoryInternal::Create());
  return *repository;
}

}  // namespace Inkwell::Config
