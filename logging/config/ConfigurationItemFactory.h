// ConfigurationItemFactory: the registry through which every configurable thing is made by name
// (targets, filters, layouts, layout renderers, ambient renderer options, time sources, condition
// methods) and through which a class's settable properties are found.
//
//   - Seven kind factories (AllFactories() order: targets, filters, layout renderers, layouts,
//     condition methods, ambient renderer options, time sources). A kind accessor first runs the
//     built-in registration of that kind and of the kinds its items may contain, each once:
//       TargetFactory          targets, filters, condition methods, layouts, layout renderers
//       LayoutFactory          layouts, layout renderers, condition methods
//       LayoutRendererFactory  layout renderers, condition methods
//       AmbientRendererFactory layout renderers (which also fill the ambient kind), condition methods
//       FilterFactory          filters, condition methods
//       TimeSourceFactory      time sources
//       ConditionMethodFactory condition methods
//     A registration that fails still leaves its kind initialised.
//   - ItemFactories: per class (its registered TypeInfo) an ItemFactory: a property table built once
//     on first use, and a creator. RegisterTypeProperties never replaces an entry.
//   - AssemblyLoader(): the extension loader, which registers the classes of extension modules
//     (AssemblyExtensionLoader.h).
//   - SyncRoot(): one process-wide recursive lock for every table of every registry and kind;
//     registration functions call RegisterType, which takes it again. Creators and property tables
//     are computed after it is released. The condition-method factory's own lock is only ever taken
//     inside it.
//
// Classes are the platform's type-registry descriptions (no run-time reflection): a class without a
// description has no properties and no creator.
//
// Example:
//   auto& factory = Inkwell::Config::ConfigurationItemFactory::Default();
//   auto target = Inkwell::Config::FactoryExtensions::CreateInstance(factory.TargetFactory(), "File");
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logging/config/Factory.h"
#include "logging/config/ItemFactory.h"
#include "logging/config/MethodFactory.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Config {

class IAssemblyExtensionLoader;
class ServiceRepository;

class ConfigurationItemFactory {
 public:
  // The built-in registration of each kind (each receives skipCheckExists). An empty function
  // registers nothing.
  struct KindRegistrations {
    std::function<void(ConfigurationItemFactory&, bool)> Targets;
    std::function<void(ConfigurationItemFactory&, bool)> Filters;
    std::function<void(ConfigurationItemFactory&, bool)> Layouts;
    // Fills both the layout renderer and the ambient renderer kinds.
    std::function<void(ConfigurationItemFactory&, bool)> LayoutRenderers;
    std::function<void(ConfigurationItemFactory&, bool)> TimeSources;
    std::function<void(ConfigurationItemFactory&, bool)> ConditionMethods;

    // The library's own name tables.
    static KindRegistrations BuiltIn();
  };

  // A registry over a service repository (ArgumentNullException "serviceRepository" when null),
  // filled lazily from the library's tables, or from the given ones. It registers the nested items
  // every registry knows (LoggingRule, once that class is registered) at once.
  explicit ConfigurationItemFactory(std::shared_ptr<ServiceRepository> serviceRepository);
  ConfigurationItemFactory(std::shared_ptr<ServiceRepository> serviceRepository, KindRegistrations registrations);
  ConfigurationItemFactory(const ConfigurationItemFactory&) = delete;
  ConfigurationItemFactory& operator=(const ConfigurationItemFactory&) = delete;
  ~ConfigurationItemFactory();

  // The process-wide registry, made on first use over the process-wide service repository. Two
  // threads racing to make it publish with a compare-exchange: the first wins and the other's
  // instance is dropped before anyone sees it. Never destroyed.
  static ConfigurationItemFactory& Default();

  // The one lock of every registry and kind factory.
  static std::recursive_mutex& SyncRoot() noexcept;

  const std::shared_ptr<ServiceRepository>& GetServiceRepository() const noexcept { return serviceRepository_; }

  // The extension loader (AssemblyExtensionLoader.h), made with the registry over the process's
  // application environment. SetAssemblyLoader replaces it (null restores a default one); both take
  // SyncRoot.
  std::shared_ptr<IAssemblyExtensionLoader> AssemblyLoader() const;
  void SetAssemblyLoader(std::shared_ptr<IAssemblyExtensionLoader> loader);

  Factory& TargetFactory();
  Factory& FilterFactory();
  Inkwell::Config::LayoutRendererFactory& LayoutRendererFactory();
  Factory& LayoutFactory();
  Factory& AmbientRendererFactory();
  Factory& TimeSourceFactory();
  MethodFactory& ConditionMethodFactory();
  // The kinds as they are, without running any registration: for adding aliases before first use
  // (an alias added so survives the built-in registration, which never replaces one).
  Factory& GetTargetFactory() noexcept { return targets_; }
  Factory& GetFilterFactory() noexcept { return filters_; }
  Inkwell::Config::LayoutRendererFactory& GetLayoutRendererFactory() noexcept { return layoutRenderers_; }
  Factory& GetLayoutFactory() noexcept { return layouts_; }
  Factory& GetAmbientRendererFactory() noexcept { return ambientRenderers_; }
  Factory& GetTimeSourceFactory() noexcept { return timeSources_; }
  MethodFactory& GetConditionMethodFactory() noexcept { return conditionMethods_; }
  // The seven kinds, without initialising them.
  std::array<IFactory*, 7> AllFactories() noexcept;

  // Every class that has an ItemFactory (a new list, under SyncRoot).
  std::vector<const Platform::TypeInfo*> ItemTypes() const;

  // Under SyncRoot: RegisterType(type, prefix) on each kind, in AllFactories() order (extension
  // classes).
  void RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix);
  // A class without an alias of its own (configured only as a child element): its properties and a
  // creator, then RegisterType(type, "") on each kind.
  void RegisterType(const Platform::TypeInfo& type);
  template <typename T>
  void RegisterType() {
    std::lock_guard lock(SyncRoot());
    RegisterTypeProperties(Platform::TypeOf<T>(), [] { return std::shared_ptr<Platform::Object>(std::make_shared<T>()); });
    RegisterTypeOnKinds(Platform::TypeOf<T>(), {});
  }
  // Under SyncRoot: an ItemFactory for the class (its lazy property table and the creator), unless
  // it has one already.
  void RegisterTypeProperties(const Platform::TypeInfo& type, ItemCreatorFunction creator);
  // The class's property table: the registered one; an empty table for abstract classes and typed
  // layouts; otherwise built from the description at once (Debug "Object reflection needed to
  // configure instance of type: {0}") and stored. Raises when two properties are equal ignoring case.
  std::shared_ptr<const PropertyTable> TryGetTypeProperties(const Platform::TypeInfo& type);
  // A blank instance through the class's creator (registering the description's creator first, with
  // Debug "Object reflection needed to create instance of type: {0}"); true when one was made.
  bool TryCreateInstance(const Platform::TypeInfo& type, std::shared_ptr<Platform::Object>& instance);

  // The built-in registrations of targets, layouts and layout renderers (with the ambient options):
  // the kind's name table, then the aliases of extension packages this program does not ship (each
  // only when skipCheckExists is set or the alias is new), which fail with their package's hint.
  void RegisterAllTargets(bool skipCheckExists);
  void RegisterAllLayouts(bool skipCheckExists);
  void RegisterAllLayoutRenderers(bool skipCheckExists);

  // Builds a class's property table from its description (every property, ignoring case). Two
  // properties equal ignoring case: ArgumentException "An item with the same key has already been
  // added. Key: <name>".
  static std::shared_ptr<const PropertyTable> BuildPropertyTable(const Platform::TypeInfo& type);

 private:
  void RegisterTypeOnKinds(const Platform::TypeInfo& type, std::string_view itemNamePrefix);
  void InitializeTargets();
  void InitializeFilters();
  void InitializeLayouts();
  void InitializeLayoutRenderers();
  void InitializeTimeSources();
  void InitializeConditionMethods();
  void InitializeKind(IFactory& kind, const std::function<void(ConfigurationItemFactory&, bool)>& registration);
  static ItemPropertiesFunction LazyPropertyTable(const Platform::TypeInfo& type);

  std::shared_ptr<ServiceRepository> serviceRepository_;
  std::shared_ptr<IAssemblyExtensionLoader> assemblyLoader_;
  KindRegistrations registrations_;
  Factory targets_;
  Factory filters_;
  Inkwell::Config::LayoutRendererFactory layoutRenderers_;
  Factory layouts_;
  MethodFactory conditionMethods_;
  Factory ambientRenderers_;
  Factory timeSources_;
  std::unordered_map<const Platform::TypeInfo*, ItemFactory> itemFactories_;
};

}  // namespace Inkwell::Config
