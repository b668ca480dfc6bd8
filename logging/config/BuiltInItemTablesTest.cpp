/*
 * Exercises BuiltInItemTables against ConfigurationItemFactory instances, using small test classes
 * that are registered once into the process-wide type registry. The first three tests run
 * hand-made rows through Register and query the kind factories afterwards: alias precedence, rows
 * whose class is not registered, description-only versus nested items, condition functions bound
 * to static methods, and the two checks. The last three inspect the library's real tables and the
 * Default registry: their row counts, row order and synonyms, the hints of absent packages, and
 * that every row resolves except those listed in kWaitingForTheirClass.
 */
#include "logging/config/BuiltInItemTables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "logging/config/AssemblyExtensionTypes.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/MethodFactory.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"

namespace TestSupport::BuiltInTablesTests {
namespace {

using Inkwell::Config::BuiltInItemTables;
using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::FactoryExtensions;
using Inkwell::Config::ItemKind;
using Inkwell::Config::ItemRow;
using Inkwell::Config::ItemStep;
using Inkwell::Config::MethodFactory;
using Inkwell::Config::MethodRow;
using Platform::TypeOf;
using Platform::Value;

class Described final : public Platform::Object {
 public:
  int size = 0;
};
// First and Second are two distinct classes, so whichever of two rows with the same normalised
// alias wins shows up as a different TypeInfo.
class First final : public Platform::Object {};
class Second final : public Platform::Object {};
// Registered by a NestedItem row, and in the second case of the first test also as the
// application's own "DataBase" target.
class Nested final : public Platform::Object {
 public:
  std::string name;
};
// Both properties carry the array-parameter attribute, but only List is a collection, so
// CheckArrayParameters must report NotAList alone.
class WithArrayParameters final : public Platform::Object {
 public:
  int notAList = 0;
  std::vector<std::string> list;
};

// Static methods for the MethodRows. Len takes one argument; Has has an optional third parameter,
// so a count-2 row runs it with ignoreCase left at its default; TwoOnly cannot accept three
// arguments; Fail throws, to show that a method's own exception reaches the caller.
struct Functions {
  static int Len(const std::string& text) { return static_cast<int>(text.size()); }
  static bool Has(const std::string& haystack, const std::string& needle, bool ignoreCase) {
    // With ignoreCase true, "ELL" is found in "Hello", giving true; with false, the case-sensitive
    // find misses and gives false.
    return ignoreCase ? Platform::IndexOfIgnoreCase(haystack, needle) != std::string::npos
                      : haystack.find(needle) != std::string::npos;
  }
  static bool TwoOnly(const std::string& a, const std::string& b) { return a == b; }
  static int Fail(const std::string& text) { throw Platform::FormatException("cannot measure " + text); }
};

// Joined with a short class name in TestType, so it must match the prefix of every full name
// registered below.
constexpr const char* kNs = "TestSupport.BuiltInTablesTests.";

// The type registry is a single process-wide instance and each test, or each loop case, calls
// this, so call_once makes the module register exactly once per process.
void RegisterTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("BuiltInTablesTests", "1.0.0.0");
    module.NamespacePrefix("TestSupport::BuiltInTablesTests::").SearchedByDefault();
    module.Class<Described>("TestSupport.BuiltInTablesTests.Described").Base<Platform::Object>().Property(
        "Size", &Described::size);
    module.Class<First>("TestSupport.BuiltInTablesTests.First").Base<Platform::Object>();
    module.Class<Second>("TestSupport.BuiltInTablesTests.Second").Base<Platform::Object>();
    module.Class<Nested>("TestSupport.BuiltInTablesTests.Nested").Base<Platform::Object>().Property("Name",
                                                                                                    &Nested::name);
    const Platform::Attribute arrayParameter("Inkwell.Config.ArrayParameterAttribute", {Value("item")});
    module.Class<WithArrayParameters>("TestSupport.BuiltInTablesTests.WithArrayParameters")
        .Base<Platform::Object>()
        .Property("NotAList", &WithArrayParameters::notAList, {arrayParameter})
        .Property("List", &WithArrayParameters::list, {arrayParameter});
    // The default Value(true) on ignoreCase is what lets a two-argument condition call bind to
    // this three-parameter method.
    module.Class<Functions>("TestSupport.BuiltInTablesTests.Functions")
        .StaticMethod("Len", &Functions::Len, {"text"})
        .StaticMethod("Has", &Functions::Has, {{"haystack"}, {"needle"}, {"ignoreCase", Value(true)}})
        .StaticMethod("TwoOnly", &Functions::TwoOnly, {{"a"}, {"b"}})
        .StaticMethod("Fail", &Functions::Fail, {"text"});
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// Default KindRegistrations carry no callbacks, so none of the built-in tables run and the factory
// holds only what a test registers itself.
std::unique_ptr<ConfigurationItemFactory> MakeFactory() {
  RegisterTestClasses();
  return std::make_unique<ConfigurationItemFactory>(Inkwell::Config::ServiceRepositoryInternal::Create(),
                                                    ConfigurationItemFactory::KindRegistrations{});
}

// Returns the registry's own TypeInfo, so tests compare addresses to check type identity.
const Platform::TypeInfo& TestType(const char* name) {
  RegisterTestClasses();
  return Platform::TypeRegistry::Instance().GetType(std::string(kNs) + name);
}

const Platform::TypeInfo& TypeOfItem(const std::shared_ptr<Platform::Object>& item) { return item->GetType(); }

// Traced in the next test: "first-item" and "FirstItem" normalise to the same alias, "waiting"
// names an unregistered class, "database" is a NamedType of an absent package, and "Wrap" belongs
// to the ambient kind even though these rows run inside the Targets callback.
const ItemRow kTestRows[] = {
    {ItemStep::DescriptionOnly, ItemKind::Registry, {}, "TestSupport.BuiltInTablesTests.Described"},
    {ItemStep::Alias, ItemKind::Target, "first-item", "TestSupport.BuiltInTablesTests.First"},
    {ItemStep::NestedItem, ItemKind::Registry, {}, "TestSupport.BuiltInTablesTests.Nested"},
    {ItemStep::Alias, ItemKind::Target, "waiting", "TestSupport.BuiltInTablesTests.NotRegistered"},
    {ItemStep::Alias, ItemKind::Target, "FirstItem", "TestSupport.BuiltInTablesTests.Second"},
    {ItemStep::NamedType, ItemKind::Target, "database", "Absent.DatabaseTarget, Absent.Package"},
    {ItemStep::Alias, ItemKind::AmbientRenderer, "Wrap", "TestSupport.BuiltInTablesTests.First"},
};

// Case one: skipCheckExists is true, "first-item" gets First and "FirstItem" then replaces it with
// Second, and "database" keeps its hint. Case two: "first-item" gets First, "FirstItem" finds it
// and is skipped, and "database" finds the application's Nested and is skipped.
TEST(BuiltInItemTablesTest, RowsRunInOrderWithTheirSteps) {
  struct Case {
    bool applicationAlias;  // "database" registered before the tables run (they then run with skipCheckExists false)
    const char* firstItemClass;
    const char* databaseClass;  // nullptr: the alias stays unknown, with its hint
  };
  for (const Case& c : {Case{false, "Second", nullptr}, Case{true, "First", "Nested"}}) {
    SCOPED_TRACE(c.applicationAlias);
    RegisterTestClasses();
    ConfigurationItemFactory::KindRegistrations registrations;
    // The Targets callback runs the test rows; the row's Kind, not this callback, decides which
    // factory each row lands in.
    registrations.Targets = [](ConfigurationItemFactory& factory, bool skip) {
      BuiltInItemTables::Register(factory, kTestRows, skip);
    };
    ConfigurationItemFactory factory(Inkwell::Config::ServiceRepositoryInternal::Create(), registrations);
    // GetTargetFactory returns the kind as it is, so this alias exists before the table has run.
    if (c.applicationAlias) factory.GetTargetFactory().RegisterType("DataBase", TestType("Nested"));

    // TargetFactory runs the Targets registration on first use; per the Case comment, an alias
    // added beforehand makes that run use skipCheckExists false.
    auto& targets = factory.TargetFactory();
    // The same normalised alias twice: the later row replaces the first only when nothing was there.
    EXPECT_EQ(&TypeOfItem(FactoryExtensions::CreateInstance(targets, "First-Item")), &TestType(c.firstItemClass));
    if (c.databaseClass != nullptr) {
      EXPECT_EQ(&TypeOfItem(FactoryExtensions::CreateInstance(targets, "database")), &TestType(c.databaseClass));
    } else {
      // A NamedType alias fails with a hint naming the package, whereas the unregistered "waiting"
      // row below gets the generic hint.
      EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                          "Failed to create Target with unknown type-alias: 'database' - Extension Inkwell.Database "
                          "not included?"},
                         [&] { FactoryExtensions::CreateInstance(targets, "database"); }));
    }
    // A row whose class is not registered is left out.
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                        "Failed to create Target with unknown type-alias: 'waiting' - Verify type-alias and check "
                        "extension is included."},
                       [&] { FactoryExtensions::CreateInstance(targets, "waiting"); }));
    // Description only: properties by name, no instance. Nested item: both, no alias.
    std::shared_ptr<Platform::Object> instance;
    // A DescriptionOnly creator makes nothing, so TryCreateInstance gives false even though the
    // properties are known.
    EXPECT_FALSE(factory.TryCreateInstance(TestType("Described"), instance));
    EXPECT_TRUE(factory.TryGetTypeProperties(TestType("Described"))->ContainsKey("size"));
    EXPECT_TRUE(factory.TryCreateInstance(TestType("Nested"), instance));
    // Both classes are listed as item types, whether or not they can be created.
    EXPECT_THAT(factory.ItemTypes(), ::testing::IsSupersetOf({&TestType("Described"), &TestType("Nested")}));
    // Rows go to their own kind.
    std::shared_ptr<Platform::Object> item;
    // The ambient lookup uses "wrap" for the registered "Wrap" and succeeds.
    EXPECT_TRUE(factory.GetAmbientRendererFactory().TryCreateInstance("wrap", item));
    EXPECT_FALSE(targets.TryCreateInstance("wrap", item));
  }
}

// "has" appears twice, with counts 2 and 3; because the exists check is taken once per name, both
// rows bind. The last three rows each fail to resolve: the method cannot take three arguments, the
// method does not exist, or the class is not registered.
const MethodRow kTestMethods[] = {
    {"len", 1, "TestSupport.BuiltInTablesTests.Functions", "Len"},
    {"has", 2, "TestSupport.BuiltInTablesTests.Functions", "Has"},
    {"has", 3, "TestSupport.BuiltInTablesTests.Functions", "Has"},
    {"fail", 1, "TestSupport.BuiltInTablesTests.Functions", "Fail"},
    {"too-many", 3, "TestSupport.BuiltInTablesTests.Functions", "TwoOnly"},
    {"missing", 1, "TestSupport.BuiltInTablesTests.Functions", "Nope"},
    {"elsewhere", 1, "TestSupport.BuiltInTablesTests.NotRegistered", "Len"},
};

// Cases by (skip, application "HAS"): with no application entry, both skip values add the built-in
// forms; with skip false and "HAS" present, the name is found ignoring case and the table adds
// nothing; with skip true, the two- and three-argument forms are added while the application's
// one-parameter form stays.
TEST(BuiltInItemTablesTest, ConditionFunctionsCallTheNamedStaticMethods) {
  struct Case {
    bool skipCheckExists;
    bool applicationHas;  // a one-argument "HAS" registered before the tables run
    bool builtInHas;      // the table's two forms of "has" were added
  };
  // The first argument of each callable; the bound static methods receive only the argument values
  // after it.
  const Value event;
  for (const Case& c : {Case{true, false, true}, Case{false, false, true}, Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.skipCheckExists << c.applicationHas);
    auto factory = MakeFactory();
    MethodFactory& methods = factory->GetConditionMethodFactory();
    if (c.applicationHas) methods.RegisterOneParameter("HAS", [](const Value&, const Value&) { return Value(7); });
    BuiltInItemTables::Register(*factory, kTestMethods, c.skipCheckExists);

    // "LEN" finds the row registered as "len", so the name lookup ignores case; Len("abcd") gives
    // 4.
    EXPECT_EQ(methods.TryCreateInstanceWithOneParameter("LEN")(event, Value("abcd")), Value(4));
    const auto has = methods.TryGetMethodDetails("has");
    ASSERT_NE(has, nullptr);
    EXPECT_EQ(static_cast<bool>(has->OneParameter), c.applicationHas);
    ASSERT_EQ(static_cast<bool>(has->TwoParameters), c.builtInHas);
    EXPECT_EQ(static_cast<bool>(has->ThreeParameters), c.builtInHas);
    if (!c.builtInHas) continue;
    // The details keep the same descriptor that Resolve finds for the row.
    EXPECT_EQ(has->MethodInfo, BuiltInItemTables::Resolve(kTestMethods[1]));
    EXPECT_EQ(has->TwoParameters(event, Value("Hello"), Value("ELL")), Value(true));  // the flag's default
    EXPECT_EQ(has->ThreeParameters(event, Value("Hello"), Value("ELL"), Value(false)), Value(false));
    int min = 0, max = 0;
    bool withEvent = false;
    // The range comes from the two "has" rows: minimum 2, maximum 3.
    EXPECT_TRUE(methods.TryCreateInstanceWithManyParameters("has", min, max, withEvent));
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 3);
  }
  // A fresh factory with skip true, so every resolvable row is present for the failure checks.
  auto factory = MakeFactory();
  BuiltInItemTables::Register(*factory, kTestMethods, true);
  MethodFactory& methods = factory->GetConditionMethodFactory();
  // The method's own error passes through.
  EXPECT_TRUE(Raises({"System.FormatException", "cannot measure x"},
                     [&] { methods.TryCreateInstanceWithOneParameter("fail")(Value(), Value("x")); }));
  // A method that cannot take the count, a missing method and a missing class bind nothing.
  for (const char* name : {"too-many", "missing", "elsewhere"}) EXPECT_EQ(methods.TryGetMethodDetails(name), nullptr) << name;
}

// "fast" is expected to create a time source; "not-a-source" creates First and is reported;
// "waiting" has no registered class, so it is neither registered nor checked.
TEST(BuiltInItemTablesTest, ChecksReportAliasesOfTheWrongKindAndArrayParametersThatAreNoLists) {
  auto factory = MakeFactory();
  const ItemRow rows[] = {
      {ItemStep::Alias, ItemKind::TimeSource, "fast", "Inkwell.Time.FastUtcTimeSource"},
      {ItemStep::Alias, ItemKind::TimeSource, "not-a-source", "TestSupport.BuiltInTablesTests.First"},
      {ItemStep::Alias, ItemKind::Target, "waiting", "TestSupport.BuiltInTablesTests.NotRegistered"},
  };
  BuiltInItemTables::Register(*factory, rows, true);
  EXPECT_THAT(BuiltInItemTables::CheckAliasRows(*factory, rows),
              ::testing::ElementsAre("'not-a-source' (TestSupport.BuiltInTablesTests.First): the alias creates a "
                                     "'TestSupport.BuiltInTablesTests.First', not a TimeSource."));

  // Nested has no attributed property, so it adds no line.
  const Platform::TypeInfo* types[] = {&TestType("WithArrayParameters"), &TestType("Nested")};
  EXPECT_THAT(BuiltInItemTables::CheckArrayParameters(types),
              ::testing::ElementsAre("TestSupport.BuiltInTablesTests.WithArrayParameters.NotAList: an array parameter "
                                     "that is not a collection with a collection accessor."));
}

// What the tables must hold, beyond their class names (which the waiting-rows test checks).
TEST(BuiltInItemTablesTest, TablesHoldTheLibrarysVocabulary) {
  // ItemKind::Registry doubles as "any kind" here, which is how description-only and nested rows,
  // registered against the registry, are counted.
  auto count = [](std::span<const ItemRow> rows, ItemStep step, ItemKind kind = ItemKind::Registry) {
    return std::count_if(rows.begin(), rows.end(), [&](const ItemRow& row) {
      return row.Step == step && (kind == ItemKind::Registry || row.Kind == kind);
    });
  };
  const auto renderers = BuiltInItemTables::LayoutRendererRows();
  EXPECT_EQ(count(renderers, ItemStep::DescriptionOnly), 3);
  EXPECT_EQ(count(renderers, ItemStep::Alias, ItemKind::LayoutRenderer), 85);
  EXPECT_EQ(count(renderers, ItemStep::Alias, ItemKind::AmbientRenderer), 22);
  std::set<std::string_view> rendererClasses;
  for (const ItemRow& row : renderers) {
    if (row.Kind == ItemKind::LayoutRenderer) rendererClasses.insert(row.ClassName);
  }
  // Fewer distinct classes than the 85 renderer aliases, because synonyms such as "level" and
  // "loglevel" share a class.
  EXPECT_EQ(rendererClasses.size(), 75u);
  EXPECT_EQ(count(BuiltInItemTables::TargetRows(), ItemStep::Alias, ItemKind::Target), 22);
  EXPECT_EQ(count(BuiltInItemTables::TargetRows(), ItemStep::NestedItem), 5);
  EXPECT_EQ(count(BuiltInItemTables::LayoutRows(), ItemStep::Alias, ItemKind::Layout), 7);
  EXPECT_EQ(count(BuiltInItemTables::LayoutRows(), ItemStep::NestedItem), 4);
  EXPECT_EQ(count(BuiltInItemTables::AbsentTargetRows(), ItemStep::NamedType, ItemKind::Target), 27);
  EXPECT_EQ(count(BuiltInItemTables::AbsentLayoutRows(), ItemStep::NamedType, ItemKind::Layout), 5);
  EXPECT_EQ(count(BuiltInItemTables::AbsentLayoutRendererRows(), ItemStep::NamedType, ItemKind::LayoutRenderer), 13);
  EXPECT_EQ(count(BuiltInItemTables::FilterRows(), ItemStep::Alias, ItemKind::Filter), 6);
  EXPECT_EQ(count(BuiltInItemTables::ConditionRows(), ItemStep::DescriptionOnly), 11);
  EXPECT_EQ(BuiltInItemTables::ConditionMethodRows().size(), 10u);
  // Description-only rows come first in their tables.
  for (const auto table : {BuiltInItemTables::TargetRows(), BuiltInItemTables::LayoutRows(), renderers}) {
    // Finds the first row that is not description-only; any description-only row after it fails
    // the check.
    const auto firstOther = std::find_if(table.begin(), table.end(),
                                         [](const ItemRow& row) { return row.Step != ItemStep::DescriptionOnly; });
    EXPECT_TRUE(std::none_of(firstOther, table.end(),
                             [](const ItemRow& row) { return row.Step == ItemStep::DescriptionOnly; }));
  }

  // Synonyms share their class.
  auto classOf = [&](ItemKind kind, std::string_view alias) {
    for (const ItemRow& row : renderers) {
      if (row.Kind == kind && row.Alias == alias) return row.ClassName;
    }
    return std::string_view();
  };
  EXPECT_EQ(classOf(ItemKind::LayoutRenderer, "loglevel"), "Inkwell.LayoutRenderers.LevelLayoutRenderer");
  EXPECT_EQ(classOf(ItemKind::LayoutRenderer, "level"), classOf(ItemKind::LayoutRenderer, "loglevel"));
  for (const char* alias : {"ndc", "ndlc"}) {
    EXPECT_EQ(classOf(ItemKind::LayoutRenderer, alias), classOf(ItemKind::LayoutRenderer, "scopenested"));
  }
  EXPECT_EQ(classOf(ItemKind::AmbientRenderer, "ToUpper"), "Inkwell.LayoutRenderers.Wrappers.UppercaseLayoutRendererWrapper");
  // The ambient option "ToUpper" and the "uppercase" renderer are built from the same wrapper
  // class.
  EXPECT_EQ(classOf(ItemKind::AmbientRenderer, "ToUpper"), classOf(ItemKind::LayoutRenderer, "uppercase"));
}

// The aliases of packages this program does not ship are registered and fail with their hints.
TEST(BuiltInItemTablesTest, AbsentPackagesFailWithTheirHints) {
  // Default is the registry with the built-in tables; each Kind lambda fetches its factory through
  // the initialising accessor on every call.
  auto& registry = ConfigurationItemFactory::Default();
  using Kind = std::function<Inkwell::Config::Factory&()>;
  const Kind targets = [&]() -> Inkwell::Config::Factory& { return registry.TargetFactory(); };
  const Kind layouts = [&]() -> Inkwell::Config::Factory& { return registry.LayoutFactory(); };
  const Kind renderers = [&]() -> Inkwell::Config::Factory& { return registry.LayoutRendererFactory(); };
  const std::vector<std::tuple<Kind, std::string, std::string>> rows{
      {targets, "smtp", "Target with unknown type-alias: 'smtp' - Verify type-alias and check extension is included."},
      {targets, "mailclient", "Target with unknown type-alias: 'mailclient' - Extension Inkwell.MailClient not included?"},
      {targets, "Atomic-File",
       "Target with unknown type-alias: 'Atomic-File' - Extension Inkwell.Targets.AtomicFile not included?"},
      {layouts, "gelflayout",
       "Layout with unknown type-alias: 'gelflayout' - Extension Inkwell.Targets.Network not included?"},
      {renderers, "configsetting",
       "LayoutRenderer with unknown type-alias: 'configsetting' - Extension Inkwell.Extensions.Logging not included?"},
      {renderers, "activity",
       "LayoutRenderer with unknown type-alias: 'activity' - Verify type-alias and check extension is included."},
  };
  for (const auto& [kind, alias, message] : rows) {
    Inkwell::Config::ItemCreatorFunction creator;
    // Each alias has a creator under its normalised name, yet creating it fails; the message gives
    // either a package hint or the generic hint, depending on the alias.
    EXPECT_TRUE(kind().TryGetItemFactory(FactoryExtensions::NormalizeName(alias), creator)) << alias;
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException", "Failed to create " + message},
                       [&] { FactoryExtensions::CreateInstance(kind(), alias); }));
  }
}

// The classes that rows of the built-in tables name but that the library does not register yet
// (class full names; condition functions as class and method). Registering one of them makes its
// rows resolve: delete it here then. Empty when the library is complete.
const std::set<std::string, std::less<>> kWaitingForTheirClass = {};

// Checks both directions: every row resolves unless listed, every listed entry is still
// unresolved, and every listed entry is named by some row.
TEST(BuiltInItemTablesTest, RowsWaitingForTheirClassAreExactlyTheListedOnes) {
  std::set<std::string, std::less<>> named;
  for (const ItemRow& row : BuiltInItemTables::AllItemRows()) {
    if (row.Step == ItemStep::NamedType) continue;  // classes of packages this program does not ship
    named.emplace(row.ClassName);
    const bool listed = kWaitingForTheirClass.contains(row.ClassName);
    EXPECT_EQ(BuiltInItemTables::Resolve(row) == nullptr, listed)
        << row.ClassName << (listed ? " is registered now: delete it from the list" : " is not registered");
  }
  for (const MethodRow& row : BuiltInItemTables::ConditionMethodRows()) {
    // Method rows are keyed as "Class.Method", which is how entries for condition functions must
    // be written in the list.
    const std::string key = std::string(row.ClassName) + "." + std::string(row.MethodName);
    named.insert(key);
    const bool listed = kWaitingForTheirClass.contains(key);
    EXPECT_EQ(BuiltInItemTables::Resolve(row) == nullptr, listed)
        << key << "/" << row.ArgumentCount << (listed ? " is registered now: delete it from the list" : " is not registered");
  }
  // Catches list entries that no longer match any row's class or method.
  for (const std::string& entry : kWaitingForTheirClass) EXPECT_TRUE(named.contains(entry)) << entry << " is named by no row";
}

}  // namespace
}  // namespace TestSupport::BuiltInTablesTests
