/*
 * Builds and serves the configuration registry. The constructor gives each kind factory its base
 * class and attribute names and registers the always-present rows. The kind accessors then run
 * each kind's registration lazily through InitializeKind, and the layout renderers also mark the
 * ambient kind. itemFactories_ maps a TypeInfo address to a lazy property table and a creator.
 * Lookups copy the needed function under SyncRoot and call it after the lock is released, and most
 * unknown classes get an entry on their first lookup.
 */
#include "logging/config/ConfigurationItemFactory.h"

#include <atomic>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/config/AssemblyExtensionLoader.h"
#include "logging/config/AssemblyExtensionTypes.h"
#include "logging/config/BuiltInItemTables.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Inkwell::Config {

namespace {

// Matched against FullName in TryGetTypeProperties: a generic instance whose name starts with this
// gets an empty table rather than one built from its description.
constexpr const char* kTypedLayoutPrefix = "Inkwell.Layouts.Layout`1[";

// The property table of one class, built once on first use and shared by every copy of its
// ItemFactory. A build that fails (two properties equal ignoring case) raises each time it is asked.
struct LazyTable {
  explicit LazyTable(const Platform::TypeInfo& t) : type(t) {}
  const Platform::TypeInfo& type;
  // std::call_once leaves the flag unset when the build throws, which is why a failed build runs
  // again on the next request; table stays null until a build succeeds.
  std::once_flag once;
  std::shared_ptr<const PropertyTable> table;
};

}  // namespace

// Targets, layouts and layout renderers go through the member functions that also add the rows of
// absent packages; filters, time sources and condition methods use the extension-type registration
// alone. No lambda captures state, so the result can be handed to any registry.
ConfigurationItemFactory::KindRegistrations ConfigurationItemFactory::KindRegistrations::BuiltIn() {
  KindRegistrations registrations;
  registrations.Targets = [](ConfigurationItemFactory& factory, bool skip) { factory.RegisterAllTargets(skip); };
  registrations.Filters = &AssemblyExtensionTypes::RegisterFilterTypes;
  registrations.Layouts = [](ConfigurationItemFactory& factory, bool skip) { factory.RegisterAllLayouts(skip); };
  registrations.LayoutRenderers = [](ConfigurationItemFactory& factory, bool skip) {
    factory.RegisterAllLayoutRenderers(skip);
  };
  registrations.TimeSources = &AssemblyExtensionTypes::RegisterTimeSourceTypes;
  registrations.ConditionMethods = &AssemblyExtensionTypes::RegisterConditionTypes;
  return registrations;
}

ConfigurationItemFactory::ConfigurationItemFactory(std::shared_ptr<ServiceRepository> serviceRepository)
    : ConfigurationItemFactory(std::move(serviceRepository), KindRegistrations::BuiltIn()) {}

// Members are built in declaration order, so every kind factory exists before the null check
// below. ambientRenderers_ shares the renderer base class with layoutRenderers_ and differs only
// in its attribute name.
ConfigurationItemFactory::ConfigurationItemFactory(std::shared_ptr<ServiceRepository> serviceRepository,
                                                   KindRegistrations registrations)
    : serviceRepository_(std::move(serviceRepository)),
      assemblyLoader_(std::make_shared<AssemblyExtensionLoader>()),
      registrations_(std::move(registrations)),
      targets_(*this, "Inkwell.Targets.Target", "Inkwell.Targets.TargetAttribute"),
      filters_(*this, "Inkwell.Filters.Filter", "Inkwell.Filters.FilterAttribute"),
      layoutRenderers_(*this, "Inkwell.LayoutRenderers.LayoutRenderer", "Inkwell.LayoutRenderers.LayoutRendererAttribute"),
      layouts_(*this, "Inkwell.Layouts.Layout", "Inkwell.Layouts.LayoutAttribute"),
      ambientRenderers_(*this, "Inkwell.LayoutRenderers.LayoutRenderer", "Inkwell.LayoutRenderers.AmbientPropertyAttribute"),
      timeSources_(*this, "Inkwell.Time.TimeSource", "Inkwell.Time.TimeSourceAttribute") {
  if (!serviceRepository_) throw Platform::ArgumentNullException("serviceRepository");
  itemFactories_.reserve(256);
  // Runs before any kind is initialised; passing true registers every row without checking for an
  // existing alias.
  BuiltInItemTables::Register(*this, BuiltInItemTables::RegistryRows(), true);
}

void ConfigurationItemFactory::RegisterAllTargets(bool skipCheckExists) {
  AssemblyExtensionTypes::RegisterTargetTypes(*this, skipCheckExists);
  // Runs after the extension types, so with skipCheckExists false an alias already given to a real
  // type keeps it, and only unclaimed names get the absent-package rows.
  BuiltInItemTables::Register(*this, BuiltInItemTables::AbsentTargetRows(), skipCheckExists);
}

void ConfigurationItemFactory::RegisterAllLayouts(bool skipCheckExists) {
  AssemblyExtensionTypes::RegisterLayoutTypes(*this, skipCheckExists);
  BuiltInItemTables::Register(*this, BuiltInItemTables::AbsentLayoutRows(), skipCheckExists);
}

void ConfigurationItemFactory::RegisterAllLayoutRenderers(bool skipCheckExists) {
  AssemblyExtensionTypes::RegisterLayoutRendererTypes(*this, skipCheckExists);
  BuiltInItemTables::Register(*this, BuiltInItemTables::AbsentLayoutRendererRows(), skipCheckExists);
}

ConfigurationItemFactory::~ConfigurationItemFactory() = default;

std::shared_ptr<IAssemblyExtensionLoader> ConfigurationItemFactory::AssemblyLoader() const {
  std::lock_guard lock(SyncRoot());
  // Returns a copy of the pointer, so the caller keeps its loader even if SetAssemblyLoader
  // replaces it afterwards.
  return assemblyLoader_;
}

void ConfigurationItemFactory::SetAssemblyLoader(std::shared_ptr<IAssemblyExtensionLoader> loader) {
  if (!loader) loader = std::make_shared<AssemblyExtensionLoader>();
  std::lock_guard lock(SyncRoot());
  assemblyLoader_ = std::move(loader);
}

ConfigurationItemFactory& ConfigurationItemFactory::Default() {
  // Published with a compare-exchange rather than std::call_once: making the registry may reach the
  // log factory, whose set-up may ask for Default again, and a re-entered call_once deadlocks.
  static std::atomic<ConfigurationItemFactory*> instance{nullptr};
  // Fast path: the acquire load pairs with the release half of the compare-exchange, so a
  // published registry is seen fully built.
  if (ConfigurationItemFactory* existing = instance.load(std::memory_order_acquire)) return *existing;
  Internal::RegisterLibrary();
  // Every racing thread builds a full registry here; only one survives the compare-exchange.
  auto created = std::make_unique<ConfigurationItemFactory>(GlobalServiceRepository());
  ConfigurationItemFactory* expected = nullptr;
  if (instance.compare_exchange_strong(expected, created.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *created.release();  // never destroyed: used until the process ends
  }
  return *expected;  // another thread published first; ours was never seen and goes now
}

std::recursive_mutex& ConfigurationItemFactory::SyncRoot() noexcept {
  // A function-local static makes the first creation thread-safe, and leaking it keeps the lock
  // usable by code that runs during static destruction.
  static auto* const lock = new std::recursive_mutex();  // never destroyed: used until the process ends
  return *lock;
}

std::array<IFactory*, 7> ConfigurationItemFactory::AllFactories() noexcept {
  return {&targets_, &filters_, &layoutRenderers_, &layouts_, &conditionMethods_, &ambientRenderers_, &timeSources_};
}

void ConfigurationItemFactory::InitializeKind(IFactory& kind,
                                              const std::function<void(ConfigurationItemFactory&, bool)>& registration) {
  // registration refers to a member of registrations_, so the reference stays valid for as long as
  // the registry exists.
  kind.Initialize([this, &registration](bool skipCheckExists) {
    // With an empty function the callback does nothing, and the kind holds only the aliases added
    // to it directly.
    if (registration) registration(*this, skipCheckExists);
  });
}

// A kind whose registration fails is still initialised (Initialize sets the flag before passing the
// failure on); the accessors below let the failure reach their caller.
void ConfigurationItemFactory::InitializeTargets() {
  if (!targets_.Initialized()) InitializeKind(targets_, registrations_.Targets);
}
void ConfigurationItemFactory::InitializeFilters() {
  if (!filters_.Initialized()) InitializeKind(filters_, registrations_.Filters);
}
void ConfigurationItemFactory::InitializeLayouts() {
  if (!layouts_.Initialized()) InitializeKind(layouts_, registrations_.Layouts);
}
void ConfigurationItemFactory::InitializeLayoutRenderers() {
  if (layoutRenderers_.Initialized()) return;
  // One registration fills both renderer kinds: the ambient kind counts as initialised with it.
  std::lock_guard lock(SyncRoot());
  // Holding SyncRoot across both calls keeps the pair together for other threads that take the
  // lock. The ambient kind gets an empty callback, so only the layout-renderer registration that
  // follows fills it.
  ambientRenderers_.Initialize({});
  InitializeKind(layoutRenderers_, registrations_.LayoutRenderers);
}
void ConfigurationItemFactory::InitializeTimeSources() {
  if (!timeSources_.Initialized()) InitializeKind(timeSources_, registrations_.TimeSources);
}
void ConfigurationItemFactory::InitializeConditionMethods() {
  if (!conditionMethods_.Initialized()) InitializeKind(conditionMethods_, registrations_.ConditionMethods);
}

Factory& ConfigurationItemFactory::TargetFactory() {
  InitializeTargets();
  InitializeFilters();
  InitializeConditionMethods();
  InitializeLayouts();
  InitializeLayoutRenderers();
  return targets_;
}

Factory& ConfigurationItemFactory::LayoutFactory() {
  InitializeLayouts();
  InitializeLayoutRenderers();
  InitializeConditionMethods();
  return layouts_;
}

LayoutRendererFactory& ConfigurationItemFactory::LayoutRendererFactory() {
  InitializeLayoutRenderers();
  InitializeConditionMethods();
  return layoutRenderers_;
}

Factory& ConfigurationItemFactory::AmbientRendererFactory() {
  InitializeLayoutRenderers();
  InitializeConditionMethods();
  return ambientRenderers_;
}

Factory& ConfigurationItemFactory::FilterFactory() {
  InitializeFilters();
  InitializeConditionMethods();
  return filters_;
}

Factory& ConfigurationItemFactory::TimeSourceFactory() {
  InitializeTimeSources();
  return timeSources_;
}

MethodFactory& ConfigurationItemFactory::ConditionMethodFactory() {
  InitializeConditionMethods();
  return conditionMethods_;
}

std::vector<const Platform::TypeInfo*> ConfigurationItemFactory::ItemTypes() const {
  // The list is a copy made under the lock, in the map's unspecified iteration order.
  std::lock_guard lock(SyncRoot());
  std::vector<const Platform::TypeInfo*> types;
  types.reserve(itemFactories_.size());
  for (const auto& [type, factory] : itemFactories_) types.push_back(type);
  return types;
}

void ConfigurationItemFactory::RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) {
  std::lock_guard lock(SyncRoot());
  RegisterTypeOnKinds(type, itemNamePrefix);
}

void ConfigurationItemFactory::RegisterType(const Platform::TypeInfo& type) {
  std::lock_guard lock(SyncRoot());
  // The creator holds type by reference, and the properties are recorded before the kinds see the
  // class.
  RegisterTypeProperties(type, [&type] { return type.CreateInstance(); });
  RegisterTypeOnKinds(type, {});
}

void ConfigurationItemFactory::RegisterTypeOnKinds(const Platform::TypeInfo& type, std::string_view itemNamePrefix) {
  for (IFactory* kind : AllFactories()) kind->RegisterType(type, itemNamePrefix);
}

void ConfigurationItemFactory::RegisterTypeProperties(const Platform::TypeInfo& type, ItemCreatorFunction creator) {
  std::lock_guard lock(SyncRoot());
  if (itemFactories_.contains(&type)) return;
  itemFactories_.emplace(&type, ItemFactory{LazyPropertyTable(type), std::move(creator)});
}

ItemPropertiesFunction ConfigurationItemFactory::LazyPropertyTable(const Platform::TypeInfo& type) {
  // Every copy of the returned function shares this one LazyTable, so copies of an ItemFactory
  // build the table once between them.
  auto lazy = std::make_shared<LazyTable>(type);
  return [lazy] {
    std::call_once(lazy->once, [&] { lazy->table = BuildPropertyTable(lazy->type); });
    return lazy->table;
  };
}

std::shared_ptr<const PropertyTable> ConfigurationItemFactory::BuildPropertyTable(const Platform::TypeInfo& type) {
  auto table = std::make_shared<PropertyTable>();
  // For example, with properties Level and level the second TryAdd returns false, and the
  // exception names level.
  for (const Platform::PropertyDescriptor* property : type.AllProperties()) {
    if (!table->TryAdd(property->Name(), property)) {
      throw Platform::ArgumentException(Platform::Format(Platform::Wordings::DuplicateKeyWithKey, property->Name()));
    }
  }
  return table;
}

std::shared_ptr<const PropertyTable> ConfigurationItemFactory::TryGetTypeProperties(const Platform::TypeInfo& type) {
  ItemPropertiesFunction properties;
  {
    std::lock_guard lock(SyncRoot());
    if (const auto found = itemFactories_.find(&type); found != itemFactories_.end()) {
      properties = found->second.ItemProperties;
    }
  }
  if (properties) return properties();
  // These classes get a fresh empty table on every call, and nothing is stored.
  if (type.IsAbstract() ||
      (type.Category() == Platform::TypeCategory::GenericInstance && type.FullName().starts_with(kTypedLayoutPrefix))) {
    return std::make_shared<const PropertyTable>();
  }
  InternalLogger::Debug("Object reflection needed to configure instance of type: {0}", type.FullName());
  // Built outside the lock, so two threads may each build a table for an unregistered class:
  // insert_or_assign keeps the last one, while each caller returns the table it built. A throw
  // here stores nothing.
  std::shared_ptr<const PropertyTable> table = BuildPropertyTable(type);
  std::lock_guard lock(SyncRoot());
  // Unlike RegisterTypeProperties, this replaces an existing entry, including one added meanwhile
  // by TryCreateInstance.
  itemFactories_.insert_or_assign(&type, ItemFactory{[table] { return table; }, [&type] { return type.CreateInstance(); }});
  return table;
}

bool ConfigurationItemFactory::TryCreateInstance(const Platform::TypeInfo& type,
                                                 std::shared_ptr<Platform::Object>& instance) {
  ItemCreatorFunction creator;
  {
    std::lock_guard lock(SyncRoot());
    // A class seen for the first time gets an entry at once, with a lazy table and its
    // description's creator, so later calls skip this branch.
    if (const auto found = itemFactories_.find(&type); found != itemFactories_.end()) {
      creator = found->second.ItemCreator;
    } else {
      InternalLogger::Debug("Object reflection needed to create instance of type: {0}", type.FullName());
      creator = [&type] { return type.CreateInstance(); };
      itemFactories_.emplace(&type, ItemFactory{LazyPropertyTable(type), creator});
    }
  }
  // The creator runs outside the lock; an empty creator, or one that returns null, gives false and
  // a null instance.
  instance = creator ? creator() : nullptr;
  return instance != nullptr;
}

}  // namespace Inkwell::Config
