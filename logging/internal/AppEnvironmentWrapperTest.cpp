/*
 * Tests AppEnvironmentWrapper's process and entry-module facts against a FakeEnvironment, its
 * rewriting of long UNC paths, its file checks and reads, and two neighbouring helpers,
 * EnvironmentHelper and PlatformDetector. Each test installs its fake through
 * ScopedEnvironmentSource before it creates a wrapper, because the wrapper computes each fact on
 * first use and keeps it. The file tests work in a ScratchFolder. The test for files that are not
 * regular runs each load under FinishesWithin, so a blocking open or read fails the test instead
 * of hanging it.
 */
#include "logging/internal/AppEnvironmentWrapper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/internal/EnvironmentHelper.h"
#include "logging/internal/PlatformDetector.h"
#include "platform/Environment.h"
#include "platform/ModuleBuilder.h"
#include "platform/ProcessExit.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"
#include "testing/BoundedRun.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::Internal::AppEnvironmentWrapper;

// The fake is shared, so the test can still change it after ScopedEnvironmentSource has installed
// it.
std::shared_ptr<TestSupport::FakeEnvironment> Fake() { return std::make_shared<TestSupport::FakeEnvironment>(); }

// If the location had no '/', rfind would give npos, npos + 1 would wrap to 0, and the whole
// location would be returned.
std::string EntryFileName() {
  const std::string& location = Platform::TypeRegistry::Instance().EntryModule()->Location();
  return location.substr(location.rfind('/') + 1);
}

// A module registered without a file location, standing in for an entry assembly loaded from memory.
const Platform::ModuleInfo& ModuleWithoutLocation() {
  // This is static, so the module is registered in the TypeRegistry only once per process, however
  // many tests call it.
  static const Platform::ModuleInfo& module = Platform::TypeRegistry::Instance().Register(Platform::ModuleBuilder("App", "1.0.0.0"));
  return module;
}

TEST(AppEnvironmentWrapper, ReadsTheProcessFactsFromTheEnvironment) {
  auto environment = Fake();
  environment->SetRawProcessPath("/opt/quillon/bin/Quillon.bin").SetProcessId(77);
  TestSupport::ScopedEnvironmentSource installed(environment);
  const AppEnvironmentWrapper facts;
  EXPECT_EQ(facts.CurrentProcessFilePath(), "/opt/quillon/bin/Quillon.bin");
  // The base name is the file name of the process path without its extension.
  EXPECT_EQ(facts.CurrentProcessBaseName(), "Quillon");
  EXPECT_EQ(facts.CurrentProcessId(), 77);
  // The expected base directory is the process path's folder with its trailing '/' kept.
  EXPECT_EQ(facts.AppDomainBaseDirectory(), "/opt/quillon/bin/");
  EXPECT_EQ(facts.AppDomainFriendlyName(), "Quillon");
  EXPECT_EQ(facts.AppDomainConfigurationFile(), "");
  EXPECT_EQ(facts.AppDomainId(), 1);
  EXPECT_TRUE(facts.AppDomainPrivateBinPath().empty());

  const std::string& entryLocation = Platform::TypeRegistry::Instance().EntryModule()->Location();
  // Unlike AppDomainBaseDirectory, the entry location is the folder without a trailing '/'.
  EXPECT_EQ(facts.EntryAssemblyLocation(), entryLocation.substr(0, entryLocation.rfind('/')));
  EXPECT_EQ(facts.EntryAssemblyFileName(), EntryFileName());
  const auto modules = facts.GetAppDomainRuntimeAssemblies();
  EXPECT_NE(std::find(modules.begin(), modules.end(), &Platform::TypeRegistry::Instance().PlatformModule()),
            modules.end());
  // The event is compared by address: the wrapper must hand out the platform's own event.
  EXPECT_EQ(&facts.ProcessExit(), &Platform::ProcessExit());

  // Kept for the life of the instance; the temporary folder alone is read every time.
  EXPECT_EQ(facts.UserTempFilePath(), "/tmp/");
  // The process path was already read and kept, so changing it has no effect on these facts. The
  // temp path follows TMPDIR at once, with a '/' added, so "/scratch" becomes "/scratch/". Only a
  // new wrapper sees the new process path.
  environment->SetRawProcessPath("/elsewhere/Other").SetVariable("TMPDIR", "/scratch");
  EXPECT_EQ(facts.CurrentProcessFilePath(), "/opt/quillon/bin/Quillon.bin");
  EXPECT_EQ(facts.UserTempFilePath(), "/scratch/");
  EXPECT_EQ(AppEnvironmentWrapper().CurrentProcessFilePath(), "/elsewhere/Other");
}

TEST(AppEnvironmentWrapper, AnUnreadableProcessPathFallsBackToTheEntryModule) {
  auto environment = Fake();
  // An empty raw path stands for a process path that cannot be read.
  environment->SetRawProcessPath("");
  TestSupport::ScopedEnvironmentSource installed(environment);
  const std::string entryFile = EntryFileName();
  // The name is cut at the last '.', so "app.dll" gives "app". With no '.', substr(0, npos) keeps
  // the whole name.
  const std::string entryName = entryFile.substr(0, entryFile.rfind('.'));

  const AppEnvironmentWrapper facts;
  EXPECT_EQ(facts.CurrentProcessFilePath(), "");
  // Without a process path, the base-name chain reaches EntryAssemblyFileName.
  EXPECT_EQ(facts.CurrentProcessBaseName(), entryName);
  EXPECT_EQ(facts.AppDomainBaseDirectory(), "");
  EXPECT_EQ(facts.AppDomainFriendlyName(), Platform::TypeRegistry::Instance().EntryModule()->Name());

  // This module has no location, so its file name is built as the name plus ".dll", and both name
  // facts end at "App".
  const AppEnvironmentWrapper fromMemory(&ModuleWithoutLocation());
  EXPECT_EQ(fromMemory.EntryAssemblyLocation(), "");
  EXPECT_EQ(fromMemory.EntryAssemblyFileName(), "App.dll");
  EXPECT_EQ(fromMemory.CurrentProcessBaseName(), "App");
  EXPECT_EQ(fromMemory.AppDomainFriendlyName(), "App");

  // With a null entry module there is no file name, and both name chains end at "[unknown]".
  const AppEnvironmentWrapper noEntry(nullptr);
  EXPECT_EQ(noEntry.EntryAssemblyFileName(), "");
  EXPECT_EQ(noEntry.CurrentProcessBaseName(), "[unknown]");
  EXPECT_EQ(noEntry.AppDomainFriendlyName(), "[unknown]");
}

TEST(AppEnvironmentWrapper, FixesLongUncPathsShorterThan260Characters) {
  const std::string prefix = "\\\\?\\UNC\\server\\share\\";
  // "é" is two bytes and one UTF-16 unit: the limit counts units.
  auto pathOf = [&](std::size_t units) {
    // The prefix is 21 units. "é" is added until four units are left for ".log", so 259 units take
    // 234 of them.
    std::string path = prefix;
    while (Platform::Utf16Length(path) + 4 < units) path += "\xC3\xA9";
    path += ".log";
    EXPECT_EQ(Platform::Utf16Length(path), units);
    return path;
  };
  const std::string at259 = pathOf(259);
  const std::string at260 = pathOf(260);
  // At 259 units the path is 493 bytes, so a limit counted in bytes would leave it unchanged.
  EXPECT_GT(at259.size(), 300u);
  // substr(8) drops the eight characters of "\\?\UNC\", and "\\" is put back in front.
  EXPECT_EQ(AppEnvironmentWrapper::FixFilePathWithLongUNC(at259), "\\\\" + at259.substr(8));
  // At 260 units the path is at the limit and is returned unchanged.
  EXPECT_EQ(AppEnvironmentWrapper::FixFilePathWithLongUNC(at260), at260);
  EXPECT_EQ(AppEnvironmentWrapper::FixFilePathWithLongUNC("\\\\?\\UNC\\server\\share\\log.txt"), "\\\\server\\share\\log.txt");
  // A path that is exactly the eight-character prefix (more than 7) becomes just "\\".
  EXPECT_EQ(AppEnvironmentWrapper::FixFilePathWithLongUNC("\\\\?\\UNC\\"), "\\\\");
  EXPECT_EQ(AppEnvironmentWrapper::FixFilePathWithLongUNC("/var/log/app.log"), "/var/log/app.log");
}

TEST(AppEnvironmentWrapper, ChecksAndReadsFiles) {
  TestSupport::ScratchFolder scratch;
  // These bytes are a UTF-16 little-endian byte-order mark followed by "h", "é", a newline and
  // "x". The expected read is the same text in UTF-8.
  const uint8_t utf16[] = {0xFF, 0xFE, 'h', 0, 0xE9, 0, '\n', 0, 'x', 0};
  const std::string unicode = scratch.WriteFile("unicode.txt", utf16);
  // With no byte-order mark the bytes are read as UTF-8.
  const uint8_t utf8[] = {'c', 'a', 'f', 0xC3, 0xA9};
  const std::string plain = scratch.WriteFile("plain.txt", utf8);
  const AppEnvironmentWrapper facts;
  EXPECT_TRUE(facts.FileExists(unicode));
  // The folder exists but is not a regular file, so FileExists returns false.
  EXPECT_FALSE(facts.FileExists(scratch.Path()));
  EXPECT_FALSE(facts.FileExists(scratch.File("missing.txt")));
  EXPECT_EQ(facts.LoadTextFile(unicode)->ReadToEnd(), "h\xC3\xA9\nx");
  EXPECT_EQ(facts.LoadTextFile(plain)->ReadToEnd(), "caf\xC3\xA9");
  EXPECT_THROW(facts.LoadTextFile(scratch.File("missing.txt")), Platform::FileNotFoundException);
}

// What is no regular file is refused like a missing file, at once: a FIFO nobody writes to (whose
// opening would wait for a writer), a pipe whose writer stays open (whose reading would wait for
// the end), a folder and a device.
TEST(AppEnvironmentWrapper, LoadTextFileRefusesWhatIsNoRegularFileWithoutWaiting) {
  TestSupport::ScratchFolder scratch;
  const std::string fifo = scratch.File("fifo.config");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  struct Case {
    std::string path;
    std::function<void()> release;  // ends a wait on it
  };
  // Each case pairs a path with the action that would end a wait on it. The folder and /dev/null
  // have nothing to release.
  const std::vector<Case> cases = {
      {fifo,
       [fifo] {
         // Opening the write end without blocking lets a reader stuck in open() go on. If no
         // reader is waiting, POSIX fails the open with ENXIO and nothing happens.
         const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
         if (writer >= 0) ::close(writer);
       }},
      {"/proc/self/fd/" + std::to_string(pipe[0]), [&pipe] { ::close(std::exchange(pipe[1], -1)); }},
      {scratch.Path(), [] {}},
      {"/dev/null", [] {}},
  };
  // The lambda captures facts, path and refused by value, so it holds no reference into the loop's
  // locals.
  const auto facts = std::make_shared<const AppEnvironmentWrapper>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto refused = std::make_shared<std::atomic<bool>>(false);
    const bool finished = TestSupport::FinishesWithin(std::chrono::seconds(20), [facts, path = c.path, refused] {
      try {
        facts->LoadTextFile(path)->ReadToEnd();
      } catch (const Platform::FileNotFoundException& error) {
        *refused = error.Message() == "Could not find file '" + path + "'.";
      } catch (...) {
      }
    });
    // If the load did not finish within 20 seconds, the release unblocks the waiting thread so it
    // can end.
    if (!finished) c.release();
    EXPECT_TRUE(finished) << "waited on it";
    EXPECT_TRUE(*refused);
  }
  ::close(pipe[0]);
  // pipe[1] is -1 when the release already closed it, so it is not closed twice.
  if (pipe[1] >= 0) ::close(pipe[1]);
}

TEST(EnvironmentHelper, GivesEmptyTextForWhatIsNotThere) {
  auto environment = Fake();
  environment->SetVariable("LOG_DIR", "/var/log/app").SetHostName("builder.example.org");
  TestSupport::ScopedEnvironmentSource installed(environment);
  EXPECT_EQ(Inkwell::Internal::EnvironmentHelper::GetSafeEnvironmentVariable("LOG_DIR"), "/var/log/app");
  EXPECT_EQ(Inkwell::Internal::EnvironmentHelper::GetSafeEnvironmentVariable("UNSET"), "");
  // The machine name is the host name cut at its first '.'.
  EXPECT_EQ(Inkwell::Internal::EnvironmentHelper::GetMachineName(), "builder");
}

TEST(PlatformDetector, MapsTheOperatingSystemFamilyOnce) {
  using Inkwell::Internal::PlatformDetector;
  using Inkwell::Internal::RuntimeOS;
  struct Row {
    Platform::OperatingSystemFamily family;
    RuntimeOS os;
    bool win32;
  };
  const Row rows[] = {{Platform::OperatingSystemFamily::Unix, RuntimeOS::Linux, false},
                      {Platform::OperatingSystemFamily::MacOS, RuntimeOS::MacOSX, false},
                      {Platform::OperatingSystemFamily::WindowsNT, RuntimeOS::WindowsNT, true}};
  for (const Row& row : rows) {
    auto environment = Fake();
    environment->SetOsFamily(row.family);
    TestSupport::ScopedEnvironmentSource installed(environment);
    // The reset makes detection read each row's fake. Without it, the first row's result would be
    // kept for every row.
    PlatformDetector::ResetForTesting();
    EXPECT_EQ(PlatformDetector::CurrentOS(), row.os);
    EXPECT_EQ(PlatformDetector::IsWin32(), row.win32);
  }
  // Kept for the process until reset: another environment changes nothing.
  EXPECT_EQ(PlatformDetector::CurrentOS(), RuntimeOS::WindowsNT);
  PlatformDetector::ResetForTesting();
  EXPECT_EQ(static_cast<int>(PlatformDetector::CurrentOS()), 1);  // this machine
  EXPECT_FALSE(PlatformDetector::IsWin32());
}

}  // namespace
