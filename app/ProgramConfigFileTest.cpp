// The program with a logging configuration file beside it. The library reads the file when the
// program makes its logger; the program then sets its own log in code, which replaces the file's
// targets, rules and variables and stops watching the file, while the file's factory-wide and
// process-wide settings stay. A copy of the built Quillon runs in a scratch home with an
// Inkwell.config beside it (the update request goes to a loopback server); the auto-reload case
// runs the program's log set-up in this process, with the file watcher and the timers under the
// test's control.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/MyInit.h"
#include "app/MyLog.h"
#include "logging/LogManager.h"
#include "logging/config/AutoReloadConfigFileWatcher.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/targets/Target.h"
#include "platform/Bytes.h"
#include "testing/AppTestScope.h"
#include "testing/FakeFileSystemWatcher.h"
#include "testing/InternalLogCapture.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualTimerFactory.h"
#include "testing/MessageBuilder.h"
#include "testing/ProgramRunner.h"
#include "testing/ScratchFolder.h"

namespace {

using QuillonTest::AppTestScope;
using TestSupport::HttpAnswer;
using TestSupport::ProgramRun;

Platform::ByteSpan AsBytes(std::string_view text) {
  return Platform::ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The seconds since the epoch of each log line's time stamp ("yyyy-MM-dd HH:mm:ss.ffff|"), read as
// UTC.
std::vector<std::time_t> LogTimes(const std::string& text) {
  std::vector<std::time_t> times;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(position, end - position);
    std::tm parts{};
    char bar = 0;
    int fraction = 0;
    if (line.size() > 25 && std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%4d%c", &parts.tm_year, &parts.tm_mon,
                                        &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &fraction,
                                        &bar) == 8 &&
        bar == '|') {
      parts.tm_year -= 1900;
      parts.tm_mon -= 1;
      times.push_back(::timegm(&parts));
    }
    position = end + 1;
  }
  return times;
}

// A copy of the program in "<root>/bin" (a hard link where the file system allows it: the program
// finds its configuration beside the path it was started from), a home, a work folder with one
// message, and the server.
class ProgramConfigFile : public ::testing::Test {
 protected:
  ProgramConfigFile() {
    for (const char* folder : {"bin", "home", "work"}) std::filesystem::create_directories(root.File(folder));
    std::error_code linkError;
    std::filesystem::create_hard_link(QUILLON_PROGRAM, Program(), linkError);
    if (linkError) std::filesystem::copy_file(QUILLON_PROGRAM, Program());
    TestSupport::MessageBuilder builder;
    builder.Root().SetString(0x0037, "mail").SetString(0x1000, "Hello").SetString(0x0C1F, "ann@example.org");
    builder.Root().AddRecipient().SetString(0x3003, "bob@example.org").SetInt32(0x0C15, 1);
    message = root.WriteFile("work/mail.msg", builder.Build().bytes);
  }

  std::string Program() const { return root.File("bin/Quillon"); }
  std::string MainDir(const std::string& name) const { return root.File("home/Documents/Quillon/" + name); }
  std::string LogText() const { return AppTestScope::ReadText(MainDir("Quillon_log.txt")); }

  // One run with that configuration file beside the program, in a home without documents; the
  // update check gets a 404, so the log holds error lines too.
  ProgramRun Run(const std::string& config, const std::string& tz, const std::function<void()>& prepare,
                 const std::function<void(TestSupport::ProgramRunner&)>& adjust = {}) {
    root.WriteFile("bin/Inkwell.config", AsBytes(config));
    std::filesystem::remove_all(root.File("home/Documents"));
    std::filesystem::remove_all(root.File("work/mail.eml"));
    if (prepare) prepare();
    server.Enqueue(HttpAnswer::Status(404));
    TestSupport::ProgramRunner runner(Program());
    runner.SetVariable("HOME", root.File("home"))
        .SetVariable("XDG_CONFIG_HOME", root.File("home/.config"))
        .SetVariable("LANG", "en_US.UTF-8")
        .SetVariable("PATH", "/usr/bin:/bin")
        .SetVariable("TZ", tz)
        .SetVariable("http_proxy", "http://" + server.Authority())
        .SetWorkingDirectory(root.File("work"));
    if (adjust) adjust(runner);
    return runner.Run({message});
  }

  TestSupport::ScratchFolder root;
  TestSupport::LoopbackHttpServer server;
  std::string message;
};

// What each setting of the file does to a run that converts one message. Every run prints what the
// run without settings prints, and ends with 0.
TEST_F(ProgramConfigFile, SettingsThatOutliveTheProgramsOwnLog) {
  const std::string internalLog = root.File("internal.txt");
  const std::string fileTarget = root.File("file-target.txt");
  struct Outcome {
    const ProgramRun& run;
    const std::string& log;
    std::time_t started;
    std::time_t ended;
  };
  struct Case {
    const char* name;
    std::string config;
    const char* tz;
    std::function<void()> prepare;
    std::function<void(const Outcome&)> check;
  };
  std::vector<std::string> plainEntries;
  const Case cases[] = {
      {"no settings", "<inkwell/>", "UTC", {},
       [&](const Outcome& outcome) {
         plainEntries = AppTestScope::LogFileEntries(MainDir("Quillon_log.txt"));
         EXPECT_TRUE(Contains(outcome.log, "|INFO|Quillon.MyLog|OK copy " + MainDir("README.html") + "\n"));
         EXPECT_TRUE(Contains(outcome.log, "|ERROR|Quillon.MyLog|updating from site "));
       }},
      // The factory's threshold stays: only the error lines reach the program's log.
      {"globalThreshold", "<inkwell globalThreshold='Warn'/>", "UTC", {},
       [&](const Outcome&) {
         std::vector<std::string> errors;
         for (const std::string& entry : plainEntries) {
           if (entry.rfind("ERROR|", 0) == 0) errors.push_back(entry.substr(0, entry.find('\n')));
         }
         ASSERT_EQ(errors.size(), 2u);
         std::vector<std::string> entries;
         for (const std::string& entry : AppTestScope::LogFileEntries(MainDir("Quillon_log.txt"))) {
           entries.push_back(entry.substr(0, entry.find('\n')));
         }
         EXPECT_EQ(entries, errors);
       }},
      // The factory's throwExceptions stays, and the log file cannot be opened: every log call
      // throws, and the program drops each failure.
      {"throwExceptions", "<inkwell throwExceptions='true'/>", "UTC",
       [&] { std::filesystem::create_directories(MainDir("Quillon_log.txt")); },
       [&](const Outcome& outcome) {
         EXPECT_TRUE(std::filesystem::is_directory(MainDir("Quillon_log.txt")));
         EXPECT_TRUE(std::filesystem::is_regular_file(MainDir("licenza.txt")));
         EXPECT_EQ(outcome.run.error.rfind("! Error updating from site http://quillon.invalid/Quillon.latest - ", 0), 0u)
             << outcome.run.error;
       }},
      // A broken file that asks for exceptions: the load fails where the program makes its
      // logger, so its log set-up fails; the run goes on without a log.
      {"broken file asking for exceptions", "<inkwell throwExceptions='true'><targets>", "UTC", {},
       [&](const Outcome& outcome) {
         EXPECT_EQ(outcome.run.error.rfind("! Error Failed loading Inkwell configuration. Invalid XML document.", 0), 0u)
             << outcome.run.error;
         EXPECT_TRUE(Contains(outcome.run.error, "  FilePath: " + root.File("bin/Inkwell.config") + "\n"))
             << outcome.run.error;
         EXPECT_FALSE(std::filesystem::exists(MainDir("Quillon_log.txt")));
       }},
      // The internal log stays the file's, from the search to the factory's end at exit.
      {"internal log", "<inkwell internalLogFile='" + internalLog + "' internalLogLevel='Debug'/>", "UTC", {},
       [&](const Outcome&) {
         const std::string text = AppTestScope::ReadText(internalLog);
         std::size_t at = 0;
         for (const std::string& step :
              {"Configuration initialized: Targets=0, ConfigItems=0, FilePath=" + root.File("bin/Inkwell.config"),
               std::string("Closing old configuration."), std::string("Configuration initialized: TargetNames=logfile"),
               "FileTarget(Name=logfile): Verify directory and creating writer to file: " + MainDir("Quillon_log.txt"),
               std::string("AppDomain Shutting down. LogFactory closing..."),
               std::string("FileTarget(Name=logfile): Closed.")}) {
           at = text.find(step, at);
           ASSERT_NE(at, std::string::npos) << step << "\n" << text;
         }
         EXPECT_TRUE(text.ends_with(" Info LogFactory has been disposed.\n")) << text;
       }},
      // The time source stays process-wide: time stamps in UTC whatever the zone.
      {"time source", "<inkwell><time type='AccurateUTC'/></inkwell>", "Asia/Kolkata", {},
       [&](const Outcome& outcome) {
         const std::vector<std::time_t> times = LogTimes(outcome.log);
         ASSERT_FALSE(times.empty());
         for (std::time_t time : times) {
           EXPECT_GE(time, outcome.started - 1);
           EXPECT_LE(time, outcome.ended + 1);
         }
       }},
      // Without it the same zone gives local time, five and a half hours ahead.
      {"local time", "<inkwell/>", "Asia/Kolkata", {},
       [&](const Outcome& outcome) {
         const std::vector<std::time_t> times = LogTimes(outcome.log);
         ASSERT_FALSE(times.empty());
         EXPECT_GE(times.front() - 19800, outcome.started - 1);
         EXPECT_LE(times.front() - 19800, outcome.ended + 1);
       }},
      // The file's targets and rules are replaced before anything is logged: its file target
      // never writes, not even the file's creation.
      {"file target",
       "<inkwell xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><targets><target name='f' xsi:type='File' "
       "fileName='" + fileTarget + "'/></targets><rules><logger name='*' minlevel='Trace' writeTo='f'/></rules></inkwell>",
       "UTC", {},
       [&](const Outcome&) {
         EXPECT_FALSE(std::filesystem::exists(fileTarget));
         EXPECT_EQ(AppTestScope::LogFileEntries(MainDir("Quillon_log.txt")).size(), plainEntries.size());
       }},
  };
  std::string plainOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::time_t started = std::time(nullptr);
    const ProgramRun run = Run(c.config, c.tz, c.prepare);
    const std::time_t ended = std::time(nullptr);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    if (plainOut.empty()) {
      plainOut = run.out;
      EXPECT_TRUE(Contains(plainOut, "1/1 - Encoding providers registered successfully\n")) << plainOut;
      EXPECT_TRUE(plainOut.ends_with("Processed files are n. 1\nExtracted files are n. 1\n")) << plainOut;
    }
    EXPECT_EQ(run.out, plainOut);
    EXPECT_TRUE(std::filesystem::is_regular_file(root.File("work/mail.eml")));
    const std::string log = std::filesystem::is_regular_file(MainDir("Quillon_log.txt")) ? LogText() : std::string();
    c.check(Outcome{run, log, started, ended});
  }
}

// Watches the resident memory of a child process of this one while it runs; past the limit it is
// killed, so a run that would fill the memory fails at once instead of exhausting the machine (the
// same in the release and the sanitizer builds, which a limit of the address space would not be).
class MemoryWatch {
 public:
  explicit MemoryWatch(long megabytes) : limit_(megabytes * 1024 * 1024) {}
  ~MemoryWatch() { Stop(); }

  void Start(int pid) {
    thread_ = std::thread([this, pid] {
      const std::string statm = "/proc/" + std::to_string(pid) + "/statm";
      const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
      while (!stopped_) {
        long pages = 0;
        long resident = 0;
        std::ifstream(statm) >> pages >> resident;
        peak_ = std::max(peak_.load(), resident * ::sysconf(_SC_PAGESIZE));
        // Only while it is still this process's child (not yet reaped, its number not reused).
        std::string status;
        std::getline(std::ifstream(stat), status);
        const std::size_t close = status.rfind(')');
        int parent = 0;
        if (close != std::string::npos) std::sscanf(status.c_str() + close + 1, " %*c %d", &parent);
        if (parent != ::getpid()) return;
        if (peak_ > limit_) {
          exceeded_ = true;
          ::kill(pid, SIGKILL);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void Stop() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Exceeded() const { return exceeded_; }
  long PeakMegabytes() const { return peak_ / (1024 * 1024); }

 private:
  const long limit_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> exceeded_{false};
  std::atomic<long> peak_{0};
};

// A configuration file, or an include of it, past 8 MiB is not read further: an include of a file
// without an end (/proc/self/pagemap) with ignoreErrors is skipped with a Warn, and so is a main file
// that is one; the program converts as without them, within seconds and a bounded memory. The 8 MiB
// hold for the main file and all its includes together: of a chain of 16 files of small elements,
// each of almost 8 MiB and included by the one before, the first is read and the second is skipped
// with a Warn.
TEST_F(ProgramConfigFile, AFilePastTheSizeLimitIsNotRead) {
  const std::string internalLog = root.File("internal.txt");
  struct Case {
    const char* name;
    std::string config;
    std::function<void()> prepare;
    std::string warning;
    long megabytes;  // the program is ended past this resident memory
  };
  const Case cases[] = {
      {"an include without an end",
       "<inkwell internalLogFile='" + internalLog +
           "' internalLogLevel='Warn'><include file='/proc/self/pagemap' ignoreErrors='true'/></inkwell>",
       {}, "Warn Skipping included file '/proc/self/pagemap'", 768},
      {"a chain of includes",
       "<inkwell internalLogFile='" + internalLog +
           "' internalLogLevel='Warn'><include file='chain1.config' ignoreErrors='true'/></inkwell>",
       [&] {
         for (int i = 1; i <= 16; ++i) {
           std::string text = "<inkwell><include file='chain" + std::to_string(i + 1) + ".config' ignoreErrors='true'/>";
           while (text.size() < (std::size_t{8} << 20) - 4096) text += "<targets/>";
           root.WriteFile("bin/chain" + std::to_string(i) + ".config", AsBytes(text + "</inkwell>"));
         }
       },
       // Reading the first file of the chain takes about 180 MB in the release build and 600 MB
       // under the sanitizers.
       "Warn Skipping included file '" + root.File("bin/chain2.config") + "' as it is too large", 1024},
      // 1 GiB, most of it a hole.
      {"a main file past the limit", "<inkwell>",
       [&] { std::filesystem::resize_file(root.File("bin/Inkwell.config"), std::uintmax_t{1} << 30); }, "", 768},
      {"a main file without an end", "",
       [&] {
         std::filesystem::remove(root.File("bin/Inkwell.config"));
         std::filesystem::create_symlink("/proc/self/pagemap", root.File("bin/Inkwell.config"));
       },
       "", 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(internalLog);
    for (int i = 1; i <= 16; ++i) std::filesystem::remove(root.File("bin/chain" + std::to_string(i) + ".config"));
    MemoryWatch memory(c.megabytes);
    const ProgramRun run = Run(c.config, "UTC", c.prepare, [&memory](TestSupport::ProgramRunner& runner) {
      runner.SetWatchdog(std::chrono::seconds(30)).OnStarted([&memory](int pid) { memory.Start(pid); });
    });
    memory.Stop();
    EXPECT_FALSE(memory.Exceeded()) << "resident memory reached " << memory.PeakMegabytes() << " MB";
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_TRUE(run.out.ends_with("Processed files are n. 1\nExtracted files are n. 1\n")) << run.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(root.File("work/mail.eml")));
    EXPECT_TRUE(Contains(LogText(), "|INFO|Quillon.MyLog|OK copy " + MainDir("README.html") + "\n"));
    if (!c.warning.empty()) {
      const std::string text = AppTestScope::ReadText(internalLog);
      EXPECT_TRUE(Contains(text, c.warning)) << text;
      // After the main file's bytes.
      EXPECT_TRUE(Contains(text, "takes its configuration past 8388608 bytes (")) << text;
    }
  }
}

// The file asks to be watched; once the program has set its own log, a change of the file reloads
// nothing and no watcher is left.
TEST(ProgramConfigFileReload, TheProgramsLogEndsTheWatching) {
  AppTestScope scope;
  auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers(timers);
  auto watchers = std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
  TestSupport::ScopedFileSystemWatcherFactory installedWatchers(watchers);
  TestSupport::InternalLogCapture internal(Inkwell::LogLevel::Debug);
  const std::string path = scope.home.WriteFile(
      "Inkwell.config",
      AsBytes("<inkwell autoReload='true'><targets><target name='first' type='Memory'/></targets></inkwell>"));

  // As on the program's start: nothing configured yet, the file the library finds beside it.
  const std::shared_ptr<Inkwell::LogFactory> factory = Inkwell::LogManager::LogFactory();
  Inkwell::LogManager::SetConfiguration(nullptr);
  factory->SetCandidateConfigFilePaths({path});
  Quillon::MyInit::InitVars();
  const auto loaded =
      std::dynamic_pointer_cast<Inkwell::Config::XmlLoggingConfiguration>(Inkwell::LogManager::Configuration());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(watchers->ActiveWatchers().size(), 1u);

  Quillon::MyLog::InitLog();
  const auto programs = Inkwell::LogManager::Configuration();
  ASSERT_NE(programs, loaded);
  EXPECT_TRUE(watchers->ActiveWatchers().empty());
  EXPECT_TRUE(internal.Contains("AutoReload Config File Monitor stopping, since no active configuration"));

  scope.home.WriteFile(
      "Inkwell.config",
      AsBytes("<inkwell autoReload='true'><targets><target name='second' type='Memory'/></targets></inkwell>"));
  EXPECT_EQ(watchers->RaiseChanged(path), 0u);
  timers->Advance(5000);
  EXPECT_EQ(Inkwell::LogManager::Configuration(), programs);
  const auto targets = programs->ConfiguredNamedTargets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0]->Name(), "logfile");
  EXPECT_FALSE(internal.Contains("reloading configuration"));
  const auto watcher = Inkwell::Config::AutoReloadConfigFileWatcher::Find(factory);
  EXPECT_TRUE(watcher == nullptr || watcher->IsDisposing());
}

}  // namespace
