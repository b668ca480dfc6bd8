// IObjectTypeTransformer: the service that may replace an object by another before structured
// output (JSON, XML, property dumps) reflects it into named values, e.g. to hide or reshape a
// type. Registered per service repository; the library's default transforms nothing.
#pragma once

#include <optional>

#include "platform/Value.h"

namespace Inkwell::Config {

class IObjectTypeTransformer {
 public:
  virtual ~IObjectTypeTransformer() = default;

  // TryTransformObject: the value to write in place of `value`, or nullopt to write it as it is.
  // Called from any thread.
  virtual std::optional<Platform::Value> TryTransformObject(const Platform::Value& value) = 0;

 protected:
  IObjectTypeTransformer() = default;
  IObjectTypeTransformer(const IObjectTypeTransformer&) = default;
  IObjectTypeTransformer& operator=(const IObjectTypeTransformer&) = default;
};

}  // namespace Inkwell::Config
