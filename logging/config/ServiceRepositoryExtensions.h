// ServiceRepositoryExtensions: the typed operations on service repositories and providers.
//
//   RegisterSingleton<T>(repository, instance)      instance as the service T; returns the repository
//   RegisterValueFormatter / RegisterJsonConverter / RegisterPropertyTypeConverter /
//   RegisterObjectTypeTransformer (repository, instance)
//                                                   a null instance is ArgumentNullException
//                                                   ("valueFormatter", "jsonConverter", "converter",
//                                                   "transformer")
//   GetServiceProvider(configuration)               the repository of the configuration's log factory;
//                                                   GlobalServiceRepository() for none
//   GetService<T>(provider)                         the provider's T (null provider: the global
//                                                   repository); errors below
//   ResolveService<T>(repository, initialized)      what layouts and renderers call when they
//                                                   initialise: the repository's T, else the outside
//                                                   provider's (registered in the repository, so it
//                                                   is asked only once)
//   ParseMessageTemplates(repository, factory, enable) / ResolveParseMessageTemplates(repository)
//                                                   the message formatter for the parseMessageTemplates
//                                                   setting: false the string formatter, true a template
//                                                   formatter that always parses, none one that decides
//                                                   per message
//
// Errors of GetService and ResolveService are InkwellDependencyResolveException for the requested
// type: "Type not registered in Service Provider" when nothing (or an instance boxed as another
// type) is found; a resolve error of another type wrapped with its message; any other error of the
// provider wrapped as "Service Provider failed with exception - <message>". Out-of-memory passes
// unchanged.
#pragma once

#include <memory>
#include <optional>

#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/config/IObjectTypeTransformer.h"
#include "logging/config/IPropertyTypeConverter.h"
#include "logging/config/IServiceProvider.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/ServiceRepository.h"

namespace Inkwell::Config {

class LoggingConfiguration;

class ServiceRepositoryExtensions {
 public:
  ServiceRepositoryExtensions() = delete;

  template <typename T>
  static ServiceRepository& RegisterSingleton(ServiceRepository& serviceRepository, std::shared_ptr<T> singleton) {
    serviceRepository.RegisterService(ServiceType::Of<T>(), ServiceInstance::Of<T>(std::move(singleton)));
    return serviceRepository;
  }

  static ServiceRepository& RegisterValueFormatter(ServiceRepository& serviceRepository,
                                                   std::shared_ptr<IValueFormatter> valueFormatter);
  static ServiceRepository& RegisterJsonConverter(ServiceRepository& serviceRepository,
                                                  std::shared_ptr<IJsonConverter> jsonConverter);
  static ServiceRepository& RegisterPropertyTypeConverter(ServiceRepository& serviceRepository,
                                                          std::shared_ptr<IPropertyTypeConverter> converter);
  static ServiceRepository& RegisterObjectTypeTransformer(ServiceRepository& serviceRepository,
                                                          std::shared_ptr<IObjectTypeTransformer> transformer);

  // The service repository of the configuration's log factory; the global one when the
  // configuration, or its factory, is absent.
  static std::shared_ptr<ServiceRepository> GetServiceProvider(const LoggingConfiguration* configuration);

  template <typename T>
  static std::shared_ptr<T> GetService(IServiceProvider* serviceProvider) {
    return GetServiceInstance(serviceProvider, ServiceType::Of<T>()).template As<T>();
  }

  template <typename T>
  static std::shared_ptr<T> ResolveService(ServiceRepository& serviceRepository, bool configurationInitialized) {
    return ResolveServiceInstance(serviceRepository, ServiceType::Of<T>(), configurationInitialized).template As<T>();
  }

  // Registers the message formatter for the setting (see above) and writes its Debug line.
  static void ParseMessageTemplates(ServiceRepository& serviceRepository,
                                    std::weak_ptr<const ILogFactoryFormatting> logFactory,
                                    std::optional<bool> enable = std::nullopt);
  // The setting the registered message formatter stands for: a template formatter's own (true or
  // none), false for any other formatter.
  static std::optional<bool> ResolveParseMessageTemplates(ServiceRepository& serviceRepository);

 private:
  // The provider's instance for the type, boxed as that type; raises as described above.
  static ServiceInstance GetServiceInstance(IServiceProvider* serviceProvider, const ServiceType& serviceType);
  static ServiceInstance ResolveServiceInstance(ServiceRepository& serviceRepository, const ServiceType& serviceType,
                                                bool configurationInitialized);
};

}  // namespace Inkwell::Config
