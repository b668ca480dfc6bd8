// ServiceRepository: the registry of one log factory's shared services, from service interface to
// one instance: the message formatter, the value formatter, the JSON converter, the property type
// converter and the object type transformer. Layouts, renderers, formatters and the configuration
// parser find their services here; an application may replace an entry, and may register an
// outside provider under IServiceProvider that is asked for services the repository lacks
// (ServiceRepositoryExtensions::ResolveService).
//
// The repository is itself a service provider (GetService raises InkwellDependencyResolveException
// for a type it does not know) and the value formatter's service provider (its JSON converter).
// ServiceRepositoryInternal is the implementation; ServiceRepositoryExtensions holds the typed
// operations.
//
// Example:
//   std::shared_ptr<ServiceRepository> services = ServiceRepositoryInternal::Create();
//   ServiceRepositoryExtensions::RegisterJsonConverter(*services, myConverter);
//   std::shared_ptr<IValueFormatter> formatter = services->TryGetService<IValueFormatter>();
#pragma once

#include <memory>

#include "logging/IJsonConverter.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/config/IServiceProvider.h"
#include "platform/Event.h"

namespace Inkwell::Config {

class ServiceRepository;

// What TypeRegistered reports: the service type that was registered.
class ServiceRepositoryUpdateEventArgs {
 public:
  explicit ServiceRepositoryUpdateEventArgs(const Inkwell::Config::ServiceType& serviceType) noexcept
      : serviceType_(serviceType) {}
  const Inkwell::Config::ServiceType& ServiceType() const noexcept { return serviceType_; }

 private:
  Inkwell::Config::ServiceType serviceType_;
};

class ServiceRepository : public IServiceProvider, public IValueFormatterServiceProvider {
 public:
  // Raised after each registration (outside any lock of the repository), with the repository as
  // sender. Adding, disconnecting and raising are safe from any thread.
  using TypeRegisteredEvent = Platform::Event<ServiceRepository*, const ServiceRepositoryUpdateEventArgs&>;

  ~ServiceRepository() override = default;

  // RegisterService: makes instance the one service of serviceType, replacing an earlier one; an
  // empty instance is ArgumentNullException ("instance").
  virtual void RegisterService(const ServiceType& serviceType, ServiceInstance instance) = 0;
  // GetService: the registered instance; InkwellDependencyResolveException ("Type not registered
  // in Service Provider") when there is none.
  ServiceInstance GetService(const ServiceType& serviceType) override = 0;
  // TryGetService: the registered instance, or an empty one.
  virtual ServiceInstance TryGetService(const ServiceType& serviceType) const = 0;

  virtual TypeRegisteredEvent& TypeRegistered() = 0;

  // TryGetService typed: the registered instance when it was registered as T, else null.
  template <typename T>
  std::shared_ptr<T> TryGetService() const {
    return TryGetService(ServiceType::Of<T>()).template As<T>();
  }

  // The registered JSON converter, or null (the value formatter's view of the repository).
  std::shared_ptr<IJsonConverter> JsonConverter() const override;

 protected:
  ServiceRepository() = default;
  ServiceRepository(const ServiceRepository&) = delete;
  ServiceRepository& operator=(const ServiceRepository&) = delete;
};

}  // namespace Inkwell::Config
