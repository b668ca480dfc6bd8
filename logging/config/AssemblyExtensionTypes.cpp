#include "logging/config/AssemblyExtensionTypes.h"

#include <array>
#include <string_view>
#include <utility>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Config {

namespace {

using AliasRow = std::pair<std::string_view, std::string_view>;  // alias, class full name

constexpr std::array<AliasRow, 4> kTimeSources{{
    {"AccurateLocal", "Inkwell.Time.AccurateLocalTimeSource"},
    {"AccurateUTC", "Inkwell.Time.AccurateUtcTimeSource"},
    {"FastLocal", "Inkwell.Time.FastLocalTimeSource"},
    {"FastUTC", "Inkwell.Time.FastUtcTimeSource"},
}};

template <std::size_t N>
void RegisterAliases(Factory& kind, const std::array<AliasRow, N>& rows, bool skipCheckExists) {
  Internal::RegisterLibrary();
  for (const auto& [alias, className] : rows) {
    const Platform::TypeInfo* type = Platform::TypeRegistry::Instance().Find(className);
    if (type == nullptr) continue;
    ItemCreatorFunction existing;
    if (skipCheckExists || !kind.TryGetItemFactory(FactoryExtensions::NormalizeName(alias), existing)) {
      kind.RegisterType(alias, *type);
    }
  }
}

}  // namespace

void AssemblyExtensionTypes::RegisterTimeSourceTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  RegisterAliases(factory.GetTimeSourceFactory(), kTimeSources, skipCheckExists);
}

}  // namespace Inkwell::Config
