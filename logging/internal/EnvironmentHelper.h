// EnvironmentHelper: environment facts that never fail: "" stands for what cannot be read.
#pragma once

#include <string>
#include <string_view>

namespace Inkwell::Internal {

class EnvironmentHelper {
 public:
  EnvironmentHelper() = delete;
  // The machine name (the host name up to its first "."); "" when it cannot be read.
  static std::string GetMachineName();
  // The variable's value; "" when it is not set or cannot be read.
  static std::string GetSafeEnvironmentVariable(std::string_view name);
};

}  // namespace Inkwell::Internal
