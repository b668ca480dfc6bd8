/*
 * Tests for ConfigurationItemFactory, its per-kind Factory registries and the FactoryExtensions
 * helpers that create items by alias. Aliases are normalised by NormalizeName and matched without
 * regard to case, and unknown aliases raise InkwellConfigurationException, with a hint naming an
 * extension for some names. Each kind is filled by a KindRegistrations callback that runs lazily,
 * once, when an accessor first asks for that kind or a kind that depends on it. The fixture
 * helpers MakeFactory, CountingRegistrations and RegisterTestClasses build isolated factories.
 * InternalLogCapture records the Debug lines written when reflection is needed to resolve,
 * configure or create a class.
 */
#include "logging/config/ConfigurationItemFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/PropertyTypeConverter.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/ExceptionLayoutRenderer.h"
#include "logging/time/FastUtcTimeSource.h"
#include "testing/ItemFactoryFixtures.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"

namespace TestSupport::ItemFactoryTests {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::Factory;
using Inkwell::Config::FactoryExtensions;
using Platform::TypeOf;

// NormalizeName strips dashes only from the part before the first comma, so "x-y-z,a-b,c-d" keeps
// the dashes after it. An empty name stays empty, and a lone dash becomes empty.
TEST(FactoryExtensionsTest, NormalizeNameRemovesDashesBeforeTheFirstComma) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"", ""},
      {"File", "File"},
      {"a-b", "ab"},
      {"starts-with", "startswith"},
      {"a-b, Some-Assembly", "ab, Some-Assembly"},
      {"x-y-z,a-b,c-d", "xyz,a-b,c-d"},
      {"-", ""},
  };
  // Streaming the input name makes a failing row identify itself.
  for (const auto& [name, expected] : rows) EXPECT_EQ(FactoryExtensions::NormalizeName(name), expected) << name;
}

TEST(ConfigurationItemFactoryTest, RejectsAMissingServiceRepository) {
  // A null repository is rejected at construction, and the error names the parameter
  // serviceRepository.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "serviceRepository")},
                     [] { ConfigurationItemFactory factory(nullptr); }));
}

TEST(ConfigurationItemFactoryTest, DefaultUsesTheProcessWideRepository) {
  auto& registry = ConfigurationItemFactory::Default();
  // Default hands out one process-wide instance, so two calls give the same address.
  EXPECT_EQ(&registry, &ConfigurationItemFactory::Default());
  EXPECT_EQ(registry.GetServiceRepository(), Inkwell::Config::GlobalServiceRepository());
  // The property-type converter reached through the global repository is the shared
  // PropertyTypeConverter instance.
  EXPECT_EQ(registry.GetServiceRepository()->TryGetService<Inkwell::Config::IPropertyTypeConverter>(),
            Inkwell::Config::PropertyTypeConverter::Instance());
}

TEST(ConfigurationItemFactoryTest, TimeSourcesByAlias) {
  // "Fast-UTC" normalises to "fast-utc" minus its dash, which is "fastutc" compared without case.
  // Both spellings must therefore yield a FastUtcTimeSource.
  for (const char* alias : {"fastutc", "Fast-UTC"}) {
    auto source = FactoryExtensions::CreateInstance(ConfigurationItemFactory::Default().TimeSourceFactory(), alias);
    ASSERT_NE(std::dynamic_pointer_cast<Inkwell::Time::FastUtcTimeSource>(source), nullptr) << alias;
    EXPECT_EQ(source->ToString(), "FastUTC (time source)");
  }
  // These rows check only the ToString text. Mixed case ("FASTLOCAL") and a dashed alias
  // ("accurate-utc") resolve the same way.
  const std::vector<std::pair<const char*, std::string>> rows{
      {"AccurateLocal", "AccurateLocal (time source)"},
      {"accurate-utc", "AccurateUTC (time source)"},
      {"FASTLOCAL", "FastLocal (time source)"},
  };
  for (const auto& [alias, text] : rows) {
    EXPECT_EQ(FactoryExtensions::CreateInstance(ConfigurationItemFactory::Default().TimeSourceFactory(), alias)->ToString(),
              text);
  }
  // An alias with no matching extension gets the generic "Verify type-alias" hint, and the kind is
  // named TimeSource in the message.
  EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                      "Failed to create TimeSource with unknown type-alias: 'slow' - Verify type-alias and check "
                      "extension is included."},
                     [] { FactoryExtensions::CreateInstance(ConfigurationItemFactory::Default().TimeSourceFactory(), "slow"); }));
}

TEST(ConfigurationItemFactoryTest, AliasesIgnoreCaseAndDashes) {
  RegisterTestClasses();
  auto factory = MakeFactory({});
  // A type registered as "File" must then answer to any casing of that alias.
  factory->GetTargetFactory().RegisterType<TestTarget>("File");
  // A dashed registration name answers to the dashed, undashed and mixed-case spellings, because
  // both sides are normalised.
  factory->GetLayoutRendererFactory().RegisterType("callsite-linenumber", TypeOf<TestRenderer>());
  for (const char* alias : {"file", "FILE", "File"}) {
    auto item = FactoryExtensions::CreateInstance(factory->TargetFactory(), alias);
    EXPECT_NE(std::dynamic_pointer_cast<TestTarget>(item), nullptr) << alias;
  }
  for (const char* alias : {"callsite-linenumber", "callsitelinenumber", "CallSite-LineNumber"}) {
    auto item = FactoryExtensions::CreateInstance(factory->LayoutRendererFactory(), alias);
    EXPECT_NE(std::dynamic_pointer_cast<TestRenderer>(item), nullptr) << alias;
  }
  // TryGetItemFactory looks the alias up as given.
  Inkwell::Config::ItemCreatorFunction creator;
  // "FILE" is found, so stored keys compare without case. The dashed renderer name is not found,
  // so the stored key is the dash-free form and callers must normalise before this lookup.
  EXPECT_TRUE(factory->TargetFactory().TryGetItemFactory("FILE", creator));
  EXPECT_FALSE(factory->LayoutRendererFactory().TryGetItemFactory("callsite-linenumber", creator));
  // Each creation makes a new item; the class's properties are known to the registry.
  EXPECT_NE(FactoryExtensions::CreateInstance(factory->TargetFactory(), "file"),
            FactoryExtensions::CreateInstance(factory->TargetFactory(), "file"));
  // Registering by type also records the class in ItemTypes, so the registry knows both classes.
  EXPECT_THAT(factory->ItemTypes(), testing::IsSupersetOf({&TypeOf<TestTarget>(), &TypeOf<TestRenderer>()}));
}

TEST(ConfigurationItemFactoryTest, KindsInitialiseLazilyAndOnlyWhatTheyContain) {
  // Each kind name maps to one flag per run of its registration. std::map orders the keys
  // alphabetically, so ElementsAre checks which kinds ran, not the order in which they ran.
  std::map<std::string, std::vector<bool>> calls;
  auto factory = MakeFactory(CountingRegistrations(calls));

  // FilterFactory needs conditions as well as filters, so both run exactly once.
  factory->FilterFactory();
  EXPECT_THAT(calls, testing::ElementsAre(testing::Pair("conditions", std::vector<bool>{true}),
                                          testing::Pair("filters", std::vector<bool>{true})));

  // The repeated TargetFactory call and AmbientRendererFactory add no runs for kinds already
  // initialised, so every vector keeps a single entry.
  factory->TargetFactory();
  factory->TargetFactory();
  factory->AmbientRendererFactory();
  EXPECT_THAT(calls, testing::ElementsAre(testing::Pair("conditions", std::vector<bool>{true}),
                                          testing::Pair("filters", std::vector<bool>{true}),
                                          testing::Pair("layoutrenderers", std::vector<bool>{true}),
                                          testing::Pair("layouts", std::vector<bool>{true}),
                                          testing::Pair("targets", std::vector<bool>{true})));
  // Time sources depend on no other kind, so only their own accessor starts their registration.
  EXPECT_FALSE(calls.contains("timesources"));
  factory->TimeSourceFactory();
  EXPECT_EQ(calls["timesources"], std::vector<bool>{true});
}

TEST(ConfigurationItemFactoryTest, EachAccessorInitialisesItsKinds) {
  using Accessor = void (*)(ConfigurationItemFactory&);
  // Each row pairs an accessor with the kinds it must initialise, listed in the map's alphabetical
  // order.
  const std::vector<std::pair<Accessor, std::vector<std::string>>> rows{
      {[](ConfigurationItemFactory& f) { f.TargetFactory(); },
       {"conditions", "filters", "layoutrenderers", "layouts", "targets"}},
      {[](ConfigurationItemFactory& f) { f.LayoutFactory(); }, {"conditions", "layoutrenderers", "layouts"}},
      {[](ConfigurationItemFactory& f) { f.LayoutRendererFactory(); }, {"conditions", "layoutrenderers"}},
      {[](ConfigurationItemFactory& f) { f.AmbientRendererFactory(); }, {"conditions", "layoutrenderers"}},
      {[](ConfigurationItemFactory& f) { f.FilterFactory(); }, {"conditions", "filters"}},
      {[](ConfigurationItemFactory& f) { f.TimeSourceFactory(); }, {"timesources"}},
      {[](ConfigurationItemFactory& f) { f.ConditionMethodFactory(); }, {"conditions"}},
  };
  for (const auto& [accessor, expected] : rows) {
    std::map<std::string, std::vector<bool>> calls;
    // A fresh factory per row keeps the earlier rows' initialisation from hiding what this
    // accessor triggers.
    auto factory = MakeFactory(CountingRegistrations(calls));
    accessor(*factory);
    std::vector<std::string> kinds;
    for (const auto& [kind, flags] : calls) kinds.push_back(kind);
    EXPECT_EQ(kinds, expected);
  }
}

TEST(ConfigurationItemFactoryTest, FailingRegistrationStillMarksItsKindInitialised) {
  int runs = 0;
  ConfigurationItemFactory::KindRegistrations registrations;
  // The callback registers one alias and then throws, to show what survives a registration that
  // fails partway.
  registrations.Filters = [&](ConfigurationItemFactory& f, bool) {
    ++runs;
    f.GetFilterFactory().RegisterType<TestTarget>("before-failure");
    throw std::runtime_error("table broken");
  };
  auto factory = MakeFactory(registrations);
  // The exception reaches the first caller of the accessor.
  EXPECT_THROW(factory->FilterFactory(), std::runtime_error);
  // The kind counts as initialised even though its registration threw.
  EXPECT_TRUE(factory->GetFilterFactory().Initialized());
  // A second call does not run the registration again, which the run count of 1 confirms.
  EXPECT_NO_THROW(factory->FilterFactory());
  EXPECT_EQ(runs, 1);
  // The alias registered before the throw stays usable, looked up here as its normalised form.
  EXPECT_NE(FactoryExtensions::CreateInstance(factory->FilterFactory(), "beforefailure"), nullptr);
}

TEST(ConfigurationItemFactoryTest, ApplicationAliasSurvivesTheBuiltInRegistration) {
  ConfigurationItemFactory::KindRegistrations registrations;
  std::vector<bool> skips;
  registrations.Targets = [&](ConfigurationItemFactory& f, bool skipCheckExists) {
    skips.push_back(skipCheckExists);
    Inkwell::Config::ItemCreatorFunction existing;
    for (const char* alias : {"File", "Console"}) {
      // The built-in aliases are added only when absent, unless skipCheckExists is set. This keeps
      // an alias the application registered earlier.
      if (skipCheckExists || !f.GetTargetFactory().TryGetItemFactory(FactoryExtensions::NormalizeName(alias), existing)) {
        f.GetTargetFactory().RegisterType<TestTarget>(alias);
      }
    }
  };
  auto factory = MakeFactory(registrations);
  // Registering "file" before the first TargetFactory call means the lazy registration later finds
  // it and skips its own "File".
  factory->GetTargetFactory().RegisterType<OtherTarget>("file");
  EXPECT_NE(std::dynamic_pointer_cast<OtherTarget>(FactoryExtensions::CreateInstance(factory->TargetFactory(), "File")),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TestTarget>(FactoryExtensions::CreateInstance(factory->TargetFactory(), "console")),
            nullptr);
  // The registration ran once, with skipCheckExists false.
  EXPECT_EQ(skips, std::vector<bool>{false});
}

TEST(FactoryExtensionsTest, UnknownAliasNamesTheMissingExtension) {
  auto factory = MakeFactory({});
  const std::string prefix = "Failed to create Target with unknown type-alias: '";
  // The message quotes the alias as written ("Data-Base"), while the hint is chosen from its
  // normalised form, so "database" and "Data-Base" get the same hint. Near names such as "smtp",
  // "email" and "activity" get only the generic text.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"database", " - Extension Inkwell.Database not included?"},
      {"Data-Base", " - Extension Inkwell.Database not included?"},
      {"AspNet-Request", " - Extension Inkwell.Web.AspNetCore not included?"},
      {"microsoftconsolelayout", " - Extension Inkwell.Extensions.Logging not included?"},
      {"Syslog", " - Extension Inkwell.Targets.Network not included?"},
      {"ActivityId", " - Extension Inkwell.Targets.Trace not included?"},
      {"mailclient", " - Extension Inkwell.MailClient not included?"},
      {"Mail", " - Extension Inkwell.Targets.Mail not included?"},
      {"regex-replace", " - Extension Inkwell.RegEx not included?"},
      {"smtp", " - Verify type-alias and check extension is included."},
      {"email", " - Verify type-alias and check extension is included."},
      {"activity", " - Verify type-alias and check extension is included."},
      {"made-up", " - Verify type-alias and check extension is included."},
  };
  for (const auto& [alias, hint] : rows) {
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException", prefix + alias + "'" + hint},
                       [&] { FactoryExtensions::CreateInstance(factory->TargetFactory(), alias); }))
        << alias;
  }
  // The Default factory gives the same hint for an unregistered alias.
  EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                      "Failed to create Target with unknown type-alias: 'Data-Base' - Extension Inkwell.Database not "
                      "included?"},
                     [] { FactoryExtensions::CreateInstance(ConfigurationItemFactory::Default().TargetFactory(), "Data-Base"); }));
}

TEST(FactoryExtensionsTest, CreatorFailuresAndEmptyResults) {
  RegisterTestClasses();
  auto factory = MakeFactory({});
  // A creator that throws is registered to check how its failure is wrapped.
  factory->GetTargetFactory().RegisterType("boom", TypeOf<TestTarget>(), []() -> std::shared_ptr<Platform::Object> {
    throw Platform::InvalidOperationException("creator failed");
  });
  try {
    FactoryExtensions::CreateInstance(factory->TargetFactory(), "Boom");
    FAIL() << "no exception";
  } catch (const Inkwell::InkwellConfigurationException& e) {
    // The wrapping message quotes the alias as the caller wrote it ("Boom") and appends the
    // creator's own message.
    EXPECT_EQ(e.Message(), "Failed to create Target of type: 'Boom' - creator failed");
    // The creator's exception is kept as the inner exception.
    EXPECT_EQ(Platform::ExceptionMessage(e.InnerException()), "creator failed");
  }
  // A creator that makes nothing, and a named type that does not resolve, read as unknown aliases.
  factory->GetTargetFactory().RegisterType("nothing", TypeOf<TestTarget>(), [] { return nullptr; });
  // The named type cannot be resolved here, so the alias reads as unknown and still gets the
  // database extension hint.
  factory->GetTargetFactory().RegisterNamedType("database", "Inkwell.Database.DatabaseTarget, Inkwell.Database");
  // Capturing at Debug makes the reflection lines visible.
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
  EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                      "Failed to create Target with unknown type-alias: 'nothing' - Verify type-alias and check "
                      "extension is included."},
                     [&] { FactoryExtensions::CreateInstance(factory->TargetFactory(), "nothing"); }));
  // Two attempts show that a failed resolution is not remembered: each attempt writes its own
  // reflection line.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                        "Failed to create Target with unknown type-alias: 'DataBase' - Extension Inkwell.Database "
                        "not included?"},
                       [&] { FactoryExtensions::CreateInstance(factory->TargetFactory(), "DataBase"); }));
  }
  EXPECT_THAT(log.Lines(),
              testing::ElementsAre(
                  "Debug Object reflection needed to resolve type: Inkwell.Database.DatabaseTarget, Inkwell.Database",
                  "Debug Object reflection needed to resolve type: Inkwell.Database.DatabaseTarget, Inkwell.Database"));
  // A named type that resolves is looked up once.
  log.Clear();
  factory->GetTargetFactory().RegisterNamedType("named", "TestSupport.ItemFactoryTests.TestTarget");
  EXPECT_NE(std::dynamic_pointer_cast<TestTarget>(FactoryExtensions::CreateInstance(factory->TargetFactory(), "named")),
            nullptr);
  EXPECT_NE(FactoryExtensions::CreateInstance(factory->TargetFactory(), "named"), nullptr);
  // Two creations but one log line, so a resolved named type is cached after its first lookup.
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(FactoryTest, RegistersTheNamesAClassDeclaresForItsKind) {
  RegisterTestClasses();
  auto parent = MakeFactory({});
  // KindName is the last segment of the base type's full name, giving "TestItemBase" here.
  Factory kind(*parent, "TestSupport.ItemFactoryTests.TestItemBase", "TestSupport.ItemFactoryTests.TestItemAttribute");
  EXPECT_EQ(kind.KindName(), "TestItemBase");
  // Each name in the class's attribute is registered under the prefix, normalised, so
  // "ext.Second-Name" and "ext.SecondName" hit the same key.
  kind.RegisterType(TypeOf<TestTarget>(), "ext.");
  kind.RegisterType(TypeOf<DerivedTarget>(), "ext.");  // inherits the attributes, declares none
  kind.RegisterType(TypeOf<TestRenderer>(), "ext.");   // not of the kind, though it has the attribute
  std::shared_ptr<Platform::Object> item;
  EXPECT_TRUE(kind.TryCreateInstance("ext.testtarget", item));
  EXPECT_TRUE(kind.TryCreateInstance("ext.Second-Name", item));
  EXPECT_FALSE(kind.TryCreateInstance("ext.renderer", item));
  // Only prefixed keys exist, so the bare name is not found.
  EXPECT_FALSE(kind.TryCreateInstance("testtarget", item));
  Inkwell::Config::ItemCreatorFunction creator;
  EXPECT_TRUE(kind.TryGetItemFactory("ext.SecondName", creator));
  EXPECT_THAT(parent->ItemTypes(), testing::Contains(&TypeOf<TestTarget>()));
  // DerivedTarget is absent from ItemTypes, so attribute names it only inherits do not register
  // it.
  EXPECT_THAT(parent->ItemTypes(), testing::Not(testing::Contains(&TypeOf<DerivedTarget>())));
}

TEST(FactoryTest, AnExtensionClassAnswersToEveryNameOfItsAttributeUnderItsPrefix) {
  // The library's exception-data renderer carries both its names in one attribute.
  Inkwell::Internal::RegisterLibrary();
  struct Row {
    const char* prefix;
    const char* alias;
  };
  // Dashes in the prefix are stripped too: "ext-" plus "exceptiondata" gives "extexceptiondata",
  // which is why "extexceptiondata" and "EXT-EXCEPTION-DATA" match. "my-ext-" becomes "myext". A
  // dot in the prefix is kept.
  const Row rows[] = {
      {"", "exception-data"},          {"ext.", "ext.exceptiondata"},  {"ext.", "ext.Exception-Data"},
      {"ext-", "ext-exceptiondata"},   {"ext-", "EXT-EXCEPTION-DATA"}, {"ext-", "extexceptiondata"},
      {"my-ext-", "myext-exceptiondata"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.prefix) + " / " + row.alias);
    // Each row uses a new factory, so earlier prefixes' registrations cannot satisfy later rows.
    auto parent = MakeFactory({});
    // Registering through the parent routes the class to the layout-renderer kind, since that is
    // where it is looked up.
    parent->RegisterType(TypeOf<Inkwell::LayoutRenderers::ExceptionDataLayoutRenderer>(), row.prefix);
    std::shared_ptr<Platform::Object> item;
    EXPECT_TRUE(parent->GetLayoutRendererFactory().TryCreateInstance(row.alias, item));
    EXPECT_NE(std::dynamic_pointer_cast<Inkwell::LayoutRenderers::ExceptionDataLayoutRenderer>(item), nullptr);
  }
  // "ext-" + "exception-data" gives "ext-exception-data", and every dash before the first comma is
  // then removed.
  EXPECT_EQ(Factory::DefinitionKey("exception-data", "ext-"), "extexceptiondata");
  // "ext-" + "My-Target, My-Module" gives "ext-My-Target, My-Module". Only the dashes before the
  // comma go, leaving "extMyTarget, My-Module".
  EXPECT_EQ(Factory::DefinitionKey("My-Target, My-Module", "ext-"), "extMyTarget, My-Module");
}

TEST(LayoutRendererFactoryTest, ReadyMadeInstancesComeFirst) {
  RegisterTestClasses();
  auto factory = MakeFactory({});
  auto& renderers = factory->GetLayoutRendererFactory();
  renderers.RegisterType<TestRenderer>("shared");
  renderers.RegisterType<TestRenderer>("fresh");
  auto ready = std::make_shared<TestRenderer>();
  // "sha-red" normalises to "shared", the key the type registration above already uses.
  renderers.RegisterInstance("sha-red", ready);
  // The ready-made instance wins over the type registered under the same key, and it is returned
  // itself.
  EXPECT_EQ(FactoryExtensions::CreateInstance(factory->LayoutRendererFactory(), "SHARED"), ready);
  EXPECT_NE(FactoryExtensions::CreateInstance(factory->LayoutRendererFactory(), "fresh"), nullptr);
  // The type-only alias makes a new object, never the shared instance.
  EXPECT_NE(FactoryExtensions::CreateInstance(factory->LayoutRendererFactory(), "fresh"), ready);
}

TEST(ConfigurationItemFactoryTest, PropertyTablesAndCreatorsPerClass) {
  RegisterTestClasses();
  auto factory = MakeFactory({});
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);

  // Registered: the table is built once, lookups ignore case, no reflection line.
  factory->RegisterTypeProperties(TypeOf<TestTarget>(), [] { return std::make_shared<OtherTarget>(); });
  // Registering properties again for the same class leaves the creator from the earlier call in
  // place, as the created instance below shows.
  factory->RegisterTypeProperties(TypeOf<TestTarget>(), [] { return std::make_shared<TestTarget>(); });
  auto table = factory->TryGetTypeProperties(TypeOf<TestTarget>());
  ASSERT_NE(table->Find("count"), nullptr);
  // The case-insensitive match returns the property under its declared name, "Count".
  EXPECT_EQ((*table->Find("COUNT"))->Name(), "Count");
  EXPECT_NE(table->Find("Name"), nullptr);  // the base class's
  // The same table pointer comes back, so it is cached rather than rebuilt.
  EXPECT_EQ(factory->TryGetTypeProperties(TypeOf<TestTarget>()), table);
  std::shared_ptr<Platform::Object> instance;
  ASSERT_TRUE(factory->TryCreateInstance(TypeOf<TestTarget>(), instance));
  EXPECT_NE(std::dynamic_pointer_cast<OtherTarget>(instance), nullptr);  // the first entry stays
  EXPECT_TRUE(log.Lines().empty());

  // Abstract: an empty table, no reflection.
  EXPECT_EQ(factory->TryGetTypeProperties(TypeOf<TestItemBase>())->Count(), 0u);
  // The abstract base needed no reflection either.
  EXPECT_TRUE(log.Lines().empty());

  // Unregistered classes are read from their description, with the reflection lines.
  EXPECT_NE(factory->TryGetTypeProperties(TypeOf<OtherTarget>())->Find("level"), nullptr);
  // Creating the unregistered renderer twice writes only one "create instance" line, so what
  // reflection found is kept.
  ASSERT_TRUE(factory->TryCreateInstance(TypeOf<TestRenderer>(), instance));
  EXPECT_NE(std::dynamic_pointer_cast<TestRenderer>(instance), nullptr);
  ASSERT_TRUE(factory->TryCreateInstance(TypeOf<TestRenderer>(), instance));
  EXPECT_THAT(log.Lines(), testing::ElementsAre(
                               "Debug Object reflection needed to configure instance of type: "
                               "TestSupport.ItemFactoryTests.OtherTarget",
                               "Debug Object reflection needed to create instance of type: "
                               "TestSupport.ItemFactoryTests.TestRenderer"));

  // A class registered with a creator that makes nothing has properties but gives no instance.
  factory->RegisterTypeProperties(TypeOf<DerivedTarget>(), [] { return nullptr; });
  // A creator that returns null makes TryCreateInstance report false rather than give an empty
  // instance.
  EXPECT_FALSE(factory->TryCreateInstance(TypeOf<DerivedTarget>(), instance));
  // The properties still come from the class, apart from the creator.
  EXPECT_NE(factory->TryGetTypeProperties(TypeOf<DerivedTarget>())->Find("count"), nullptr);
}

TEST(ConfigurationItemFactoryTest, TwoPropertiesEqualIgnoringCaseFailTheTable) {
  RegisterTestClasses();
  auto factory = MakeFactory({});
  // DuplicateItem has two properties whose names differ only in case, and "value" is the key the
  // table rejects.
  factory->RegisterType(TypeOf<DuplicateItem>());
  // The error repeats on the second call, so a failed table is not cached.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Raises({"System.ArgumentException", "An item with the same key has already been added. Key: value"},
                       [&] { factory->TryGetTypeProperties(TypeOf<DuplicateItem>()); }));
  }
  std::shared_ptr<Platform::Object> instance;
  // Building the property table fails, yet creating an instance still works.
  EXPECT_TRUE(factory->TryCreateInstance(TypeOf<DuplicateItem>(), instance));
}

}  // namespace TestSupport::ItemFactoryTests
