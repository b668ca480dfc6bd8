// IServiceProvider: the one-operation interface through which the library asks for a shared
// service by its type, with the two small values it speaks in.
//
//   ServiceType      the key of a service: the C++ type of its interface (std::type_index) and a
//                    readable name for messages ("Inkwell.IValueFormatter"); ServiceType::Of<T>()
//   ServiceInstance  a service object boxed under the interface it is offered as; As<T>() gives it
//                    back only when it was boxed as T (const or not), else null
//   IServiceProvider GetService(type): the instance offered for the type, or an empty instance
//                    when the provider has none (a provider may also raise an error)
//
// A provider that an application plugs in answers with the instance boxed as the type it was
// asked for (ServiceInstance::Of<IValueFormatter>(formatter)); an instance boxed as another type
// counts as no instance for typed lookups.
//
// Example:
//   class HostServices final : public Inkwell::Config::IServiceProvider {
//    public:
//     ServiceInstance GetService(const ServiceType& type) override {
//       if (type == ServiceType::Of<Inkwell::IJsonConverter>()) return ServiceInstance::Of<Inkwell::IJsonConverter>(json_);
//       return {};
//     }
//     ...
//   };
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/TypeOf.h"

namespace Inkwell::Config {

class ServiceType {
 public:
  // The key of the service interface T (const and volatile do not count).
  template <typename T>
  static ServiceType Of() {
    using Plain = std::remove_cv_t<T>;
    return ServiceType(typeid(Plain), Platform::NameOf<Plain>());
  }

  std::type_index Index() const noexcept { return index_; }
  // The interface's qualified name with "." for "::".
  const std::string& Name() const noexcept { return *name_; }

  friend bool operator==(const ServiceType& left, const ServiceType& right) noexcept {
    return left.index_ == right.index_;
  }

 private:
  ServiceType(std::type_index index, const std::string& name) noexcept : index_(index), name_(&name) {}

  std::type_index index_;
  const std::string* name_;  // NameOf<T>()'s text, which lives as long as the process
};

class ServiceInstance {
 public:
  ServiceInstance() noexcept = default;
  ServiceInstance(std::nullptr_t) noexcept {}  // NOLINT: no instance

  // The object boxed as the interface T (null stays empty).
  template <typename T>
  static ServiceInstance Of(std::shared_ptr<T> object) {
    ServiceInstance instance;
    if (object) {
      instance.object_ = std::const_pointer_cast<std::remove_cv_t<T>>(std::move(object));
      instance.type_ = typeid(std::remove_cv_t<T>);
    }
    return instance;
  }

  // The object when it was boxed as T, else null.
  template <typename T>
  std::shared_ptr<T> As() const noexcept {
    if (!object_ || type_ != std::type_index(typeid(std::remove_cv_t<T>))) return nullptr;
    return std::static_pointer_cast<std::remove_cv_t<T>>(object_);
  }

  // The boxed object's address as the interface it was boxed as (null when empty).
  const void* Address() const noexcept { return object_.get(); }
  // Whether the object was boxed as the given service type.
  bool IsOf(const ServiceType& type) const noexcept { return object_ && type_ == type.Index(); }
  explicit operator bool() const noexcept { return static_cast<bool>(object_); }

 private:
  std::shared_ptr<void> object_;
  std::type_index type_ = typeid(void);
};

class IServiceProvider {
 public:
  virtual ~IServiceProvider() = default;
  // GetService: the instance for the type; empty when there is none.
  virtual ServiceInstance GetService(const ServiceType& serviceType) = 0;

 protected:
  IServiceProvider() = default;
  IServiceProvider(const IServiceProvider&) = default;
  IServiceProvider& operator=(const IServiceProvider&) = default;
};

}  // namespace Inkwell::Config

template <>
struct std::hash<Inkwell::Config::ServiceType> {
  std::size_t operator()(const Inkwell::Config::ServiceType& type) const noexcept {
    return std::hash<std::type_index>()(type.Index());
  }
};
