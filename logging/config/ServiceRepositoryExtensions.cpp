/*
 * Implements the typed registration and lookup operations over service repositories and providers.
 * Registrations go through RegisterChecked, which rejects a null instance before RegisterSingleton
 * boxes it under its own type. Lookups go through GetServiceInstance, which routes any provider
 * error through ThrowAsResolveError, so callers see an InkwellDependencyResolveException for the
 * type they asked for. ResolveServiceInstance adds the fallback to an outside provider registered
 * under IServiceProvider and stores that provider's answer in the repository.
 * ParseMessageTemplates and ResolveParseMessageTemplates turn the parse setting into a message
 * formatter and back.
 */
#include "logging/config/ServiceRepositoryExtensions.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/message_templates/ILogMessageFormatter.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "platform/Exception.h"

namespace Inkwell::Config {

namespace {

constexpr const char* kNotRegistered = "Type not registered in Service Provider";

// Inside a catch block: the current error as the resolve error of the requested type.
[[noreturn]] void ThrowAsResolveError(const ServiceType& serviceType) {
  // This must be called while an exception is being handled. The error is captured once so it can
  // be both classified and kept as the inner error of the wrapper.
  const std::exception_ptr error = std::current_exception();
  // Errors the helper flags pass through unchanged rather than being wrapped; the tests show
  // std::bad_alloc doing so.
  if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
  try {
    std::rethrow_exception(error);
  } catch (const InkwellDependencyResolveException& resolveError) {
    // A resolve error already raised for the requested type is rethrown as it is. One raised for
    // another type is wrapped, so the requested type's prefix comes before the inner message, e.g.
    // "Cannot resolve the type: 'Inkwell.IJsonConverter'. Cannot resolve the type:
    // 'Inkwell.IValueFormatter'. inner".
    if (resolveError.ServiceType() == serviceType) throw;
    throw InkwellDependencyResolveException(resolveError.Message(), error, serviceType);
  } catch (...) {
    throw InkwellDependencyResolveException("Service Provider failed with exception - " + Platform::ExceptionMessage(error),
                                            error, serviceType);
  }
}

template <typename T>
ServiceRepository& RegisterChecked(ServiceRepository& serviceRepository, std::shared_ptr<T> instance,
                                   const char* parameterName) {
  // parameterName is the public argument's name, so the ArgumentNullException names
  // valueFormatter, jsonConverter, converter or transformer.
  if (!instance) throw Platform::ArgumentNullException(parameterName);
  return ServiceRepositoryExtensions::RegisterSingleton<T>(serviceRepository, std::move(instance));
}

}  // namespace

ServiceRepository& ServiceRepositoryExtensions::RegisterValueFormatter(ServiceRepository& serviceRepository,
                                                                       std::shared_ptr<IValueFormatter> valueFormatter) {
  return RegisterChecked(serviceRepository, std::move(valueFormatter), "valueFormatter");
}

ServiceRepository& ServiceRepositoryExtensions::RegisterJsonConverter(ServiceRepository& serviceRepository,
                                                                      std::shared_ptr<IJsonConverter> jsonConverter) {
  return RegisterChecked(serviceRepository, std::move(jsonConverter), "jsonConverter");
}

ServiceRepository& ServiceRepositoryExtensions::RegisterPropertyTypeConverter(
    ServiceRepository& serviceRepository, std::shared_ptr<IPropertyTypeConverter> converter) {
  return RegisterChecked(serviceRepository, std::move(converter), "converter");
}

ServiceRepository& ServiceRepositoryExtensions::RegisterObjectTypeTransformer(
    ServiceRepository& serviceRepository, std::shared_ptr<IObjectTypeTransformer> transformer) {
  return RegisterChecked(serviceRepository, std::move(transformer), "transformer");
}

std::shared_ptr<ServiceRepository> ServiceRepositoryExtensions::GetServiceProvider(
    const LoggingConfiguration* configuration) {
  // The repository of the factory the configuration was made for (held while it is read), else
  // the global factory's.
  if (const auto factory = std::dynamic_pointer_cast<const LogFactory>(ConfigurationLogFactory(configuration))) {
    return factory->ServiceRepository();
  }
  return GlobalServiceRepository();
}

ServiceInstance ServiceRepositoryExtensions::GetServiceInstance(IServiceProvider* serviceProvider,
                                                                const ServiceType& serviceType) {
  // global owns the global repository for as long as serviceProvider points into it. The raw
  // pointer alone would not keep it alive.
  std::shared_ptr<ServiceRepository> global;
  if (serviceProvider == nullptr) {
    global = GlobalServiceRepository();
    serviceProvider = global.get();
  }
  ServiceInstance instance;
  try {
    instance = serviceProvider->GetService(serviceType);
  } catch (...) {
    // ThrowAsResolveError never returns, so instance is never read after a failed call.
    ThrowAsResolveError(serviceType);
  }
  // An empty answer and an instance boxed as another type both count as not registered. For
  // example, an IValueFormatter stored under IUnregisteredService fails here.
  if (!instance.IsOf(serviceType)) throw InkwellDependencyResolveException(kNotRegistered, serviceType);
  return instance;
}

ServiceInstance ServiceRepositoryExtensions::ResolveServiceInstance(ServiceRepository& serviceRepository,
                                                                    const ServiceType& serviceType,
                                                                    bool configurationInitialized) {
  // Once the configuration is initialised, only the repository itself is asked, and the outside
  // provider is never consulted.
  if (configurationInitialized) return GetServiceInstance(&serviceRepository, serviceType);

  std::exception_ptr lookupError;
  try {
    ServiceInstance found = serviceRepository.TryGetService(serviceType);
    // An entry boxed as another type falls through to the outside provider, just like a missing
    // entry.
    if (found.IsOf(serviceType)) return found;
  } catch (const InkwellDependencyResolveException&) {
    lookupError = std::current_exception();  // an outside provider may still have it
  } catch (...) {
    ThrowAsResolveError(serviceType);
  }

  std::shared_ptr<IServiceProvider> external;
  try {
    // The outside provider is whatever is registered under IServiceProvider. By default that entry
    // is the repository itself.
    external = GetServiceInstance(&serviceRepository, ServiceType::Of<IServiceProvider>()).As<IServiceProvider>();
  } catch (...) {
    // If finding the provider fails, the earlier resolve error for the requested type is reported
    // instead, unless the new error must pass unchanged.
    if (lookupError && !Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) {
      std::rethrow_exception(lookupError);
    }
    throw;
  }
  // The default self entry means there is no outside provider. Asking it would only repeat the
  // lookup that has already failed.
  if (external.get() == static_cast<IServiceProvider*>(&serviceRepository)) {
    if (lookupError) std::rethrow_exception(lookupError);
    throw InkwellDependencyResolveException(kNotRegistered, serviceType);
  }
  ServiceInstance instance = GetServiceInstance(external.get(), serviceType);
  // Storing the answer lets the next resolve find it in the repository, so the outside provider is
  // asked once per type. Storing it also raises TypeRegistered.
  serviceRepository.RegisterService(serviceType, instance);
  return instance;
}

void ServiceRepositoryExtensions::ParseMessageTemplates(ServiceRepository& serviceRepository,
                                                        std::weak_ptr<const ILogFactoryFormatting> logFactory,
                                                        std::optional<bool> enable) {
  std::shared_ptr<const ILogMessageFormatter> formatter;
  // Comparing the optional with false is true only when it holds false. std::nullopt matches
  // neither comparison and reaches the auto branch.
  if (enable == false) {
    InternalLogger::Debug("Message Template String Format always enabled");
    formatter = MessageTemplates::LogMessageStringFormatter::Default();
  } else if (enable == true) {
    InternalLogger::Debug("Message Template Format always enabled");
    // ResolveParseMessageTemplates later reads this formatter back as true, and the auto formatter
    // below as no setting, as the mode tests check.
    formatter = std::make_shared<const MessageTemplates::LogMessageTemplateFormatter>(std::move(logFactory), true, false);
  } else {
    InternalLogger::Debug("Message Template Auto Format enabled");
    formatter = std::make_shared<const MessageTemplates::LogMessageTemplateFormatter>(std::move(logFactory), false, false);
  }
  RegisterSingleton<const ILogMessageFormatter>(serviceRepository, std::move(formatter));
}

std::optional<bool> ServiceRepositoryExtensions::ResolveParseMessageTemplates(ServiceRepository& serviceRepository) {
  // GetService raises when no message formatter is registered, rather than returning a default.
  const std::shared_ptr<const ILogMessageFormatter> formatter = GetService<const ILogMessageFormatter>(&serviceRepository);
  // Only a template formatter carries its own setting. The string formatter, or any other, reads
  // back as false.
  if (dynamic_cast<const MessageTemplates::LogMessageTemplateFormatter*>(formatter.get()) != nullptr) {
    return formatter->EnableMessageTemplateParser();
  }
  return false;
}

}  // namespace Inkwell::Config
