/*
 * Holds the non-template parts of typed layouts: invariant-culture formatting of a boxed value, a
 * shared null-valued layout, and a mutex-guarded table mapping a typed-layout type's TypeInfo
 * address to its registered constructor. It also holds the explicit instantiations matching the
 * header's extern declarations.
 */
#include "logging/layouts/TypedLayout.h"

#include <mutex>
#include <unordered_map>

#include "logging/internal/FormatHelper.h"
#include "platform/Format.h"

namespace Inkwell::Layouts {

namespace TypedLayoutInternal {

std::string FormatInvariant(const Platform::Value& value) {
  const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  return Internal::FormatHelper::TryFormatToString(value, {}, &invariant);
}

}  // namespace TypedLayoutInternal

namespace {

using Constructor = std::function<std::shared_ptr<Layout>(const std::shared_ptr<Layout>&)>;

struct ConstructorTable {
  std::mutex mutex;
  std::unordered_map<const Platform::TypeInfo*, Constructor> constructors;
};

ConstructorTable& Constructors() {
  static ConstructorTable* const table = new ConstructorTable();  // never destroyed
  return *table;
}

}  // namespace

const std::shared_ptr<TypedLayout<Platform::Value>>& NullValueLayout() {
  static const auto* const layout = new std::shared_ptr<TypedLayout<Platform::Value>>(
      std::make_shared<TypedLayout<Platform::Value>>(Platform::Value()));
  return *layout;
}

std::shared_ptr<Layout> CreateTypedLayout(const Platform::TypeInfo& typedLayoutType, const std::shared_ptr<Layout>& layout) {
  Constructor constructor;
  {
    ConstructorTable& table = Constructors();
    std::lock_guard lock(table.mutex);
    // The constructor is copied out under the lock and called only after the lock is released, so
    // it may itself register or create typed layouts without deadlocking on the non-recursive
    // mutex.
    if (auto found = table.constructors.find(&typedLayoutType); found != table.constructors.end()) {
      constructor = found->second;
    }
  }
  return constructor ? constructor(layout) : nullptr;
}

void RegisterTypedLayoutConstructor(const Platform::TypeInfo& typedLayoutType, Constructor constructor) {
  ConstructorTable& table = Constructors();
  std::lock_guard lock(table.mutex);
  // A later registration for the same type replaces the earlier one.
  table.constructors.insert_or_assign(&typedLayoutType, std::move(constructor));
}

template class TypedLayout<bool>;
template class TypedLayout<int32_t>;
template class TypedLayout<int64_t>;
template class TypedLayout<double>;
template class TypedLayout<Platform::TimeSpan>;
template class TypedLayout<Platform::Value>;

}  // namespace Inkwell::Layouts
