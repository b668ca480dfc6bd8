// IInternalLoggerContext: a logging item (a target, a layout, a rule) as the internal logger and
// the exception policy see it: its name and the log factory it belongs to.
//
// When the first argument of an internal log message is such an item (an Object implementing this
// interface), it is the message's sender: InternalLogEventArgs carries its type and name.
#pragma once

#include <memory>
#include <string>

#include "logging/LogFactoryExceptionSettings.h"

namespace Inkwell {

class IInternalLoggerContext {
 public:
  virtual ~IInternalLoggerContext() = default;
  // The item's name ("" when it has none).
  virtual std::string Name() const = 0;
  // The log factory the item belongs to, or null. The pointer keeps the factory alive while it is
  // held (a factory dropped on another thread meanwhile is destroyed when the holder lets go).
  virtual std::shared_ptr<const ILogFactoryExceptionSettings> LogFactory() const = 0;

 protected:
  IInternalLoggerContext() = default;
  IInternalLoggerContext(const IInternalLoggerContext&) = default;
  IInternalLoggerContext& operator=(const IInternalLoggerContext&) = default;
};

}  // namespace Inkwell
