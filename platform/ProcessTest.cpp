/*
 * Exercises Process::Start with real programs: arguments reach the program unchanged, WaitForExit
 * tells whether the program ended within the wait, Dispose lets go of a program without ending it,
 * and each kind of start failure raises its own exception type and message. The last test installs
 * a RecordingProcessStarter for a scope and checks that starts, waits and disposals pass through
 * it, even starts the system path refuses, and that the system's starter is back once the scope
 * ends.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/RecordingProcessStarter.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Process;
using Platform::ProcessStartInfo;

// A set, so the comparisons ignore the order in which the directory lists its entries.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Process, PassesEachArgumentAsItStandsInTheWorkingFolder) {
  TestSupport::ScratchFolder folder;
  // Spaces, a semicolon, $( ) and * would each change the outcome if a shell read this string; the
  // test expects exactly one file with this literal name.
  const std::string name = "two words; touch injected $(touch expanded) *";
  ProcessStartInfo info("touch");
  info.ArgumentList().push_back(name);
  info.SetWorkingDirectory(folder.Path());
  info.SetCreateNoWindow(true);
  info.SetWindowStyle(Platform::ProcessWindowStyle::Hidden);
  auto process = Process::Start(info);
  // -1 waits with no limit.
  EXPECT_TRUE(process->WaitForExit(-1));
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{name});
}

TEST(Process, WaitForExitTellsWhetherTheProgramEnded) {
  auto quick = Process::Start(ProcessStartInfo("true"));
  EXPECT_TRUE(quick->WaitForExit(10000));
  // A program that has ended keeps reporting so, even with a zero wait.
  EXPECT_TRUE(quick->WaitForExit(0));

  ProcessStartInfo info("sleep");
  info.ArgumentList().push_back("5");
  auto slow = Process::Start(info);
  // The wait is far shorter than the five-second sleep, so it must report false.
  EXPECT_FALSE(slow->WaitForExit(100));
  ::kill(slow->Id(), SIGKILL);
  EXPECT_TRUE(slow->WaitForExit(-1));
}

TEST(Process, DisposeReleasesWithoutEndingTheProgram) {
  ProcessStartInfo info("sleep");
  info.ArgumentList().push_back("5");
  auto process = Process::Start(info);
  const int id = process->Id();
  process->Dispose();
  // A second Dispose must not raise.
  process->Dispose();
  // Signal 0 only checks that the process still exists.
  EXPECT_EQ(::kill(id, 0), 0) << "the program was ended";
  ::kill(id, SIGKILL);
  // After Dispose the object no longer refers to a process, so waiting raises.
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidOperationException", "No process is associated with this object."},
                                  [&] { process->WaitForExit(0); }));
}

TEST(Process, StartFailuresNameTheirCause) {
  TestSupport::ScratchFolder folder;
  const std::string absent = folder.File("absent");
  // Takes info by value and returns the changed copy, so each case can be built inline in the
  // const array.
  auto with = [](ProcessStartInfo info, auto change) {
    change(info);
    return info;
  };
  struct Case {
    const char* name;
    ProcessStartInfo info;
    TestSupport::ExpectedError error;
  };
  const Case cases[] = {
      {"missing program", with(ProcessStartInfo("quillon-no-such-program"), [&](auto& i) { i.SetWorkingDirectory(folder.Path()); }),
       {"System.ComponentModel.Win32Exception", "An error occurred trying to start process 'quillon-no-such-program' "
                                                "with working directory '" + folder.Path() + "'. No such file or directory"}},
      {"missing working folder", with(ProcessStartInfo("true"), [&](auto& i) { i.SetWorkingDirectory(absent); }),
       {"System.ComponentModel.Win32Exception",
        "An error occurred trying to start process 'true' with working directory '" + absent + "'. No such file or directory"}},
      {"shell execute", with(ProcessStartInfo("readme.txt"), [](auto& i) { i.SetUseShellExecute(true); }),
       {"System.PlatformNotSupportedException",
        "Starting a process through the system shell (UseShellExecute or a verb) is not supported on this platform."}},
      {"verb", with(ProcessStartInfo("readme.txt"), [](auto& i) { i.SetVerb("OPEN"); }),
       {"System.PlatformNotSupportedException",
        "Starting a process through the system shell (UseShellExecute or a verb) is not supported on this platform."}},
      {"no program", ProcessStartInfo(),
       {"System.InvalidOperationException", "Cannot start process because a file name has not been provided."}},
      {"NUL in an argument", with(ProcessStartInfo("touch"), [](auto& i) { i.ArgumentList().push_back(std::string("a\0b", 3)); }),
       {"System.ArgumentException",
        TestSupport::WithParameter("The program, its arguments and its working directory cannot contain a null character.",
                                   "startInfo")}},
  };
  for (const Case& c : cases) {
    // Labels a failure with the case that produced it.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(TestSupport::Raises(c.error, [&] { Process::Start(c.info); }));
  }
  // None of the failed starts may leave anything behind, such as a created working folder.
  EXPECT_TRUE(Entries(folder.Path()).empty());
}

TEST(Process, StartsGoThroughTheInstalledStarter) {
  TestSupport::ScratchFolder folder;
  const std::string script = folder.WriteFile("script.vbs", Platform::Bytes{'o', 'k'});
  {
    // Installed for this block only; Process::Start uses it instead of the system's starter.
    TestSupport::RecordingProcessStarter starter;
    std::vector<std::string> seen;
    starter.OnStart([&](const ProcessStartInfo& info) {
      // Records the length of the argument file as stars, showing the file was readable at each
      // start: "ok" gives "**".
      seen.push_back(std::string(TestSupport::ScratchFolder::ReadFile(info.ArgumentList().at(0)).size(), '*'));
    });
    ProcessStartInfo info("wscript.exe");
    info.ArgumentList().push_back(script);
    info.SetUseShellExecute(true);
    info.SetVerb("OPEN");
    // Makes every WaitForExit through the starter report false.
    starter.SetWaitResult(false);
    {
      // The process leaves scope at the end of this block, which is the one disposal counted
      // below.
      auto process = Process::Start(info);
      EXPECT_FALSE(process->WaitForExit(5000));
    }
    // The next start raises this exception; it is still recorded, giving two starts and two
    // entries in seen.
    starter.FailWith(std::make_exception_ptr(Platform::Win32Exception("cannot start")));
    EXPECT_TRUE(TestSupport::Raises({"System.ComponentModel.Win32Exception", "cannot start"}, [&] { Process::Start(info); }));

    ASSERT_EQ(starter.Starts().size(), 2u);
    EXPECT_EQ(starter.Starts()[0].FileName(), "wscript.exe");
    EXPECT_EQ(starter.Starts()[1].Verb(), "OPEN");
    EXPECT_EQ(seen, (std::vector<std::string>{"**", "**"}));
    // Only the one wait with its 5000 reaches the starter.
    EXPECT_EQ(starter.Waits(), std::vector<int>{5000});
    EXPECT_EQ(starter.Disposals(), 1);
  }
  // The system's starter is back.
  EXPECT_TRUE(Process::Start(ProcessStartInfo("true"))->WaitForExit(-1));
}

}  // namespace
