// InkwellDependencyResolveException: a service the library asked for could not be found or made.
// ServiceType() names the requested service; the message is "Cannot resolve the type: '<name>'. "
// followed by the detail, without surrounding blanks.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "logging/config/IServiceProvider.h"
#include "platform/Exception.h"

namespace Inkwell::Config {

class InkwellDependencyResolveException : public Platform::Exception {
 public:
  InkwellDependencyResolveException(std::string_view detail, const Inkwell::Config::ServiceType& serviceType);
  InkwellDependencyResolveException(std::string_view detail, std::exception_ptr inner,
                                    const Inkwell::Config::ServiceType& serviceType);

  const Inkwell::Config::ServiceType& ServiceType() const noexcept { return serviceType_; }
  std::string TypeName() const override { return "Inkwell.Config.InkwellDependencyResolveException"; }

 private:
  Inkwell::Config::ServiceType serviceType_;
};

}  // namespace Inkwell::Config
