/*
 * Implements the library's service repository as a mutex-guarded table from service type to a
 * shared creator function. Register swaps the new creator in under the lock, then releases the old
 * one and raises TypeRegistered after unlocking. TryGetService copies the creator under the lock
 * and calls it after unlocking. Create builds the repository inside a shared_ptr before
 * RegisterDefaults runs, because the defaults need weak_from_this and shared_from_this.
 */
#include "logging/config/ServiceRepositoryInternal.h"

#include <utility>

#include "logging/IValueFormatter.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/PropertyTypeConverter.h"
#include "logging/internal/ObjectReflectionCache.h"
#include "logging/layouts/DefaultJsonSerializer.h"
#include "logging/message_templates/ILogMessageFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/Exception.h"

namespace Inkwell::Config {

// Uses TryGetService, so a repository without a converter gives null rather than an error.
std::shared_ptr<IJsonConverter> ServiceRepository::JsonConverter() const { return TryGetService<IJsonConverter>(); }

std::shared_ptr<ServiceRepositoryInternal> ServiceRepositoryInternal::Create(
    std::weak_ptr<const ILogFactoryFormatting> logFactory) {
  // Passkey limits construction to Create, so every repository is owned by a shared_ptr before
  // RegisterDefaults calls shared_from_this.
  auto repository = std::make_shared<ServiceRepositoryInternal>(Passkey());
  repository->RegisterDefaults(std::move(logFactory));
  return repository;
}

void ServiceRepositoryInternal::RegisterDefaults(std::weak_ptr<const ILogFactoryFormatting> logFactory) {
  // The repository's own entry holds it weakly: a table that owned its repository would keep it,
  // and every service in it, alive for ever.
  std::weak_ptr<ServiceRepositoryInternal> self = weak_from_this();
  // This entry holds a creator, not a stored instance. It locks the weak pointer on each call, so
  // once the repository is gone the entry yields a null pointer.
  Register(ServiceType::Of<IServiceProvider>(), [self] {
    return ServiceInstance::Of<IServiceProvider>(std::shared_ptr<ServiceRepositoryInternal>(self.lock()));
  });
  RegisterService(ServiceType::Of<ILogMessageFormatter>(),
                  ServiceInstance::Of<const ILogMessageFormatter>(
                      std::make_shared<const MessageTemplates::LogMessageTemplateFormatter>(std::move(logFactory), false,
                                                                                            false)));
  // The shared_ptr is made only to form the weak pointer, so the serializer and the reflection
  // cache hold the repository weakly.
  const std::weak_ptr<IServiceProvider> selfProvider = std::shared_ptr<IServiceProvider>(shared_from_this());
  RegisterService(ServiceType::Of<IJsonConverter>(),
                  ServiceInstance::Of<IJsonConverter>(std::make_shared<Layouts::DefaultJsonSerializer>(selfProvider)));
  // The value formatter finds the JSON converter here; it holds the repository weakly as well.
  const std::shared_ptr<const IValueFormatterServiceProvider> provider = shared_from_this();
  RegisterService(ServiceType::Of<IValueFormatter>(),
                  ServiceInstance::Of<IValueFormatter>(std::make_shared<MessageTemplates::ValueFormatter>(
                      provider, false, MessageTemplates::ValueFormatter::kDefaultCacheCapacity)));
  RegisterService(ServiceType::Of<IPropertyTypeConverter>(),
                  ServiceInstance::Of<IPropertyTypeConverter>(PropertyTypeConverter::Instance()));
  RegisterService(ServiceType::Of<IObjectTypeTransformer>(),
                  ServiceInstance::Of<IObjectTypeTransformer>(
                      std::make_shared<Internal::ObjectReflectionCache>(selfProvider)));
}

void ServiceRepositoryInternal::Register(const ServiceType& serviceType, Creator creator) {
  auto shared = std::make_shared<const Creator>(std::move(creator));
  std::shared_ptr<const Creator> replaced;
  {
    std::lock_guard<std::mutex> lock(lockObject_);
    // operator[] creates an empty slot for a new type, so a first registration and a replacement
    // take the same path.
    std::shared_ptr<const Creator>& slot = creatorMap_[serviceType];
    replaced = std::exchange(slot, std::move(shared));
  }
  replaced.reset();  // the instance it held is released outside the lock
  // The event is raised after the lock is released. Handlers may therefore read the repository, as
  // a test handler does, without blocking on this non-recursive mutex.
  typeRegistered_.Raise(this, ServiceRepositoryUpdateEventArgs(serviceType));
}

void ServiceRepositoryInternal::RegisterService(const ServiceType& serviceType, ServiceInstance instance) {
  if (!instance) throw Platform::ArgumentNullException("instance");
  // The creator captures the instance by value, and every lookup returns that same box.
  Register(serviceType, [instance = std::move(instance)] { return instance; });
}

ServiceInstance ServiceRepositoryInternal::TryGetService(const ServiceType& serviceType) const {
  std::shared_ptr<const Creator> creator;
  {
    std::lock_guard<std::mutex> lock(lockObject_);
    const auto found = creatorMap_.find(serviceType);
    if (found == creatorMap_.end()) return {};
    // The copy keeps the creator alive even if a concurrent Register replaces the slot before the
    // creator runs.
    creator = found->second;
  }
  // The creator runs outside the lock, so a creator that calls back into the repository cannot
  // block on the mutex.
  return (*creator)();
}

ServiceInstance ServiceRepositoryInternal::GetService(const ServiceType& serviceType) {
  ServiceInstance instance = TryGetService(serviceType);
  // An empty answer, whether from a missing entry or from a creator that returned nothing, becomes
  // the resolve error.
  if (!instance) throw InkwellDependencyResolveException("Type not registered in Service Provider", serviceType);
  return instance;
}

}  // namespace Inkwell::Config
