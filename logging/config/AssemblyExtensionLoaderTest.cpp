/*
 * Tests of AssemblyExtensionLoader against real shared objects copied into scratch folders, with a
 * fake process environment and a registry of its own for each test. LoaderFixture wires these
 * together: the fake environment is installed for the platform, the fake application environment
 * decides the entry folder, the base folder and the modules in the process, and the loader reads
 * them through it. Each test drives the loader and then checks two things: the internal log
 * records it wrote, in order where order matters, and whether the items it registered can be
 * created by alias.
 */
#include "logging/config/AssemblyExtensionLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/AssemblyHelpers.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/filters/Filter.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/FailingFileSystem.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::Config::AssemblyExtensionLoader;
using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::FactoryExtensions;
using Inkwell::Config::PropertyHelper;
using TestSupport::FakeAppEnvironment;
using TestSupport::FakeEnvironment;
using TestSupport::InternalLogCapture;
using TestSupport::ScratchFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Macro-supplied paths of the test extension shared objects: copy_file reads from them and
// LoadModuleFromPath opens them directly.
constexpr const char* kTestExt = QUILLON_MODULE_INKWELLTESTEXT;
constexpr const char* kTestExt2 = QUILLON_MODULE_INKWELLTESTEXT2;
constexpr const char* kOtherAbi = QUILLON_MODULE_INKWELLTESTEXTOTHERABI;
constexpr const char* kPartial = QUILLON_MODULE_INKWELLTESTEXTPARTIAL;

// Full name of the module in kTestExt, as it appears in the version and scan records.
const std::string kTestExtName = "Inkwell.TestExt, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";

// A module linked into the program, registered in code: no file to load.
class StaticTarget final : public Inkwell::Targets::Target {};

// The function-local static is initialised only once, so every test that calls this gets the same
// module, and it is added to the process-wide TypeRegistry only one time.
const Platform::ModuleInfo& RegisterStaticModule() {
  static const Platform::ModuleInfo* module = [] {
    Platform::ModuleBuilder builder("Inkwell.Static", "1.0.0.0");
    // The target attribute gives the class its alias, so that "StaticTarget" can be created once
    // the module is scanned.
    builder.Class<StaticTarget>("Inkwell.Static.StaticTarget")
        .Base<Inkwell::Targets::Target>()
        .Attribute("Inkwell.Targets.TargetAttribute", {"StaticTarget"});
    // The registry stores the module and keeps it, and the returned reference stays valid after
    // the builder is moved into it.
    return &Platform::TypeRegistry::Instance().Register(std::move(builder));
  }();
  return *module;
}

// The copy goes under the given file name, so the scan's file-name pattern and the loader's
// name-to-file rule see that name rather than the source path.
std::string CopyInto(const ScratchFolder& folder, const char* module, const std::string& name) {
  const std::string path = folder.File(name);
  // copy_file fails if the target already exists, so each name may be copied only once per scratch
  // folder.
  std::filesystem::copy_file(module, path);
  return path;
}

// Plain text under a ".so" name, which dlopen refuses; this gives the scan and LoadModuleFromPath
// a file that fails to load.
std::string WriteText(const ScratchFolder& folder, const std::string& name) {
  const std::string text = "not a shared object";
  return folder.WriteFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// LibraryFolder resolves with realpath, so expected records about the library folder use this
// form. Records about a folder set through the fake app environment show that folder exactly as it
// was given.
std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// "Level message" of each internal log record.
std::vector<std::string> Messages(const InternalLogCapture& log) {
  std::vector<std::string> messages;
  for (const auto& record : log.Records()) messages.push_back(std::string(record.level.Name()) + " " + record.message);
  return messages;
}

// A process whose executable sits in `programFolder`, a registry of its own and a loader over a
// fake application environment (entry and base folder: the program's folder unless set).
struct LoaderFixture {
  // Members are initialised in declaration order, so environment must stay declared before
  // installed and app, both of which take it.
  explicit LoaderFixture(const std::string& programFolder)
      : environment(MakeEnvironment(programFolder)),
        installed(environment),
        app(std::make_shared<FakeAppEnvironment>(environment)),
        registry(Inkwell::Config::ServiceRepositoryInternal::Create()),
        loader(app) {
    // Makes sure the library's own module is registered, so that tests can compare against
    // &RegisterLibrary().
    Inkwell::Internal::RegisterLibrary();
  }

  static std::shared_ptr<FakeEnvironment> MakeEnvironment(const std::string& programFolder) {
    auto fake = std::make_shared<FakeEnvironment>();
    // The library is linked into the test program, so its file and folder come from this path (see
    // the last test). An example: programFolder "/tmp/p" gives the process path
    // "/tmp/p/logging_tests".
    fake->SetRawProcessPath(programFolder + "/logging_tests");
    return fake;
  }

  // Creates an item of the given kind from the alias the loader registered.
  std::shared_ptr<Platform::Object> Create(Inkwell::Config::Factory& kind, const std::string& alias) {
    return FactoryExtensions::CreateInstance(kind, alias);
  }

  void Set(Platform::Object& item, const std::string& name, const std::string& text) {
    // Looks up the property on the item's registered class by name, and fails the test if the
    // class has no such property.
    const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(registry, item, name);
    ASSERT_NE(property, nullptr) << name;
    PropertyHelper::SetPropertyFromString(item, *property, text, registry);
  }

  std::shared_ptr<FakeEnvironment> environment;
  TestSupport::ScopedEnvironmentSource installed;
  std::shared_ptr<FakeAppEnvironment> app;
  ConfigurationItemFactory registry;
  AssemblyExtensionLoader loader;
};

// One extension file sits beside the program, and the only module in the process is the library's
// own, which the scan passes over. So the records show just the file's load, followed by the use
// of everything it registered.
TEST(AssemblyExtensionLoader, ScanOfTheProgramFolderRegistersTheModulesTargetRendererAndConditionMethod) {
  ScratchFolder program;
  CopyInto(program, kTestExt, "Inkwell.TestExt.so");
  LoaderFixture fixture(program.Path());
  fixture.app->SetRuntimeAssemblies({&Inkwell::Internal::RegisterLibrary()});
  const std::string folder = Canonical(program.Path());

  InternalLogCapture log(Inkwell::LogLevel::Debug);
  fixture.loader.ScanForAutoLoadExtensions(fixture.registry);
  // The library's folder has an extension file, so it is the only folder searched; "Auto loading
  // done" closes the scan with no in-process module scanned.
  EXPECT_THAT(Messages(log),
              ElementsAre("Debug Auto loading based on Inkwell-Assembly found location: " + folder,
                          "Debug Search for auto loading files in location: " + folder,
                          "Debug Start auto loading, location: " + folder,
                          "Info Loading assembly file: " + folder + "/Inkwell.TestExt.so",
                          "Info " + kTestExtName +
                              ". File version: 1.2.3.4. Product version: 1.2.3-test. GlobalAssemblyCache: False",
                          "Debug ScanAssembly('" + kTestExtName + "')",
                          "Debug Loading assembly name: " + kTestExtName + " succeeded!", "Debug Auto loading done"));

  // The module's target, by its alias, writes through a layout that uses the module's renderer.
  auto target = std::dynamic_pointer_cast<Inkwell::Targets::Target>(
      fixture.Create(fixture.registry.TargetFactory(), "TestExtMemory"));
  ASSERT_NE(target, nullptr);
  // Combines the module's renderer with a built-in one, so that one layout uses both kinds of
  // registration.
  fixture.Set(*target, "Layout", "${testext-shout}|${message}");
  target->Initialize(nullptr);
  for (const char* message : {"first", "second!"}) {
    target->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(
        TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Test", message), nullptr));
  }
  const Platform::PropertyDescriptor* lines = target->GetType().FindProperty("Lines");
  ASSERT_NE(lines, nullptr);
  // The renderer upper-cases the message: "first" is written as "FIRST|first" and "second!" as
  // "SECOND!|second!", with the lines joined by a newline.
  EXPECT_EQ(lines->GetValue(*target).ToString(), "FIRST|first\nSECOND!|second!");
  target->Close();

  // Its condition method in a "when" filter.
  auto filter = std::dynamic_pointer_cast<Inkwell::Filters::Filter>(
      fixture.Create(fixture.registry.FilterFactory(), "when"));
  ASSERT_NE(filter, nullptr);
  fixture.Set(*filter, "Condition", "testext-isloud(message)");
  fixture.Set(*filter, "Action", "Ignore");
  const auto loud = TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Test", "stop!");
  const auto quiet = TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Test", "go");
  // The filter ignores the loud message and is Neutral for the quiet one, which shows the
  // condition method was registered under its alias.
  EXPECT_EQ(filter->GetFilterResult(*loud), Inkwell::Filters::FilterResult::Ignore);
  EXPECT_EQ(filter->GetFilterResult(*quiet), Inkwell::Filters::FilterResult::Neutral);
}

// The library's folder has no extension files, so the scan moves on. The entry folder names the
// same folder in other case with a trailing slash, and the base folder holds one good module, one
// broken file and three names that must not load.
TEST(AssemblyExtensionLoader, ScanTakesEachFolderOnceSkipsReservedNamesAndGoesOnAfterABrokenFile) {
  ScratchFolder program;  // the library's folder, without extensions
  ScratchFolder base;
  CopyInto(base, kTestExt2, "Inkwell.TestExt2.so");
  const std::string broken = WriteText(base, "Inkwell.Broken.so");
  // The library's own file name is excluded from loading.
  WriteText(base, "Inkwell.so");
  // The unit-test name is still excluded when written in another case.
  WriteText(base, "Inkwell.UNITTESTS.so");
  // A lower-case prefix does not match the "Inkwell*" pattern, so this file is never even tried.
  WriteText(base, "inkwell.lower.so");
  LoaderFixture fixture(program.Path());
  std::string entryInOtherCase = Canonical(program.Path());
  for (char& c : entryInOtherCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The upper-cased entry folder must count as the library's folder, since only two searches are
  // expected: the program folder and the base folder.
  fixture.app->SetEntryAssemblyLocation(entryInOtherCase + "/").SetAppDomainBaseDirectory(base.Path() + "/");
  // No modules in the process, so every registration must come from files.
  fixture.app->SetRuntimeAssemblies({});

  InternalLogCapture log(Inkwell::LogLevel::Debug);
  fixture.loader.ScanForAutoLoadExtensions(fixture.registry);
  const std::vector<std::string> messages = Messages(log);
  const std::string programFolder = Canonical(program.Path());
  EXPECT_THAT(messages, IsSupersetOf(std::vector<std::string>{"Debug Search for auto loading files in location: " + programFolder,
                                      "Debug Search for auto loading files in location: " + base.Path(),
                                      "Debug Start auto loading, location: " + base.Path()}));
  // Exactly two searches, which shows the entry folder was not searched a second time.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.starts_with("Debug Search for auto loading files"); }),
            2);
  // The broken file, which sorts before TestExt2, fails with a warning, and the scan still goes on
  // to the next file.
  EXPECT_THAT(messages, IsSupersetOf(std::vector<std::string>{"Info Loading assembly file: " + broken,
                                      "Warn Auto loading assembly file: " + broken + " failed! Skipping this file.",
                                      "Info Loading assembly file: " + base.File("Inkwell.TestExt2.so")}));
  for (const std::string& message : messages) {
    EXPECT_THAT(message, Not(HasSubstr("Inkwell.so")));
    EXPECT_THAT(message, Not(HasSubstr("UNITTESTS")));
    EXPECT_THAT(message, Not(HasSubstr("lower")));
  }
  // The broken file fails as dlopen refuses it.
  for (const auto& record : log.Records()) {
    if (record.message.starts_with("Auto loading assembly file")) {
      EXPECT_EQ(Platform::ExceptionTypeName(record.exception), "System.IO.IOException");
    }
  }
  // The module loaded after the broken file has its renderer registered.
  std::shared_ptr<Platform::Object> renderer;
  EXPECT_TRUE(fixture.registry.LayoutRendererFactory().TryCreateInstance("testext2-mark", renderer));
}

// The library's folder does not exist, listing the entry folder is refused, and the base folder is
// the first one that can be searched.
TEST(AssemblyExtensionLoader, ScanSkipsAMissingFolderAndOneItMayNotListWithAWarning) {
  ScratchFolder denied;
  ScratchFolder base;
  CopyInto(base, kTestExt2, "Inkwell.TestExt2.so");
  const std::string missing = denied.Path() + "/missing";
  // The program path points into a folder that was never created, so the library folder is
  // missing.
  LoaderFixture fixture(missing);
  fixture.app->SetEntryAssemblyLocation(denied.Path()).SetAppDomainBaseDirectory(base.Path());
  fixture.app->SetRuntimeAssemblies({});
  TestSupport::FailingFileSystem files;
  // Makes listing the denied folder fail with EACCES, even though the folder exists.
  files.FailOn(TestSupport::FileCall::ReadDirectory, denied.Path(), EACCES);

  InternalLogCapture log(Inkwell::LogLevel::Debug);
  fixture.loader.ScanForAutoLoadExtensions(fixture.registry);
  EXPECT_THAT(Messages(log),
              IsSupersetOf(std::vector<std::string>{
                  "Warn Skipping auto loading location because assembly directory does not exist: " + missing,
                  "Warn Skipping auto loading location because access not allowed to assembly directory: " +
                      denied.Path(),
                  "Debug Start auto loading, location: " + base.Path(),
                  "Info Loading assembly file: " + base.File("Inkwell.TestExt2.so")}));
}

// Modules already in the process are scanned without any file. Only the one named "Inkwell.*" that
// is not the library itself gets registered.
TEST(AssemblyExtensionLoader, ScanRegistersInkwellModulesAlreadyInTheProcessWithoutAFile) {
  ScratchFolder program;
  LoaderFixture fixture(program.Path());
  const Platform::ModuleInfo& module = RegisterStaticModule();
  fixture.app->SetRuntimeAssemblies(
      {&Platform::TypeRegistry::Instance().PlatformModule(), &Inkwell::Internal::RegisterLibrary(), &module});

  InternalLogCapture log(Inkwell::LogLevel::Debug);
  fixture.loader.ScanForAutoLoadExtensions(fixture.registry);
  EXPECT_THAT(Messages(log), IsSupersetOf(std::vector<std::string>{"Debug ScanAssembly('" + module.FullName() + "')"}));
  // The library's own module is not scanned again.
  EXPECT_FALSE(log.Contains("ScanAssembly('Inkwell, Version"));
  EXPECT_NE(fixture.Create(fixture.registry.TargetFactory(), "StaticTarget"), nullptr);
}

// The first call loads from the base folder; a repeat under the same prefix is skipped; a new
// prefix registers the aliases again, with that prefix in front.
TEST(AssemblyExtensionLoader, ByNameTwiceSkipsUnderTheSamePrefixAndLoadsAgainUnderAnother) {
  ScratchFolder program;
  ScratchFolder base;
  CopyInto(base, kTestExt, "Inkwell.TestExt.so");
  LoaderFixture fixture(program.Path());
  fixture.app->SetAppDomainBaseDirectory(base.Path());

  InternalLogCapture log(Inkwell::LogLevel::Debug);
  // The program folder has no copy, so this load is found in the base folder.
  fixture.loader.LoadAssemblyFromName(fixture.registry, "Inkwell.TestExt", "");
  EXPECT_TRUE(log.Contains("Loading assembly name: Inkwell.TestExt, Version=1.2.3.4"));
  log.Clear();
  fixture.loader.LoadAssemblyFromName(fixture.registry, "Inkwell.TestExt", "");
  EXPECT_THAT(Messages(log), ElementsAre("Debug Skipped already loaded assembly name: Inkwell.TestExt"));
  log.Clear();
  fixture.loader.LoadAssemblyFromName(fixture.registry, "Inkwell.TestExt", "ext.");
  EXPECT_THAT(Messages(log), IsSupersetOf(std::vector<std::string>{"Info Loading assembly name: Inkwell.TestExt (Prefix=ext.)"}));
  // With prefix "ext." the module's "TestExtMemory" alias becomes "ext.TestExtMemory".
  EXPECT_NE(fixture.Create(fixture.registry.TargetFactory(), "ext.TestExtMemory"), nullptr);
}

// No file exists for the name, so the loader looks among the modules in the process, matching them
// with IsAssemblyMatch.
TEST(AssemblyExtensionLoader, ByNameFallsBackOnModulesInTheProcessThenFailsAsFileNotFound) {
  ScratchFolder program;
  LoaderFixture fixture(program.Path());
  RegisterStaticModule();
  {
    InternalLogCapture log(Inkwell::LogLevel::Trace);
    fixture.loader.LoadAssemblyFromName(fixture.registry, "Inkwell.Static, Version=1.0.0.0", "");
    EXPECT_THAT(Messages(log), IsSupersetOf(std::vector<std::string>{"Trace Try find 'Inkwell.Static, Version=1.0.0.0' in current domain",
                                             "Trace Found 'Inkwell.Static, Version=1.0.0.0' in current domain"}));
  }
  InternalLogCapture log(Inkwell::LogLevel::Trace);
  EXPECT_THROW(fixture.loader.LoadAssemblyFromName(fixture.registry, "Inkwell.Static, Version=2.0.0.0", ""),
               Platform::FileNotFoundException);
  EXPECT_THAT(Messages(log), ElementsAre("Info Loading assembly name: Inkwell.Static, Version=2.0.0.0",
                                         "Trace Try find 'Inkwell.Static, Version=2.0.0.0' in current domain",
                                         "Trace Haven't found' 'Inkwell.Static, Version=2.0.0.0' in current domain"));
  // A name is never a path.
  EXPECT_THROW(fixture.loader.LoadAssemblyFromName(fixture.registry, "../Inkwell.TestExt", ""),
               Platform::FileNotFoundException);
}

// Three outcomes of a file load. A module with a foreign ABI registers nothing. A partly described
// module registers what it can. A class the registry refuses cannot be created.
TEST(AssemblyExtensionLoader, ByPathReportsUnreadableTypesLoadErrorsAndRefusedClasses) {
  ScratchFolder program;
  LoaderFixture fixture(program.Path());
  InternalLogCapture log(Inkwell::LogLevel::Debug);

  // Another ABI number: a module of the file's name without classes.
  const std::string otherAbi = CopyInto(program, kOtherAbi, "Inkwell.TestExtOtherAbi.so");
  // A relative file name resolved against the given base folder.
  fixture.loader.LoadAssemblyFromPath(fixture.registry, "Inkwell.TestExtOtherAbi.so", program.Path(), "");
  EXPECT_THAT(Messages(log),
              IsSupersetOf(std::vector<std::string>{"Info Loading assembly file: " + otherAbi,
                            "Warn Failed to load types from Assembly: Inkwell.TestExtOtherAbi, Version=0.0.0.0, "
                            "Culture=neutral, PublicKeyToken=null"}));

  // One type lost while describing the module, one refused by the registry, one registered.
  log.Clear();
  fixture.loader.LoadAssemblyFromPath(fixture.registry, kPartial, "", "");
  const std::string partial = "Inkwell.TestExtPartial, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
  // The two valid types are the refused one and the registered one; the type lost while describing
  // the module is reported as a type load exception.
  EXPECT_THAT(Messages(log), IsSupersetOf(std::vector<std::string>{"Warn Loaded 2 valid types from Assembly: " + partial,
                                           "Warn Type load exception.",
                                           "Error Failed to add type 'TestExtPartial.ClashingTarget'.",
                                           "Debug Loading assembly name: " + partial + " succeeded!"}));
  EXPECT_NE(fixture.Create(fixture.registry.TargetFactory(), "PartialGood"), nullptr);
  // The refused class has no alias, so creating it throws.
  EXPECT_THROW(fixture.Create(fixture.registry.TargetFactory(), "PartialClash"), Platform::Exception);

  // The same file again, and another copy of it, give the module already registered.
  const Platform::ModuleInfo& first = AssemblyExtensionLoader::LoadModuleFromPath(kPartial);
  const Platform::ModuleInfo& copy = AssemblyExtensionLoader::LoadModuleFromPath(
      CopyInto(program, kPartial, "Inkwell.TestExtPartial.so"));
  // A second copy of a module that is already in the process gives the same ModuleInfo, and the
  // registry still lists only one module of that name.
  EXPECT_EQ(&first, &copy);
  const auto modules = Platform::TypeRegistry::Instance().Modules();
  EXPECT_EQ(std::count_if(modules.begin(), modules.end(),
                          [](const Platform::ModuleInfo* m) { return m->Name() == "Inkwell.TestExtPartial"; }),
            1);

  EXPECT_THROW(AssemblyExtensionLoader::LoadModuleFromPath(program.File("Inkwell.Missing.so")),
               Platform::FileNotFoundException);
  // dlopen refuses a text file, so this is an IOException, not FileNotFoundException.
  EXPECT_THROW(AssemblyExtensionLoader::LoadModuleFromPath(WriteText(program, "Inkwell.Text.so")),
               Platform::IOException);
}

// The name and each field the expected name gives must match exactly: the name ordinally, the
// version in full, and culture and token as written.
TEST(AssemblyExtensionLoader, IsAssemblyMatchComparesWhatTheExpectedNameGives) {
  const std::string candidate = "Inkwell.TestExt, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
  struct Case {
    const char* expected;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"Inkwell.TestExt", true},
                                         {"inkwell.testext", false},
                                         {"Inkwell.TestExt, Version=1.2.3.4", true},
                                         {"Inkwell.TestExt, Version=1.2.3.5", false},
                                         {"Inkwell.TestExt, Version=1.2", false},
                                         {"Inkwell.TestExt, Culture=neutral, PublicKeyToken=null", true},
                                         {"Inkwell.TestExt, Culture=en-US", false},
                                         {"Inkwell.TestExt, PublicKeyToken=b77a5c561934e089", false},
                                         {candidate.c_str(), true}}) {
    EXPECT_EQ(AssemblyExtensionLoader::IsAssemblyMatch(c.expected, candidate), c.match) << c.expected;
  }
}

// Linked into the test program, the library's file is the process path, and its folder is that
// path's folder after realpath.
TEST(AssemblyExtensionLoader, LibraryFolderIsTheProgramsFolderWhileLinkedIn) {
  ScratchFolder program;
  LoaderFixture fixture(program.Path());
  EXPECT_EQ(Inkwell::Config::AssemblyHelpers::LibraryFolder(), Canonical(program.Path()));
  // GetAssemblyFileLocation returns the process path without resolving it, so it is compared
  // against the path as it was given.
  EXPECT_EQ(Inkwell::Config::AssemblyHelpers::GetAssemblyFileLocation(&Inkwell::Internal::RegisterLibrary()),
            program.Path() + "/logging_tests");
}

}  // namespace
