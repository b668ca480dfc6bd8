/*
 * Implements the per-kind alias table. Each registration normalises its alias and, while holding
 * ConfigurationItemFactory::SyncRoot(), records the class's properties with the parent registry
 * and stores a creator. TryCreateInstance copies the creator out under that lock and calls it only
 * after the lock is released. Aliases given only by class name are resolved lazily through
 * NamedTypeCreator. LayoutRendererFactory checks its table of ready-made instances before the
 * creator table, and skips that table and its lock until an instance has been registered.
 */
#include "logging/config/Factory.h"

#include <mutex>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Config {

namespace {

// The creator of an alias whose class is looked up by name on first use. A resolved class is kept
// (an atomic pointer to an immortal descriptor); an unresolved name is looked up again each time,
// since the module that holds it may register later.
class NamedTypeCreator {
 public:
  explicit NamedTypeCreator(std::string typeName) : typeName_(std::move(typeName)) {}

  // Until a lookup succeeds, every call writes the Debug line, searches the registry again and
  // creates nothing. The acquire load pairs with the release store, so a thread that sees the
  // cached pointer also sees the descriptor it points to.
  std::shared_ptr<Platform::Object> operator()() {
    const Platform::TypeInfo* type = resolved_.load(std::memory_order_acquire);
    if (type == nullptr) {
      InternalLogger::Debug("Object reflection needed to resolve type: {0}", typeName_);
      type = Platform::TypeRegistry::Instance().Find(typeName_);
      if (type == nullptr) return nullptr;
      resolved_.store(type, std::memory_order_release);
    }
    return type->CreateInstance();
  }

 private:
  std::string typeName_;
  std::atomic<const Platform::TypeInfo*> resolved_{nullptr};
};

}  // namespace

Factory::Factory(ConfigurationItemFactory& parent, std::string baseTypeName, std::string attributeTypeName)
    : parent_(parent), baseTypeName_(std::move(baseTypeName)), attributeTypeName_(std::move(attributeTypeName)) {
  items_.reserve(16);
}

// Yields the part after the last dot, so "Inkwell.Targets.Target" becomes "Target"; a name without
// a dot is returned whole.
std::string_view Factory::KindName() const noexcept {
  std::string_view name = baseTypeName_;
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

void Factory::Initialize(const RegistrationFunction& registration) {
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  // This check is repeated under the lock so concurrent callers run the registration only once.
  // Each later caller returns after the first has finished.
  if (Initialized()) return;
  try {
    if (registration) registration(items_.empty());
  } catch (...) {
    // The kind is marked before rethrowing, so a later Initialize returns at once instead of
    // running the failed registration again.
    initialized_.store(true, std::memory_order_release);
    throw;
  }
  initialized_.store(true, std::memory_order_release);
}

void Factory::RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) {
  const Platform::TypeInfo* base = Platform::TypeRegistry::Instance().Find(baseTypeName_);
  // The base class is looked up by name on each call. If it is not registered yet, no class is
  // accepted.
  if (base == nullptr || !type.IsAssignableTo(*base)) return;
  for (const Platform::Attribute* attribute : type.GetAttributes(attributeTypeName_, false)) {
    // One attribute may carry several names ("exceptiondata", "exception-data"): each is an alias.
    for (const Platform::Value& argument : attribute->Arguments()) {
      // Arguments that are not strings are skipped.
      const std::string* name = argument.TryGet<std::string>();
      if (name != nullptr) RegisterDefinition(type, *name, itemNamePrefix);
    }
  }
}

void Factory::RegisterType(std::string_view alias, const Platform::TypeInfo& type) {
  // The creator captures the descriptor by reference, so the descriptor must stay alive as long as
  // the alias is registered.
  RegisterType(alias, type, [&type] { return type.CreateInstance(); });
}

void Factory::RegisterType(std::string_view alias, const Platform::TypeInfo& type, ItemCreatorFunction creator) {
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  // Both steps happen under one hold of the lock, so the class's properties and its alias are
  // registered together.
  parent_.RegisterTypeProperties(type, creator);
  SetItem(FactoryExtensions::NormalizeName(alias), std::move(creator));
}

void Factory::RegisterDefinition(const Platform::TypeInfo& type, std::string_view itemName,
                                 std::string_view itemNamePrefix) {
  std::string key = DefinitionKey(itemName, itemNamePrefix);
  ItemCreatorFunction creator = [&type] { return type.CreateInstance(); };
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  parent_.RegisterTypeProperties(type, creator);
  SetItem(std::move(key), std::move(creator));
}

std::string Factory::DefinitionKey(std::string_view itemName, std::string_view itemNamePrefix) {
  // Lookups normalise the whole alias as written ("ext-thing"), so the key is normalised whole too:
  // a prefix's own dashes go as well.
  std::string alias(itemNamePrefix);
  // For example, prefix "my-" and name "Queue" become "my-Queue", which normalises to "myQueue".
  alias += itemName;
  return FactoryExtensions::NormalizeName(alias);
}

void Factory::RegisterNamedType(std::string_view itemName, std::string typeName) {
  // The creator is held through a shared pointer so that the stored creator can be copied out by
  // TryGetCreator while every copy shares one resolved_ cache.
  auto creator = std::make_shared<NamedTypeCreator>(std::move(typeName));
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  SetItem(FactoryExtensions::NormalizeName(itemName), [creator] { return (*creator)(); });
}

bool Factory::TryGetItemFactory(std::string_view alias, ItemCreatorFunction& creator) const {
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  return TryGetCreator(alias, creator);
}

bool Factory::TryGetCreator(std::string_view normalizedAlias, ItemCreatorFunction& creator) const {
  const auto found = items_.find(normalizedAlias);
  if (found == items_.end()) return false;
  // The creator is copied so it can be called after the caller releases the lock.
  creator = found->second;
  return true;
}

bool Factory::TryCreateInstance(std::string_view alias, std::shared_ptr<Platform::Object>& item) {
  // Normalising happens before the lock is taken, so only the lookup runs under it.
  const std::string key = FactoryExtensions::NormalizeName(alias);
  ItemCreatorFunction creator;
  {
    std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
    if (!TryGetCreator(key, creator)) {
      item = nullptr;
      return false;
    }
  }
  // An empty creator, or one that returns null, gives false without raising.
  item = creator ? creator() : nullptr;
  return item != nullptr;
}

// A later registration under the same normalised key replaces the earlier creator.
void Factory::SetItem(std::string key, ItemCreatorFunction creator) { items_.insert_or_assign(std::move(key), std::move(creator)); }

void LayoutRendererFactory::RegisterInstance(std::string_view name, std::shared_ptr<Platform::Object> instance) {
  std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
  instances_.insert_or_assign(FactoryExtensions::NormalizeName(name), std::move(instance));
  // The flag is only ever set, never cleared, and only after the instance is stored.
  hasInstances_.store(true, std::memory_order_release);
}

bool LayoutRendererFactory::TryCreateInstance(std::string_view alias, std::shared_ptr<Platform::Object>& item) {
  // This check needs no lock, so renderer creation skips the normalising, the lock and the
  // instance table until a first instance exists.
  if (hasInstances_.load(std::memory_order_acquire)) {
    const std::string key = FactoryExtensions::NormalizeName(alias);
    std::lock_guard lock(ConfigurationItemFactory::SyncRoot());
    const auto found = instances_.find(key);
    if (found != instances_.end()) {
      item = found->second;
      // A null instance stored under the name gives false here and does not fall back to the
      // creators.
      return item != nullptr;
    }
  }
  // The base class normalises the alias again on its own.
  return Factory::TryCreateInstance(alias, item);
}

}  // namespace Inkwell::Config
