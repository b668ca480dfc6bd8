// Factory: one kind of configuration item (targets, filters, layouts, layout renderers, ambient
// renderer options, time sources), mapping a type alias ("File", "longdate") to a creator.
// LayoutRendererFactory adds a table of ready-made renderer instances.
//
// Aliases are normalised (FactoryExtensions::NormalizeName: "-" removed before the first ",") and
// compared ordinally ignoring case, so "callsite-linenumber", "CallSiteLineNumber" and
// "callsitelinenumber" are one alias. Every read and write of the table runs under the registry's
// one process-wide lock (ConfigurationItemFactory::SyncRoot()); creators run after it is released.
//
// A kind knows its item base class by its registered full name ("Inkwell.Targets.Target") and
// reads the naming attribute ("Inkwell.Targets.TargetAttribute") from class descriptions, so it
// needs none of the item classes at compile time. Items are std::shared_ptr<Platform::Object>.
//
// Example:
//   factory.RegisterType<MyTarget>("MyTarget");              // a class known at build time
//   factory.RegisterType("My-Target", myTargetTypeInfo);     // a registered class
//   std::shared_ptr<Platform::Object> item;
//   if (factory.TryCreateInstance("mytarget", item)) ...
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "logging/config/ItemFactory.h"
#include "platform/Object.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Config {

class ConfigurationItemFactory;

class Factory : public IFactory {
 public:
  // A kind with its item base class and naming attribute, by registered full name.
  Factory(ConfigurationItemFactory& parent, std::string baseTypeName, std::string attributeTypeName);
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  ConfigurationItemFactory& Parent() const noexcept { return parent_; }
  const std::string& BaseTypeName() const noexcept { return baseTypeName_; }
  const std::string& AttributeTypeName() const noexcept { return attributeTypeName_; }
  // The base class's simple name ("Target"), used in messages.
  std::string_view KindName() const noexcept;
  // Whether the kind's built-in registration has run.
  bool Initialized() const noexcept { return initialized_.load(std::memory_order_acquire); }

  // Under SyncRoot, once: the registration with skipCheckExists = (no alias yet). The kind is
  // initialised even when the registration fails (the failure passes on).
  void Initialize(const RegistrationFunction& registration) override;
  // For a class assignable to the base class: RegisterDefinition for every name of every naming
  // attribute declared on the class itself (an attribute may carry several), in declaration order.
  // Other classes: nothing.
  void RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) override;
  // A class known at build time, under an alias: its properties in the registry and a creator
  // (std::make_shared<T>()), replacing an earlier alias of that name.
  template <typename T>
  void RegisterType(std::string_view alias) {
    RegisterType(alias, Platform::TypeOf<T>(), [] { return std::shared_ptr<Platform::Object>(std::make_shared<T>()); });
  }
  // A registered class under an alias (the descriptor's creator).
  void RegisterType(std::string_view alias, const Platform::TypeInfo& type);
  void RegisterType(std::string_view alias, const Platform::TypeInfo& type, ItemCreatorFunction creator);
  // DefinitionKey(itemName, itemNamePrefix) creates the class.
  void RegisterDefinition(const Platform::TypeInfo& type, std::string_view itemName, std::string_view itemNamePrefix);
  // The key an extension's item is stored under: NormalizeName(prefix + itemName), the form every
  // lookup of the alias "prefix" + "itemName" normalises to ("ext-" + "my-target": "extmytarget").
  static std::string DefinitionKey(std::string_view itemName, std::string_view itemNamePrefix);
  // An alias whose class is looked up by name when first created ("Ns.Class, Module" searches that
  // module only). Until it resolves, each creation writes the Debug line "Object reflection needed
  // to resolve type: {0}" and creates nothing.
  void RegisterNamedType(std::string_view itemName, std::string typeName);

  // The creator stored under the alias exactly as given (not normalised).
  bool TryGetItemFactory(std::string_view alias, ItemCreatorFunction& creator) const;
  // Normalises the alias, looks it up and calls its creator outside the lock; true only when an
  // item was made.
  virtual bool TryCreateInstance(std::string_view alias, std::shared_ptr<Platform::Object>& item);

 protected:
  // The creator under an already normalised alias (under SyncRoot).
  bool TryGetCreator(std::string_view normalizedAlias, ItemCreatorFunction& creator) const;

 private:
  void SetItem(std::string key, ItemCreatorFunction creator);

  ConfigurationItemFactory& parent_;
  std::string baseTypeName_;
  std::string attributeTypeName_;
  std::unordered_map<std::string, ItemCreatorFunction, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> items_;
  std::atomic<bool> initialized_{false};
};

// The layout-renderer kind: a table of ready-made instances, consulted first when not empty (the
// stored instance itself is returned).
class LayoutRendererFactory final : public Factory {
 public:
  using Factory::Factory;

  // Stores a ready-made renderer under NormalizeName(name).
  void RegisterInstance(std::string_view name, std::shared_ptr<Platform::Object> instance);
  bool TryCreateInstance(std::string_view alias, std::shared_ptr<Platform::Object>& item) override;

 private:
  std::unordered_map<std::string, std::shared_ptr<Platform::Object>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      instances_;
  std::atomic<bool> hasInstances_{false};
};

}  // namespace Inkwell::Config
