// ISupportsInitialize: the interface of configuration items that a logging configuration
// initialises when it is loaded and closes when it is replaced or shut down (targets, layouts,
// renderers, filters). Registered in the type registry as "Inkwell.Internal.ISupportsInitialize",
// so the property helper and the object graph scanner can recognise items by their descriptor.
#pragma once

#include "platform/Object.h"

namespace Inkwell::Config {
class LoggingConfiguration;
}  // namespace Inkwell::Config

namespace Inkwell::Internal {

class ISupportsInitialize {
 public:
  virtual ~ISupportsInitialize() = default;

  // Prepares the item for use within the configuration (which may be absent).
  virtual void Initialize(Config::LoggingConfiguration* configuration) = 0;
  // Releases what Initialize acquired.
  virtual void Close() = 0;

 protected:
  ISupportsInitialize() = default;
  ISupportsInitialize(const ISupportsInitialize&) = default;
  ISupportsInitialize& operator=(const ISupportsInitialize&) = default;
};

}  // namespace Inkwell::Internal
