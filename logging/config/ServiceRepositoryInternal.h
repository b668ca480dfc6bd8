// ServiceRepositoryInternal: the library's ServiceRepository.
//
// A table from service type to a creator that returns the instance, read and written under one
// mutex; creators and TypeRegistered handlers run after the mutex is released. Registering replaces
// the earlier entry; nothing is removed.
//
// Create() makes a repository (always held by a std::shared_ptr) and registers the defaults, in
// this order:
//   IServiceProvider            the repository itself, handed out without being owned by its own
//                               table (a repository that held itself would never be freed)
//   ILogMessageFormatter        a LogMessageTemplateFormatter for the log factory, parsing decided
//                               per message, not limited to single targets
//   IValueFormatter             a ValueFormatter bound to the repository (its JSON converter is
//                               the repository's), 2000 cached enumeration names, no string quoting
//   IPropertyTypeConverter      the shared PropertyTypeConverter
//   IObjectTypeTransformer      an ObjectReflectionCache bound to the repository (held weakly)
// The JSON converter (IJsonConverter) joins the defaults with the class that implements it; until
// then a repository has no entry for it.
//
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "logging/LogFactoryFormatting.h"
#include "logging/config/ServiceRepository.h"

namespace Inkwell::Config {

class ServiceRepositoryInternal final : public ServiceRepository,
                                        public std::enable_shared_from_this<ServiceRepositoryInternal> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // A repository with the defaults; logFactory is the formatting side of the owning log factory
  // (empty: none, the formatters then use the library's defaults).
  static std::shared_ptr<ServiceRepositoryInternal> Create(std::weak_ptr<const ILogFactoryFormatting> logFactory = {});

  explicit ServiceRepositoryInternal(Passkey) {}

  void RegisterService(const ServiceType& serviceType, ServiceInstance instance) override;
  ServiceInstance GetService(const ServiceType& serviceType) override;
  ServiceInstance TryGetService(const ServiceType& serviceType) const override;
  TypeRegisteredEvent& TypeRegistered() override { return typeRegistered_; }

  using ServiceRepository::TryGetService;

 private:
  using Creator = std::function<ServiceInstance()>;

  void RegisterDefaults(std::weak_ptr<const ILogFactoryFormatting> logFactory);
  // Sets the creator of the type and raises TypeRegistered.
  void Register(const ServiceType& serviceType, Creator creator);

  mutable std::mutex lockObject_;
  std::unordered_map<ServiceType, std::shared_ptr<const Creator>> creatorMap_;
  TypeRegisteredEvent typeRegistered_;
};

}  // namespace Inkwell::Config
