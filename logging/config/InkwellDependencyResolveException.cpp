/*
 * Builds the message from the requested service's name and the caller's detail, and keeps the
 * service type for later checks. The two-argument constructor delegates with no inner exception.
 */
#include "logging/config/InkwellDependencyResolveException.h"

#include <utility>

#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

std::string ComposeMessage(std::string_view detail, const ServiceType& serviceType) {
  std::string message = "Cannot resolve the type: '";
  message += serviceType.Name();
  message += "'. ";
  message += detail;
  // Trim removes the blank that "'. " leaves when the detail is empty, so an empty detail gives
  // "Cannot resolve the type: 'X'." with nothing after the full stop.
  return std::string(Platform::Trim(message));
}

}  // namespace

InkwellDependencyResolveException::InkwellDependencyResolveException(std::string_view detail,
                                                                     const Inkwell::Config::ServiceType& serviceType)
    : InkwellDependencyResolveException(detail, nullptr, serviceType) {}

// The message is composed before the base is built, so Platform::Exception always holds the final
// text.
InkwellDependencyResolveException::InkwellDependencyResolveException(std::string_view detail, std::exception_ptr inner,
                                                                     const Inkwell::Config::ServiceType& serviceType)
    : Platform::Exception(ComposeMessage(detail, serviceType), std::move(inner)), serviceType_(serviceType) {}

}  // namespace Inkwell::Config
