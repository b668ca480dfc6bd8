/*
 * Tests the environment, process and version layout renderers, mostly against a fake environment
 * source. The fake is installed for a test's scope, so paths, ids, host and user names come from
 * pinned values and not from the machine running the tests. Most tests are tables: each row makes
 * a renderer by name with options through Make, renders it for one shared event, and compares the
 * text. A few tests read the real process instead (realpath, getpid, threads, gc) and check only
 * the shape of the output with regular expressions. The fake has to be installed before a renderer
 * or layout is made, because what is read at that point stays fixed.
 */
#include "logging/layouts/EnvironmentRenderers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/internal/PathHelpers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ProcessRenderers.h"
#include "logging/layouts/RendererTestSupport.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/ModuleBuilder.h"
#include "platform/Thread.h"
#include "platform/TypeRegistry.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using RendererTestSupport::Make;
using RendererTestSupport::MakeAs;
using RendererTestSupport::Options;
using RendererTestSupport::Render;
namespace LogEvents = TestSupport::LogEvents;

// One plain Info event shared by the tests; the only row that reads event data is the ${level}
// reference, which expects "Info".
std::shared_ptr<LogEventInfo> AnEvent() { return LogEvents::MakeEvent(LogLevel::Info, "L", "m"); }

// The facts a renderer reads, pinned: the fake is installed before any renderer (and so its
// application environment) is made.
class PinnedEnvironment {
 public:
  // The installation lasts as long as this object, so declaring it first in a test keeps the fake
  // in place for every renderer made after it.
  explicit PinnedEnvironment(const std::shared_ptr<TestSupport::FakeEnvironment>& fake) : installed_(fake) {}

 private:
  // The scoped installation is the class's only state.
  TestSupport::ScopedEnvironmentSource installed_;
};

// The pinned facts behind the first table. For example, the path /opt/quillon/bin/Quillon gives
// basedir "/opt/quillon/bin/" and processname "Quillon", and the host "build7.example.org" gives
// machinename "build7", the part before the first dot.
std::shared_ptr<TestSupport::FakeEnvironment> Fake() {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetRawProcessPath("/opt/quillon/bin/Quillon").SetProcessId(4242).SetCurrentDirectory("/work/run");
  // HOME is the root for UserProfile, ApplicationData (".config") and local application data
  // (".local/share"); TMPDIR is the temporary folder, which renders with a trailing separator.
  fake->SetVariable("HOME", "/home/ada").SetVariable("TMPDIR", "/scratch/tmp");
  // The password-database user name feeds environment-user; the host name feeds machinename,
  // hostname and the domain part.
  fake->SetPasswordUserName("ada").SetHostName("build7.example.org");
  return fake;
}

// The expected text of each row follows from the facts that Fake pins.
TEST(EnvironmentRenderers, ProcessMachineAndUserFactsComeFromTheEnvironment) {
  const PinnedEnvironment pinned(Fake());
  const auto event = AnEvent();
  struct Row {
    const char* name;
    Options options;
    const char* expected;
  };
  // basedir and tempdir end with a separator unless processDir is set; dir and file are joined
  // under the folder. specialfolder with no folder gives the same "/usr/share" as
  // commonApplicationDataDir. ProgramFiles renders empty, and with Fonts plus a file only "a.ttf"
  // remains, so an empty folder leaves no leading "/". With domain set, environment-user writes
  // the machine name, a backslash and the user; userName false drops the user. appdomain writes
  // the id padded to four digits, then a colon and the friendly name. "short" gives a two-digit
  // id, "FRIENDLY" in capitals still selects the name, and in a format text {0} is the id and {1}
  // the name.
  const Row rows[] = {
      {"basedir", {}, "/opt/quillon/bin/"},
      {"basedir", {{"dir", "logs"}, {"file", "app.log"}}, "/opt/quillon/bin/logs/app.log"},
      {"basedir", {{"processDir", "true"}}, "/opt/quillon/bin"},
      {"processdir", {{"file", "Quillon.xml"}}, "/opt/quillon/bin/Quillon.xml"},
      {"processname", {}, "Quillon"},
      {"processname", {{"fullName", "true"}}, "/opt/quillon/bin/Quillon"},
      {"processid", {}, "4242"},
      {"currentdir", {}, "/work/run"},
      {"currentdir", {{"dir", "sub"}}, "/work/run/sub"},
      {"tempdir", {}, "/scratch/tmp/"},
      {"tempdir", {{"file", "x.txt"}}, "/scratch/tmp/x.txt"},
      {"specialfolder", {}, "/usr/share"},
      {"specialfolder", {{"folder", "UserProfile"}, {"dir", ".app"}}, "/home/ada/.app"},
      {"specialfolder", {{"folder", "ApplicationData"}}, "/home/ada/.config"},
      {"specialfolder", {{"folder", "ProgramFiles"}}, ""},
      {"specialfolder", {{"folder", "Fonts"}, {"file", "a.ttf"}}, "a.ttf"},
      {"userApplicationDataDir", {}, "/home/ada/.config"},
      {"userLocalApplicationDataDir", {{"file", "f"}}, "/home/ada/.local/share/f"},
      {"commonApplicationDataDir", {}, "/usr/share"},
      {"machinename", {}, "build7"},
      {"hostname", {}, "build7"},
      {"environment-user", {}, "ada"},
      {"environment-user", {{"domain", "true"}}, "build7\\ada"},
      {"environment-user", {{"domain", "true"}, {"userName", "false"}}, "build7"},
      {"environment-user", {{"userName", "false"}}, ""},
      {"identity", {}, ""},
      {"dir-separator", {}, "/"},
      {"newline", {}, "\n"},
      {"appdomain", {}, "0001:Quillon"},
      {"appdomain", {{"format", "short"}}, "01"},
      {"appdomain", {{"format", "FRIENDLY"}}, "Quillon"},
      {"appdomain", {{"format", "{1}#{0}"}}, "Quillon#1"},
  };
  for (const Row& row : rows) {
    // The trace names the renderer and its first option key, so that failing rows of the same
    // renderer can be told apart.
    SCOPED_TRACE(std::string(row.name) + (row.options.empty() ? "" : " " + row.options[0].first));
    EXPECT_EQ(Render(*Make(row.name, row.options), *event), row.expected);
  }
}

// With no host name and no password-database user, each renderer falls back in its own way.
TEST(EnvironmentRenderers, HostNameAndUserFallbacks) {
  auto fake = Fake();
  // A nullopt user and an empty host name make the variable and placeholder fallbacks take over.
  fake->SetVariable("COMPUTERNAME", "  desk-42  ").SetPasswordUserName(std::nullopt).SetHostName("");
  const PinnedEnvironment pinned(fake);
  const auto event = AnEvent();
  // hostname falls back to COMPUTERNAME, trimmed of its surrounding spaces.
  EXPECT_EQ(Render(*Make("hostname"), *event), "desk-42");
  // With neither a machine nor a user name, both halves become placeholders.
  EXPECT_EQ(Render(*Make("environment-user", {{"domain", "true"}}), *event), "DomainUnknown\\UserUnknown");
  // defaultUser replaces the missing user name.
  EXPECT_EQ(Render(*Make("environment-user", {{"defaultUser", "nobody"}}), *event), "nobody");
  // The capture starts only here, so the message checked below comes from making or rendering
  // machinename.
  TestSupport::InternalLogCapture log(LogLevel::Info);
  // Unlike hostname, machinename does not fall back to COMPUTERNAME: it renders empty and logs at
  // Info.
  EXPECT_EQ(Render(*Make("machinename"), *event), "");
  EXPECT_TRUE(log.Contains("MachineName is not available.")) << log.Text();
}

// An application environment whose base folder, program and temporary folder the test sets.
class StubAppEnvironment final : public Internal::IAppEnvironment {
 public:
  // Only the base folder, program path and temporary folder vary per row; the other members return
  // constants or empty values.
  StubAppEnvironment(std::string baseDir, std::string program, std::string tempDir)
      : baseDir_(std::move(baseDir)), program_(std::move(program)), tempDir_(std::move(tempDir)) {}

  std::string EntryAssemblyLocation() const override { return {}; }
  std::string EntryAssemblyFileName() const override { return {}; }
  std::string CurrentProcessFilePath() const override { return program_; }
  std::string CurrentProcessBaseName() const override { return "app"; }
  int32_t CurrentProcessId() const override { return 7; }
  std::string AppDomainBaseDirectory() const override { return baseDir_; }
  std::string AppDomainConfigurationFile() const override { return {}; }
  std::string AppDomainFriendlyName() const override { return "app"; }
  int32_t AppDomainId() const override { return 1; }
  std::vector<std::string> AppDomainPrivateBinPath() const override { return {}; }
  std::string UserTempFilePath() const override { return tempDir_; }
  std::vector<const Platform::ModuleInfo*> GetAppDomainRuntimeAssemblies() const override { return {}; }
  Platform::Event<>& ProcessExit() const override { return exit_; }
  bool FileExists(const std::string&) const override { return false; }
  std::unique_ptr<Platform::TextReader> LoadTextFile(const std::string&) const override { return nullptr; }

 private:
  std::string baseDir_;
  std::string program_;
  std::string tempDir_;
  // mutable so that the const ProcessExit can hand out a non-const reference to the stub's own
  // event.
  mutable Platform::Event<> exit_;
};

// FixTempDir swaps the base folder for the program's folder only when the base lies inside the
// temporary folder "/scratch/tmp/", the program does not, and the program path has a folder.
TEST(EnvironmentRenderers, FixTempDirUsesTheProgramsFolderOnlyForABaseInsideTheTemporaryFolder) {
  struct Row {
    const char* base;
    const char* program;
    bool fix;
    const char* expected;
  };
  // "/scratch/tmpdata/" starts with the text "/scratch/tmp" but is not inside "/scratch/tmp/", so
  // a match must end at a separator. A replaced base ("/opt/q/bin") has no trailing separator,
  // while an unchanged base keeps the one it had.
  const Row rows[] = {
      {"/scratch/tmp/run/", "/opt/q/bin/app", true, "/opt/q/bin"},
      {"/scratch/tmp/run/", "/opt/q/bin/app", false, "/scratch/tmp/run/"},
      {"/scratch/tmp/run/", "/scratch/tmp/x/app", true, "/scratch/tmp/run/"},  // the program is inside it too
      {"/scratch/tmp/run/", "app", true, "/scratch/tmp/run/"},                 // no folder for the program
      {"/scratch/tmpdata/", "/opt/q/bin/app", true, "/scratch/tmpdata/"},      // a match ends at a separator
      {"/srv/app/", "/opt/q/bin/app", true, "/srv/app/"},
  };
  const auto event = AnEvent();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.base) + " " + row.program);
    // The renderer is built directly on a stub, so the installed environment source plays no part
    // here.
    BaseDirLayoutRenderer renderer(std::make_shared<StubAppEnvironment>(row.base, row.program, "/scratch/tmp/"));
    renderer.SetFixTempDir(row.fix);
    EXPECT_EQ(Render(renderer, *event), row.expected);
  }
  // processDir takes the program's folder whatever the base and temporary folders are, and dir is
  // joined under it.
  BaseDirLayoutRenderer processDir(std::make_shared<StubAppEnvironment>("/srv/app/", "/opt/q/bin/app", "/tmp/"));
  processDir.SetProcessDir(true);
  processDir.SetDir("logs");
  EXPECT_EQ(Render(processDir, *event), "/opt/q/bin/logs");
}

// basedir folds into fixed text when the layout is parsed, so it keeps the old path after the
// environment changes; currentdir is read again on every render.
TEST(EnvironmentRenderers, FixedFactsFoldWhileTheCurrentFolderFollowsChanges) {
  auto fake = Fake();
  const PinnedEnvironment pinned(fake);
  const auto event = AnEvent();
  // basedir ends with a separator, so "logs" follows it directly without one.
  const auto fixed = std::dynamic_pointer_cast<Layouts::SimpleLayout>(Layouts::Layout::FromString("${basedir}logs"));
  ASSERT_NE(fixed, nullptr);
  EXPECT_TRUE(fixed->IsFixedText());
  EXPECT_EQ(fixed->Render(*event), "/opt/quillon/bin/logs");
  const auto current = Layouts::Layout::FromString("${currentdir}");
  EXPECT_EQ(current->Render(*event), "/work/run");
  // A second fake with a different current folder and process path, installed over the first.
  auto moved = Fake();
  moved->SetCurrentDirectory("/elsewhere").SetRawProcessPath("/usr/bin/Other");
  const PinnedEnvironment again(moved);
  EXPECT_EQ(current->Render(*event), "/elsewhere");
  // The folded text still shows the first process path.
  EXPECT_EQ(fixed->Render(*event), "/opt/quillon/bin/logs");
  // The process id folds into a literal that keeps its integer.
  Platform::Value raw;
  // The raw value is the integer 4242, not its text.
  EXPECT_TRUE(Layouts::Layout::FromString("${processid}")->TryGetRawValue(*event, raw));
  EXPECT_EQ(raw, Platform::Value(4242));
  // The folders of fixed kinds without a trait of their own are rendered per event.
  const auto perEvent =
      std::dynamic_pointer_cast<Layouts::SimpleLayout>(Layouts::Layout::FromString("${userApplicationDataDir}"));
  ASSERT_NE(perEvent, nullptr);
  EXPECT_FALSE(perEvent->IsFixedText());
}

// A current folder that throws does not fail the whole layout: the literal parts still render and
// a warning names the renderer's Append.
TEST(EnvironmentRenderers, ACurrentFolderThatIsGoneFailsTheRenderOnly) {
  // Every lookup is empty except a fixed host, path and id, and CurrentDirectory always throws
  // IOException.
  class GoneFolder final : public Platform::EnvironmentSource {
   public:
    std::optional<std::string> Variable(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> PasswordHomeFolder() const override { return std::nullopt; }
    std::optional<std::string> PasswordUserName() const override { return std::nullopt; }
    std::optional<std::string> ReadUserDirsFile(const std::string&) const override { return std::nullopt; }
    std::string HostName() const override { return "h"; }
    std::string RawProcessPath() const override { return "/p/x"; }
    int ProcessId() const override { return 1; }
    std::string CurrentDirectory() const override { throw Platform::IOException("gone"); }
    Platform::OperatingSystemFamily OsFamily() const override { return Platform::OperatingSystemFamily::Unix; }
  };
  // Installed before FromString, so that the renderers of the layout are made against it.
  TestSupport::ScopedEnvironmentSource installed(std::make_shared<GoneFolder>());
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  EXPECT_EQ(Layouts::Layout::FromString("a${currentdir}b")->Render(*AnEvent()), "ab");
  EXPECT_TRUE(log.Contains("Exception in 'CurrentDirLayoutRenderer.Append()'")) << log.Text();
}

// inkwelldir's LibraryFolder is everything before the last '/' of the resolved process path, with
// links resolved by realpath.
TEST(EnvironmentRenderers, InkwellDirIsTheRealFolderOfTheProgram) {
  const std::string folder = InkwellDirLayoutRenderer::LibraryFolder();
  char resolved[4096];
  ASSERT_NE(::realpath(Platform::Environment::ProcessPath().c_str(), resolved), nullptr);
  std::string program(resolved);
  EXPECT_EQ(folder, program.substr(0, program.rfind('/')));
  // The file option is joined to the folder with one separator.
  EXPECT_EQ(Render(*Make("inkwelldir", {{"file", "x"}}), *AnEvent()), folder + "/x");
}

// Variable values and defaults are themselves parsed as layout text: "${machinename}!" renders
// "build7!", and an empty EMPTY counts as missing, so its default "${processid}" renders "4242".
TEST(EnvironmentRenderers, EnvironmentVariablesAreLayoutText) {
  auto fake = Fake();
  fake->SetVariable("PLAIN", "value").SetVariable("EMPTY", "").SetVariable("MACHINE", "${machinename}!");
  fake->SetVariable("LEVEL", "${level}");
  const PinnedEnvironment pinned(fake);
  const auto event = AnEvent();
  struct Row {
    Options options;
    const char* expected;
  };
  const Row rows[] = {
      {{{"variable", "PLAIN"}}, "value"},
      {{{"variable", "plain"}}, ""},  // names are case-sensitive
      {{{"variable", "MISSING"}, {"default", "fallback"}}, "fallback"},
      {{{"variable", "EMPTY"}, {"default", "${processid}"}}, "4242"},
      {{{"variable", "MACHINE"}}, "build7!"},
      {{{"variable", "LEVEL"}}, "Info"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options[0].second);
    EXPECT_EQ(Render(*Make("environment", row.options), *event), row.expected);
  }
  // GetFormattedString gives the text of a plain or missing variable without an event render, but
  // nullopt for LEVEL, whose text refers to ${level} and so depends on the event.
  EXPECT_EQ(Make("environment", {{"variable", "PLAIN"}})->GetFormattedString(*event), "value");
  EXPECT_EQ(Make("environment", {{"variable", "MISSING"}})->GetFormattedString(*event), "");
  EXPECT_EQ(Make("environment", {{"variable", "LEVEL"}})->GetFormattedString(*event), std::nullopt);
}

// Each renderer below needs a name; if it is left unset, Initialize returns normally here and the
// failure shows only in the Error-level internal log.
TEST(EnvironmentRenderers, RequiredNamesFailInitialisation) {
  for (const auto& [name, message] : std::vector<std::pair<const char*, const char*>>{
           {"environment", "Environment-LayoutRenderer Variable-property must be assigned. Lookup blank value not supported."},
           {"var", "Var-LayoutRenderer Name-property must be assigned. Lookup blank value not supported."},
           {"scopeproperty",
            "ScopeProperty-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."}}) {
    SCOPED_TRACE(name);
    TestSupport::InternalLogCapture log(LogLevel::Error);
    Make(name)->Initialize(nullptr);
    EXPECT_TRUE(log.Contains(message)) << log.Text();
  }
}

// One renderer instance reports the thread doing the rendering, not the thread that made it.
TEST(EnvironmentRenderers, ThreadIdAndName) {
  const auto event = AnEvent();
  const auto threadId = Make("threadid");
  const auto threadName = Make("threadname");
  EXPECT_EQ(Render(*threadId, *event), std::to_string(Platform::Thread::CurrentManagedThreadId()));
  std::string otherId;
  std::string otherName;
  // The worker names itself before rendering, and join completes before the captured strings are
  // read.
  std::thread([&] {
    Platform::Thread::SetCurrentName("worker-7");
    otherId = Render(*threadId, *event);
    otherName = Render(*threadName, *event);
  }).join();
  EXPECT_NE(otherId, Render(*threadId, *event));
  EXPECT_EQ(otherName, "worker-7");
}

// processinfo with no property renders the process id; the properties are checked by shape against
// the live process.
TEST(ProcessRenderers, ProcessInfoReadsTheRunningProcess) {
  const auto event = AnEvent();
  EXPECT_EQ(Render(*Make("processinfo"), *event), std::to_string(::getpid()));
  struct Row {
    const char* property;
    const char* pattern;
  };
  // MachineName renders "."; MainWindowHandle renders "0". Title, ExitCode, BasePriority and
  // PeakPagedMemorySize64 render empty, as the empty patterns require.
  const Row rows[] = {
      {"WorkingSet64", "[1-9][0-9]*"},
      {"PrivateMemorySize", "-?[0-9]+"},
      {"HandleCount", "[1-9][0-9]*"},
      {"SessionId", "[0-9]+"},
      {"TotalProcessorTime", "[0-9:.]+"},
      {"StartTime", ".+"},
      {"MachineName", "\\."},
      {"Responding", "[Tt]rue"},
      {"HasExited", "[Ff]alse"},
      {"MainWindowHandle", "0"},
      {"MainWindowTitle", ""},
      {"ExitCode", ""},
      {"BasePriority", ""},
      {"PeakPagedMemorySize64", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.property);
    // MatchesRegex matches the whole string, so an empty pattern requires empty output.
    EXPECT_THAT(Render(*Make("processinfo", {{"property", row.property}}), *event), testing::MatchesRegex(row.pattern));
  }
  // The format option is applied to the raw id under the invariant culture; "X" writes it in
  // hexadecimal.
  EXPECT_EQ(Render(*Make("processinfo", {{"property", "Id"}, {"format", "X"}}), *event),
            Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0:X}", static_cast<int32_t>(::getpid())));

  TestSupport::InternalLogCapture log(LogLevel::Error);
  // An unknown property name is reported at Error when the renderer is initialised.
  Make("processinfo", {{"property", "99"}})->Initialize(nullptr);
  EXPECT_TRUE(log.Contains("Property '99' not found in System.Diagnostics.Process")) << log.Text();
}

// Every gc property renders a non-negative decimal integer.
TEST(ProcessRenderers, GcWritesADecimalInteger) {
  const auto event = AnEvent();
  for (const char* property : {"TotalMemory", "TotalMemoryForceCollection", "CollectionCount2", "MaxGeneration"}) {
    SCOPED_TRACE(property);
    EXPECT_THAT(Render(*Make("gc", {{"property", property}}), *event), testing::MatchesRegex("[0-9]+"));
  }
}

// Modules of known versions, registered once: four parts, two parts, no file or informational
// version, and the zero version.
void RegisterVersionedModules() {
  // A function-local static runs its initialiser once per process, so the tests that call this
  // register the modules only once.
  static const bool registered = [] {
    Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
    registry.Register(Platform::ModuleBuilder("VersionedModule.Full", "1.2.3.4"));
    registry.Register(Platform::ModuleBuilder("VersionedModule.Short", "7.5"));
    Platform::ModuleBuilder bare("VersionedModule.Bare", "2.0.0.0");
    // An empty file version and an informational version of one space, which the renderer treats
    // as missing.
    bare.FileVersion("").InformationalVersion(" ");
    registry.Register(std::move(bare));
    registry.Register(Platform::ModuleBuilder("VersionedModule.Zero", "0.0.0.0"));
    return true;
  }();
  (void)registered;
}

TEST(ProcessRenderers, AssemblyVersionByNameTypeAndFormat) {
  RegisterVersionedModules();
  const Platform::ModuleInfo* entry = Platform::TypeRegistry::Instance().EntryModule();
  ASSERT_NE(entry, nullptr);
  struct Row {
    Options options;
    std::string expected;
  };
  // Format words (major, minor, build, revision) match ignoring case and are replaced where they
  // stand, so braces around them remain, as in "v{1}-{4}". A two-part version has build and
  // revision 0. A missing value with no default becomes "Could not find value for <name> assembly
  // and version type <type>"; the assembly type ignores the default while a version is present.
  const Row rows[] = {
      {{}, entry->Version()},
      {{{"name", "Inkwell"}}, "1.0.0.0"},
      {{{"name", "VersionedModule.Full"}, {"format", "Major.Minor"}}, "1.2"},
      {{{"name", "VersionedModule.Full"}, {"format", "revision.build"}}, "4.3"},
      {{{"name", "VersionedModule.Full"}, {"format", "v{major}-{revision}"}}, "v{1}-{4}"},
      {{{"name", "VersionedModule.Short"}}, "7.5"},
      {{{"name", "VersionedModule.Short"}, {"format", "minor-build-revision"}}, "5-0-0"},
      {{{"name", "VersionedModule.Bare"}, {"type", "Informational"}},
       "Could not find value for VersionedModule.Bare assembly and version type Informational"},
      {{{"name", "VersionedModule.Bare"}, {"type", "File"}, {"default", "n/a"}}, "n/a"},
      {{{"name", "VersionedModule.Bare"}, {"type", "Assembly"}, {"default", "n/a"}}, "2.0.0.0"},
      {{{"name", "VersionedModule.Zero"}}, "0.0.0.0"},
      {{{"name", "VersionedModule.Zero"}, {"default", "unknown"}}, "unknown"},
      {{{"name", "No.Such.Module"}}, "Could not find value for No.Such.Module assembly and version type Assembly"},
  };
  const auto event = AnEvent();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(Render(*Make("assembly-version", row.options), *event), row.expected);
  }
  // The stored format is lower-cased; with no name, the default text names the entry assembly.
  EXPECT_EQ(MakeAs<AssemblyVersionLayoutRenderer>("assembly-version", {{"format", "Major.Minor"}})->Format(),
            "major.minor");
  EXPECT_EQ(MakeAs<AssemblyVersionLayoutRenderer>("assembly-version")->Default(),
            "Could not find value for entry assembly and version type Assembly");
  // A module that cannot be found also logs a warning during the render.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  Render(*Make("assembly-version", {{"name", "No.Such.Module"}}), *event);
  EXPECT_TRUE(log.Contains("${assembly-version} - Failed to load assembly No.Such.Module")) << log.Text();
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
