// The service repository that serves where no log factory is named.
//
// GlobalServiceRepository() is the repository of the global log factory, through the accessor the
// log manager installs with SetGlobalServiceRepositoryAccessor (an atomic function pointer; an
// accessor returning null also falls back). Until one is installed it is LibraryServiceRepository():
// one process-wide repository with the defaults, made on first use and never destroyed. The
// library's default formatters (DefaultMessageFormatter() and DefaultValueFormatter() of
// LogFactoryFormatting.h) answer from LibraryServiceRepository(), so the message formatter of an
// event without a factory and the value formatter it writes values with are the ones registered
// there.
//
// The item factory's Default, GetServiceProvider of a configuration without a factory, and
// GetService with no provider use GlobalServiceRepository().
#pragma once

#include <memory>

#include "logging/config/ServiceRepository.h"

namespace Inkwell::Config {

class ServiceRepositoryInternal;

// Gives the global log factory's repository (null: fall back to the library's).
using GlobalServiceRepositoryAccessor = std::shared_ptr<ServiceRepository> (*)();

// Installs the accessor (null: none) and returns the previous one. Safe from any thread.
GlobalServiceRepositoryAccessor SetGlobalServiceRepositoryAccessor(GlobalServiceRepositoryAccessor accessor) noexcept;
// The accessor's repository, else LibraryServiceRepository(). Never null.
std::shared_ptr<ServiceRepository> GlobalServiceRepository();
// The process-wide repository with the defaults and no log factory. Never null.
const std::shared_ptr<ServiceRepositoryInternal>& LibraryServiceRepository();

}  // namespace Inkwell::Config
