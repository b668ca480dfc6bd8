// FactoryExtensions: alias normalisation and item creation with the configuration's error messages.
//
//   NormalizeName("callsite-linenumber")        "callsitelinenumber"
//   NormalizeName("My-Target, Some-Assembly")   "MyTarget, Some-Assembly"  (only before the first ",")
//
// CreateInstance(kind, alias) returns the new item or raises InkwellConfigurationException:
//   "Failed to create Target of type: 'x' - Factory method returned null"
//   "Failed to create Target of type: 'x' - <the creator's error>"  (that error as inner exception)
//   "Failed to create Target with unknown type-alias: 'x'" + a hint naming the extension package
//       that usually provides such an alias (" - Extension Inkwell.Database not included?"), or
//       " - Verify type-alias and check extension is included."
// The alias is quoted as written; the hint is chosen from the normalised alias.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "logging/config/Factory.h"
#include "platform/Object.h"

namespace Inkwell::Config {

class FactoryExtensions {
 public:
  FactoryExtensions() = delete;

  static std::string NormalizeName(std::string_view name);
  static std::shared_ptr<Platform::Object> CreateInstance(Factory& factory, std::string_view alias);
  // CreateInstance, cast to the kind's C++ base class (InkwellConfigurationException "... - Factory
  // method returned null" when the item is of another class).
  template <typename T>
  static std::shared_ptr<T> CreateInstanceAs(Factory& factory, std::string_view alias) {
    auto item = std::dynamic_pointer_cast<T>(CreateInstance(factory, alias));
    if (!item) ThrowReturnedNull(factory, alias);
    return item;
  }
  // The hint appended to the unknown-alias message for a normalised alias.
  static std::string_view UnknownAliasHint(std::string_view normalizedAlias);

 private:
  [[noreturn]] static void ThrowReturnedNull(const Factory& factory, std::string_view alias);
};

}  // namespace Inkwell::Config
