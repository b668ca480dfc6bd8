// The service repository that serves where no log factory is named: the repository of the log
// manager's shared factory (made on first use).
//
// An accessor installed with SetGlobalServiceRepositoryAccessor (an atomic function pointer; tests
// use it) answers first; one that returns null falls back to the shared factory's repository.
//
// The item factory's Default, GetServiceProvider of a configuration without a factory, and
// GetService with no provider use GlobalServiceRepository(). The shared factory's constructor and
// the defaults of its repository never reach it (the first use would recurse).
#pragma once

#include <memory>

#include "logging/config/ServiceRepository.h"

namespace Inkwell::Config {

// Gives the global service repository (null: the shared factory's).
using GlobalServiceRepositoryAccessor = std::shared_ptr<ServiceRepository> (*)();

// Installs the accessor (null: none) and returns the previous one. Safe from any thread.
GlobalServiceRepositoryAccessor SetGlobalServiceRepositoryAccessor(GlobalServiceRepositoryAccessor accessor) noexcept;
// The accessor's repository, else the shared log factory's. Never null.
std::shared_ptr<ServiceRepository> GlobalServiceRepository();

}  // namespace Inkwell::Config
