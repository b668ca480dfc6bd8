// IJsonConverter: the service that writes a value as JSON. The value formatter hands it every
// value captured with '@' ("{@order}"); the library registers its own serializer with each log
// factory, and applications may register another.
#pragma once

#include <string>

#include "platform/Value.h"

namespace Inkwell {

class IJsonConverter {
 public:
  virtual ~IJsonConverter() = default;

  // SerializeObject: appends value as JSON to builder; returns whether it was written completely.
  // Called from any thread.
  virtual bool SerializeObject(const Platform::Value& value, std::string& builder) = 0;

 protected:
  IJsonConverter() = default;
  IJsonConverter(const IJsonConverter&) = default;
  IJsonConverter& operator=(const IJsonConverter&) = default;
};

}  // namespace Inkwell
