#include "logging/internal/LibraryRegistration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/BuiltInItemTables.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/time/TimeSource.h"
#include "platform/TypeInfo.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace {

TEST(LibraryRegistration, RegistersTheModuleOnceWithTheLibrarysClasses) {
  const Platform::ModuleInfo& module = Inkwell::Internal::RegisterLibrary();
  EXPECT_EQ(&Inkwell::Internal::RegisterLibrary(), &module);
  EXPECT_EQ(module.FullName(), "Inkwell, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_TRUE(module.IsSearchedByDefault());
  EXPECT_TRUE(module.OwnsFunction("Inkwell::InternalLogger::Write"));
  EXPECT_TRUE(Platform::TypeRegistry::SelfTest(module).empty());

  const Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
  EXPECT_NE(registry.Find("Inkwell.LogLevel"), nullptr);
  EXPECT_NE(registry.Find("Inkwell.InkwellRuntimeException, Inkwell"), nullptr);
  const Platform::Value failure(std::make_exception_ptr(Inkwell::InkwellConfigurationException("x")));
  EXPECT_EQ(failure.GetType()->FullName(), "Inkwell.InkwellConfigurationException");

  // A time source is chosen by its registered class and created from it.
  const Platform::TypeInfo* type = registry.Find("Inkwell.Time.FastUtcTimeSource");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->FindAttribute("Inkwell.Time.TimeSourceAttribute", false)->Argument(0), Platform::Value("FastUTC"));
  EXPECT_TRUE(type->IsAssignableTo(*registry.Find("Inkwell.Time.TimeSource")));
  const auto source = std::dynamic_pointer_cast<Inkwell::Time::TimeSource>(type->CreateInstance());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->ToString(), "FastUTC (time source)");
  EXPECT_FALSE(registry.Find("Inkwell.Time.CachedTimeSource")->CanCreateInstance());
}

// The item registry's own checks over what the library registers: every alias of the built-in
// tables whose class is registered creates an item of its kind, and every array parameter is a
// collection the configuration can add to.
TEST(LibraryRegistration, ItemClassesPassTheItemRegistrysChecks) {
  using Inkwell::Config::BuiltInItemTables;
  const Platform::ModuleInfo& module = Inkwell::Internal::RegisterLibrary();
  EXPECT_THAT(BuiltInItemTables::CheckArrayParameters(module.Types()), ::testing::IsEmpty());
  EXPECT_THAT(BuiltInItemTables::CheckAliasRows(Inkwell::Config::ConfigurationItemFactory::Default(),
                                                BuiltInItemTables::AllItemRows()),
              ::testing::IsEmpty());
}

}  // namespace
