// Fixtures for the item registry's tests: small classes described in the type registry under a
// test module, a registry per test (over its own service repository) and registration functions
// that record which kinds ran, with their skipCheckExists flag.
//
//   TestItemBase (abstract, property Name) <- TestTarget (Count; named "TestTarget" and
//   "Second-Name" by TestItemAttribute) <- DerivedTarget (no names of its own);
//   TestItemBase <- OtherTarget (Level); TestRenderer (named "renderer", not a TestItemBase);
//   DuplicateItem (properties "Value" and "value").
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/config/ConfigurationItemFactory.h"
#include "platform/ModuleBuilder.h"
#include "platform/Object.h"
#include "platform/TypeRegistry.h"

namespace TestSupport::ItemFactoryTests {

inline constexpr const char* kTestItemAttribute = "TestSupport.ItemFactoryTests.TestItemAttribute";

class TestItemBase : public Platform::Object {
 public:
  virtual int Kind() const = 0;
  std::string name;
};

class TestTarget : public TestItemBase {
 public:
  int Kind() const override { return 1; }
  int count = 0;
};

class DerivedTarget final : public TestTarget {};

class OtherTarget final : public TestItemBase {
 public:
  int Kind() const override { return 2; }
  int level = 0;
};

class TestRenderer final : public Platform::Object {};

class DuplicateItem final : public Platform::Object {
 public:
  int first = 0;
  int second = 0;
};

inline void RegisterTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("ItemFactoryTests", "1.0.0.0");
    module.NamespacePrefix("TestSupport::ItemFactoryTests::").SearchedByDefault();
    module.Class<TestItemBase>("TestSupport.ItemFactoryTests.TestItemBase")
        .Base<Platform::Object>()
        .Property("Name", &TestItemBase::name);
    module.Class<TestTarget>("TestSupport.ItemFactoryTests.TestTarget")
        .Base<TestItemBase>()
        .Attribute(kTestItemAttribute, {"TestTarget"})
        .Attribute(kTestItemAttribute, {"Second-Name"})
        .Property("Count", &TestTarget::count);
    module.Class<DerivedTarget>("TestSupport.ItemFactoryTests.DerivedTarget").Base<TestTarget>();
    module.Class<OtherTarget>("TestSupport.ItemFactoryTests.OtherTarget")
        .Base<TestItemBase>()
        .Property("Level", &OtherTarget::level);
    module.Class<TestRenderer>("TestSupport.ItemFactoryTests.TestRenderer")
        .Base<Platform::Object>()
        .Attribute(kTestItemAttribute, {"renderer"});
    module.Class<DuplicateItem>("TestSupport.ItemFactoryTests.DuplicateItem")
        .Base<Platform::Object>()
        .Property("Value", &DuplicateItem::first)
        .Property("value", &DuplicateItem::second);
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// A registry of its own, filled by the given registrations.
inline std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> MakeFactory(
    Inkwell::Config::ConfigurationItemFactory::KindRegistrations registrations) {
  RegisterTestClasses();
  static int placeholder = 0;
  std::shared_ptr<Inkwell::Config::ServiceRepository> repository(
      std::shared_ptr<void>(), reinterpret_cast<Inkwell::Config::ServiceRepository*>(&placeholder));
  return std::make_unique<Inkwell::Config::ConfigurationItemFactory>(std::move(repository), std::move(registrations));
}

// Registrations that record, per kind ("targets", "filters", "layouts", "layoutrenderers",
// "timesources", "conditions"), the skipCheckExists flag of each run.
inline Inkwell::Config::ConfigurationItemFactory::KindRegistrations CountingRegistrations(
    std::map<std::string, std::vector<bool>>& calls) {
  auto record = [&calls](std::string kind) {
    return [&calls, kind](Inkwell::Config::ConfigurationItemFactory&, bool skip) { calls[kind].push_back(skip); };
  };
  Inkwell::Config::ConfigurationItemFactory::KindRegistrations registrations;
  registrations.Targets = record("targets");
  registrations.Filters = record("filters");
  registrations.Layouts = record("layouts");
  registrations.LayoutRenderers = record("layoutrenderers");
  registrations.TimeSources = record("timesources");
  registrations.ConditionMethods = record("conditions");
  return registrations;
}

}  // namespace TestSupport::ItemFactoryTests
