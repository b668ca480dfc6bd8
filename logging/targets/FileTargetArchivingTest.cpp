// Archiving through the whole write path: size and period triggers, rolling numbers, restarts,
// the zero handler and the naming options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/LegacyArchiveFileNameHandler.h"
#include "logging/targets/archive/RollingArchiveFileHandler.h"
#include "logging/targets/archive/ZeroFileArchiveHandler.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Bytes.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Event.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"
#include "testing/BoundedRun.h"
#include "testing/ContinuationCounter.h"
#include "testing/FailingFileSystem.h"
#include "testing/FixedClock.h"
#include "testing/FixedTickCount.h"
#include "testing/InternalLogCapture.h"
#include "testing/ManualThreadPool.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProgramRunner.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::FileArchivePeriod;
using Inkwell::Targets::FileTarget;
using Platform::DateTime;
using Platform::DateTimeKind;

DateTime Utc(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  return DateTime(year, month, day, hour, minute, second, DateTimeKind::Utc);
}

std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::filesystem::file_time_type FileTime(DateTime utc) {
  const int64_t unixTicks = utc.Ticks() - DateTime(1970, 1, 1).Ticks();
  return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::nanoseconds(unixTicks * 100)));
}

class FileTargetArchiving : public testing::Test {
 protected:
  FileTargetArchiving() { Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>()); }
  ~FileTargetArchiving() override {
    for (const auto& target : targets_) target->Close();
    Inkwell::Time::TimeSource::ResetForTesting();
  }

  std::shared_ptr<FileTarget> MakeTarget(const std::string& fileName) {
    auto target = std::make_shared<FileTarget>("logfile");
    target->SetFileName(Inkwell::Layouts::Layout::FromString(folder_.File(fileName)));
    targets_.push_back(target);
    return target;
  }

  // The program's log: 99999 bytes, daily, three archives, three days.
  std::shared_ptr<FileTarget> MakeProgramTarget() {
    auto target = MakeTarget("Quillon_log.txt");
    target->SetArchiveAboveSize(99999);
    target->SetArchiveEvery(FileArchivePeriod::Day);
    target->SetMaxArchiveFiles(3);
    target->SetMaxArchiveDays(3);
    target->Initialize(nullptr);
    return target;
  }

  // Writes one event and expects it to succeed.
  void Write(FileTarget& target, const std::string& message, DateTime stamp, bool moveClock = true,
             const std::string& logger = "Quillon.MyLog") {
    if (moveClock) clock_.Set(stamp);
    auto event = std::make_shared<LogEventInfo>(LogLevel::Info, logger, message);
    event->SetTimeStamp(stamp);
    std::exception_ptr failure;
    bool called = false;
    target.WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(event, [&](const std::exception_ptr& error) {
      failure = error;
      called = true;
    }));
    EXPECT_TRUE(called);
    EXPECT_FALSE(failure) << message;
  }

  // One target in a folder of its own older files and of neighbours: the neighbours share the
  // beginning of the name and are older than any of the target's own files, so they would go first
  // if clean-up took them. One event, then the target's own files left.
  struct CleanUpCase {
    const char* name;
    const char* fileName;
    std::function<void(FileTarget&, const TestSupport::ScratchFolder&)> configure;
    std::vector<std::string> own;  // oldest first
    std::vector<std::string> neighbours;
    std::vector<std::string> ownLeft;
  };
  void ExpectCleanUp(const CleanUpCase& c) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    for (std::size_t i = 0; i < c.neighbours.size(); ++i) {
      folder.WriteFile(c.neighbours[i], Platform::Bytes{'n', '\n'});
      files_.SetBirthTime(folder.File(c.neighbours[i]), Utc(2024, 2, 1, static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < c.own.size(); ++i) {
      folder.WriteFile(c.own[i], Platform::Bytes{'o', '\n'});
      files_.SetBirthTime(folder.File(c.own[i]), Utc(2024, 3, 1 + static_cast<int>(i), 8));
    }
    auto target = std::make_shared<FileTarget>("logfile");
    targets_.push_back(target);
    target->SetFileName(Inkwell::Layouts::Layout::FromString(folder.Path() + "/" + c.fileName));
    c.configure(*target, folder);
    target->Initialize(nullptr);
    Write(*target, "event", Utc(2024, 3, 5, 10));
    target->Close();

    std::vector<std::string> expected = c.neighbours;
    expected.insert(expected.end(), c.ownLeft.begin(), c.ownLeft.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TestSupport::ScratchFolder::FileNames(folder.Path()), expected);
  }

  std::vector<std::string> Files() const { return TestSupport::ScratchFolder::FileNames(folder_.Path()); }

  // A target writing the messages alone to app.log in folder, rolling it at 100 bytes, and as
  // `configure` says.
  std::shared_ptr<FileTarget> MakeLineTarget(const TestSupport::ScratchFolder& folder,
                                             const std::function<void(FileTarget&)>& configure) {
    auto target = std::make_shared<FileTarget>("logfile");
    targets_.push_back(target);
    target->SetFileName(Inkwell::Layouts::Layout::FromString(folder.File("app.log")));
    target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    target->SetArchiveAboveSize(100);
    configure(*target);
    target->Initialize(nullptr);
    return target;
  }

  // Writes line n: the number filled out with dots to 50 bytes, so two lines fill a file.
  void WriteLine(FileTarget& target, int n) {
    const std::string line = std::to_string(n);
    Write(target, line + std::string(49 - line.size(), '.'), Utc(2024, 3, 5, 10));
  }

  // Two targets "a" and "b" writing the messages alone to `file`, as two processes would.
  std::map<char, std::shared_ptr<FileTarget>> Writers(const std::string& file,
                                                      const std::function<void(FileTarget&)>& configure) {
    std::map<char, std::shared_ptr<FileTarget>> writers;
    for (const char writer : {'a', 'b'}) {
      auto target = std::make_shared<FileTarget>(std::string(1, writer));
      targets_.push_back(target);
      target->SetFileName(Inkwell::Layouts::Layout::FromString(file));
      target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
      configure(*target);
      target->Initialize(nullptr);
      writers[writer] = target;
    }
    return writers;
  }

  // Expects folder to hold the files named in `files` and no other, each with the lines given
  // (a space after each line; dots that fill lines out left out).
  static void ExpectLines(const TestSupport::ScratchFolder& folder, const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, lines] : files) {
      names.push_back(name);
      std::string content = Text(TestSupport::ScratchFolder::ReadFile(folder.File(name)));
      std::erase(content, '.');
      std::replace(content.begin(), content.end(), '\n', ' ');
      EXPECT_EQ(content, lines) << name;
    }
    EXPECT_EQ(TestSupport::ScratchFolder::FileNames(folder.Path()), names);
  }

  // Runs the shutdown child's shared-roll mode once per argument list, all at once, and lets them
  // begin writing together once every run is set up (start=), on a clock moved by what `shift` says
  // for the moment they begin (milliseconds since 1970) and from then on running `scale` times as
  // fast. Each run's process id goes to `pids`.
  std::vector<TestSupport::ProgramRun> RunTogether(std::vector<std::vector<std::string>> arguments,
                                                   const std::function<int64_t(int64_t now)>& shift,
                                                   std::vector<int>& pids, int scale = 1) {
    const std::string start = folder_.File("start");
    std::filesystem::remove(start);
    std::vector<TestSupport::ProgramRun> runs(arguments.size());
    std::vector<std::atomic<int>> started(arguments.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      arguments[i].push_back("start=" + start);
      threads.emplace_back([&, i] {
        runs[i] = TestSupport::ProgramRunner(QUILLON_SHUTDOWN_CHILD)
                      .SetWatchdog(std::chrono::seconds(40))
                      .OnStarted([&started, i](int pid) { started[i] = pid; })
                      .Run(arguments[i]);
      });
    }
    const auto setUp = [&] {
      for (const std::atomic<int>& pid : started) {
        if (pid == 0 || !std::filesystem::exists(start + "." + std::to_string(pid.load()))) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!setUp() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::ofstream(start + ".tmp") << shift(now) << ' ' << scale << ' ' << now << "\n";
    std::filesystem::rename(start + ".tmp", start);
    for (std::thread& thread : threads) thread.join();
    pids.clear();
    for (const std::atomic<int>& pid : started) pids.push_back(pid);
    return runs;
  }

  std::string Read(const std::string& name) const { return Text(TestSupport::ScratchFolder::ReadFile(folder_.File(name))); }

  // Runs that share one log, rolled every minute: the folder of the log (<name>/app.log), its
  // MaxArchiveFiles and the runs' other options.
  struct SharedLogCase {
    std::string name;
    int maxArchiveFiles;
    std::vector<std::string> options;
  };
  // The shared-roll arguments of a run per case and pause, each writing for `milliseconds`, its
  // result to <name>.<pause>: run r is of case r / pauses.size().
  std::vector<std::vector<std::string>> SharedLogRuns(const std::vector<SharedLogCase>& cases,
                                                     const std::vector<int>& pauses, int milliseconds) const {
    std::vector<std::vector<std::string>> arguments;
    for (const SharedLogCase& c : cases) {
      std::filesystem::create_directories(folder_.File(c.name));
      for (const int pause : pauses) {
        arguments.push_back({folder_.File(c.name + "/app.log"), "shared-roll", std::to_string(c.maxArchiveFiles),
                             std::to_string(milliseconds), folder_.File(c.name + "." + std::to_string(pause)),
                             "pause=" + std::to_string(pause), "minute"});
        arguments.back().insert(arguments.back().end(), c.options.begin(), c.options.end());
      }
    }
    return arguments;
  }

  // What a shared-roll run wrote to its result file: its counts, and with stamps each line's stamp.
  struct RunResult {
    int64_t lines = 0;
    int64_t failed = -1;
    int64_t firstOfLastMinute = 0;
    std::vector<int64_t> stamps;  // of line n at n - 1
  };
  static RunResult ReadResult(const std::string& path) {
    RunResult result;
    std::ifstream in(path);
    int64_t ignored = 0;
    in >> result.lines >> result.failed >> ignored >> ignored >> ignored >> result.firstOfLastMinute;
    for (int64_t stamp = 0; in >> stamp;) result.stamps.push_back(stamp);
    return result;
  }

  // Where each line of the files of folder is: by process id and line number, the names of the
  // files that hold it and the line's first field (its stamp or its minute).
  static std::map<std::pair<int, int64_t>, std::vector<std::pair<std::string, std::string>>> LinesIn(
      const std::string& folder) {
    std::map<std::pair<int, int64_t>, std::vector<std::pair<std::string, std::string>>> found;
    for (const std::string& name : TestSupport::ScratchFolder::FileNames(folder)) {
      std::istringstream content(Text(TestSupport::ScratchFolder::ReadFile(folder + "/" + name)));
      for (std::string line; std::getline(content, line);) {
        const std::size_t bar = line.find('|');
        const std::size_t second = line.find('|', bar + 1);
        if (second == std::string::npos) {
          ADD_FAILURE() << name << ": " << line;
          continue;
        }
        found[{std::stoi(line.substr(bar + 1, second - bar - 1)), std::stoll(line.substr(second + 1))}].emplace_back(
            name, line.substr(0, bar));
      }
    }
    return found;
  }

  TestSupport::ScratchFolder folder_;
  TestSupport::FailingFileSystem files_;
  TestSupport::FixedClock clock_{Utc(2024, 3, 5, 14, 7, 9)};
  std::vector<std::shared_ptr<FileTarget>> targets_;
};

TEST_F(FileTargetArchiving, ProgramLogRollsThroughNumberedFilesKeepingThree) {
  for (const char* name : {"Quillon_log.txt", "Quillon_log_01.txt", "Quillon_log_02.txt", "Quillon_log_03.txt",
                           "Quillon_log_04.txt"}) {
    files_.SetBirthTime(folder_.File(name), Utc(2024, 3, 5, 8));
  }
  auto target = MakeProgramTarget();
  const DateTime stamp(Utc(2024, 3, 5, 14, 7, 9).Ticks() + 1234567, DateTimeKind::Utc);
  // 45 bytes of line around each message: ten lines make 100000 bytes, past 99998.
  const auto message = [](int n) { return "line " + std::to_string(n) + " " + std::string(9955 - 6 - std::to_string(n).size(), 'x'); };

  const std::vector<std::vector<std::string>> expected = {
      {"Quillon_log.txt"},
      {"Quillon_log.txt", "Quillon_log_01.txt"},
      {"Quillon_log.txt", "Quillon_log_01.txt", "Quillon_log_02.txt"},
      {"Quillon_log_01.txt", "Quillon_log_02.txt", "Quillon_log_03.txt"},
      {"Quillon_log_02.txt", "Quillon_log_03.txt", "Quillon_log_04.txt"},
  };
  int n = 0;
  for (std::size_t file = 0; file < expected.size(); ++file) {
    for (int i = 0; i < 10; ++i) Write(*target, message(n++), stamp);
    EXPECT_EQ(Files(), expected[file]) << "after file " << file;
  }
  const std::string prefix = "2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|line ";
  for (const char* name : {"Quillon_log_02.txt", "Quillon_log_03.txt", "Quillon_log_04.txt"}) {
    const std::string content = Read(name);
    ASSERT_EQ(content.size(), 100000u) << name;
    for (std::size_t at = 0; at < content.size(); at += 10000) {
      EXPECT_EQ(content.substr(at, prefix.size()), prefix) << name << " at " << at;
      EXPECT_EQ(content.substr(at + 9990, 9), "xxxxxxxxx") << name << " at " << at;
      EXPECT_EQ(content[at + 9999], '\n');
    }
  }
  EXPECT_EQ(Read("Quillon_log_04.txt").substr(0, prefix.size() + 3), prefix + "40 ");
}

TEST_F(FileTargetArchiving, RestartContinuesInTheHighestNumberedFile) {
  folder_.WriteFile("Quillon_log_01.txt", Platform::Bytes{'a', '\n'});
  folder_.WriteFile("Quillon_log_02.txt", Platform::Bytes{'b', '\n'});
  // A number too large for the counter does not take part.
  folder_.WriteFile("Quillon_log_99999999999.txt", Platform::Bytes{'c', '\n'});
  auto target = MakeProgramTarget();
  Write(*target, "text", Utc(2024, 3, 5, 14, 7, 9));

  EXPECT_EQ(Files(), (std::vector<std::string>{"Quillon_log_01.txt", "Quillon_log_02.txt", "Quillon_log_99999999999.txt"}));
  EXPECT_EQ(Read("Quillon_log_02.txt"), "b\n2024-03-05 14:07:09.0000|INFO|Quillon.MyLog|text\n");
  EXPECT_EQ(Read("Quillon_log_99999999999.txt"), "c\n");
}

TEST_F(FileTargetArchiving, DailyArchivingStartsANewFileAfterMidnight) {
  files_.SetBirthTime(folder_.File("app.txt"), Utc(2024, 3, 5, 10));
  auto target = MakeTarget("app.txt");
  target->SetArchiveEvery(FileArchivePeriod::Day);
  target->Initialize(nullptr);

  Write(*target, "first", Utc(2024, 3, 5, 10));
  Write(*target, "late", Utc(2024, 3, 5, 23, 59));
  EXPECT_EQ(Files(), std::vector<std::string>{"app.txt"});
  Write(*target, "next day", Utc(2024, 3, 6, 0, 0, 1));
  EXPECT_EQ(Files(), (std::vector<std::string>{"app.txt", "app_01.txt"}));
  EXPECT_THAT(Read("app_01.txt"), testing::EndsWith("|next day\n"));
}

TEST_F(FileTargetArchiving, EventFarAfterTheClockRollsOnce) {
  // A new file's period starts at the clock's time; an event stamped days later must not make
  // every newly opened file due again.
  files_.SetBirthTime(folder_.File("app.txt"), Utc(2024, 3, 5, 10));
  clock_.Set(Utc(2024, 3, 5, 10));
  auto target = MakeTarget("app.txt");
  target->SetArchiveEvery(FileArchivePeriod::Day);
  target->Initialize(nullptr);
  Write(*target, "today", Utc(2024, 3, 5, 10), false);
  Write(*target, "in two days", Utc(2024, 3, 7, 10), false);
  EXPECT_EQ(Files(), (std::vector<std::string>{"app.txt", "app_01.txt"}));
}

TEST_F(FileTargetArchiving, OneOrNoArchiveRestartsInThePlainFile) {
  for (const int maxArchiveFiles : {1, 0}) {
    SCOPED_TRACE(maxArchiveFiles);
    const std::string name = "app" + std::string(maxArchiveFiles == 1 ? "one" : "zero") + ".txt";
    folder_.WriteFile(name, Platform::Bytes{'o', 'l', 'd', '\n'});
    auto target = MakeTarget(name);
    target->SetArchiveAboveSize(60);
    target->SetMaxArchiveFiles(maxArchiveFiles);
    target->Initialize(nullptr);
    Write(*target, "first line long enough", Utc(2024, 3, 5, 10));
    Write(*target, "second", Utc(2024, 3, 5, 10));
    EXPECT_EQ(Read(name), "2024-03-05 10:00:00.0000|INFO|Quillon.MyLog|second\n");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"appone.txt", "appzero.txt"}));
}

TEST_F(FileTargetArchiving, RollEndsAfterOnePassWhenTheHandlerKeepsTheNumber) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto target = MakeTarget("app.txt");
  target->SetArchiveAboveSize(10);
  target->SetMaxArchiveFiles(0);
  target->Initialize(nullptr);
  Write(*target, "first", Utc(2024, 3, 5, 10));
  // The file cannot be deleted, so it stays over the limit.
  files_.FailOn(TestSupport::FileCall::Unlink, folder_.File("app.txt"), EACCES, 1, INT_MAX);
  log.Clear();
  Write(*target, "second", Utc(2024, 3, 5, 10));

  int rolls = 0;
  for (const std::string& line : log.Lines()) rolls += line.find("Archive because of filesize=") != std::string::npos;
  EXPECT_EQ(rolls, 1) << log.Text();
  EXPECT_TRUE(log.Contains("Failed to delete old archive file")) << log.Text();
  EXPECT_THAT(Read("app.txt"), testing::EndsWith("|first\n2024-03-05 10:00:00.0000|INFO|Quillon.MyLog|second\n"));
}

TEST_F(FileTargetArchiving, AWriterWhoseFileAnotherWriterRolledFollowsThatRoll) {
  // Two targets write app.txt as two processes would. One rolls the file; the other still holds the
  // old one, which it would find due as well, but it follows that roll and writes to the new file
  // instead of rolling it (lines of 50 bytes; a roll by size at 100).
  struct Step {
    char writer;  // 'a' or 'b'
    DateTime stamp;
  };
  struct Case {
    const char* name;
    std::function<void(FileTarget&)> configure;
    std::vector<Step> steps;
    std::map<std::string, std::string> files;  // the lines each file holds (writer and step)
  };
  const DateTime day1 = Utc(2024, 3, 5, 10);
  const DateTime day2 = Utc(2024, 3, 6, 0, 0, 1);
  const auto daily = [](FileTarget& t) { t.SetArchiveEvery(FileArchivePeriod::Day); };
  const std::vector<Case> cases = {
      {"by day, no archive", [&](FileTarget& t) { daily(t); t.SetMaxArchiveFiles(0); },
       {{'a', day1}, {'b', day1}, {'a', day2}, {'b', day2}}, {{"app.txt", "a3 b4 "}}},
      {"by day, dated archives", [&](FileTarget& t) { daily(t); t.SetArchiveSuffixFormat("_{1:yyyyMMdd}"); },
       {{'a', day1}, {'b', day1}, {'a', day2}, {'b', day2}},
       {{"app.txt", "a3 b4 "}, {"app_20240305.txt", "a1 b2 "}}},
      // A writer decides on the file's present size: the file that the other filled is due.
      {"by size, one archive", [](FileTarget& t) { t.SetArchiveAboveSize(100); t.SetMaxArchiveFiles(1); },
       {{'a', day1}, {'b', day1}, {'a', day1}, {'b', day1}, {'a', day1}}, {{"app.txt", "a5 "}}},
      // Numbered files are not deleted: each writer moves on to the newest number, found in the
      // folder, with the clean-up's listing or, without a clean-up, once the next name exists.
      {"by size, numbered", [](FileTarget& t) { t.SetArchiveAboveSize(100); t.SetMaxArchiveFiles(3); },
       {{'a', day1}, {'b', day1}, {'a', day1}, {'b', day1}, {'a', day1}},
       {{"app.txt", "a1 b2 "}, {"app_01.txt", "a3 b4 "}, {"app_02.txt", "a5 "}}},
      {"by size, numbered, no clean-up", [](FileTarget& t) { t.SetArchiveAboveSize(100); },
       {{'a', day1}, {'b', day1}, {'a', day1}, {'b', day1}, {'a', day1}},
       {{"app.txt", "a1 b2 "}, {"app_01.txt", "a3 b4 "}, {"app_02.txt", "a5 "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    const std::string file = folder.File("app.txt");
    files_.SetBirthTime(file, Utc(2024, 3, 5, 8));
    const std::map<char, std::shared_ptr<FileTarget>> writers = Writers(file, c.configure);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const std::string line = c.steps[i].writer + std::to_string(i + 1);
      Write(*writers.at(c.steps[i].writer), line + std::string(49 - line.size(), '.'), c.steps[i].stamp);
      // A file made on the second day has that day's birth time.
      if (c.steps[i].stamp == day2) files_.SetBirthTime(file, day2);
    }
    for (const auto& [writer, target] : writers) target->Close();
    ExpectLines(folder, c.files);
  }
}

TEST_F(FileTargetArchiving, ABatchSpanningAPeriodsEndPutsTheNewPeriodsLinesInTheNewFile) {
  // A batch written just after midnight, as an asynchronous wrapper hands one over, holds the last
  // lines of one day and the first of the next. The roll is decided where the new day's lines
  // begin: the old file takes the old day's lines only, and a dated archive is named for that day,
  // though its last write was made in the new one.
  struct Case {
    const char* name;
    std::function<void(FileTarget&)> configure;
    std::map<std::string, std::string> files;  // the lines each file holds
  };
  const Case cases[] = {
      {"one archive", [](FileTarget& t) { t.SetMaxArchiveFiles(1); }, {{"app.txt", "b1 b2 b3 "}}},
      {"dated archives", [](FileTarget& t) { t.SetArchiveSuffixFormat("_{1:yyyyMMdd}"); },
       {{"app.txt", "b1 b2 b3 "}, {"app_20240305.txt", "a0 a1 a2 "}}},
  };
  const std::vector<std::pair<std::string, DateTime>> batch = {
      {"a1", Utc(2024, 3, 5, 23, 59, 58)},
      {"a2", Utc(2024, 3, 5, 23, 59, 59)},
      {"b1", Utc(2024, 3, 6, 0, 0, 0).AddMilliseconds(1)},
      {"b2", Utc(2024, 3, 6, 0, 0, 1)}};
  TestSupport::FixedTickCount ticks(1000);
  for (const bool async : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (async ? ", through the asynchronous wrapper" : ", one batch"));
      TestSupport::ScratchFolder folder;
      const std::string file = folder.File("app.txt");
      files_.SetBirthTime(file, Utc(2024, 3, 5, 8));
      auto target = std::make_shared<FileTarget>("logfile");
      targets_.push_back(target);
      target->SetFileName(Inkwell::Layouts::Layout::FromString(file));
      target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
      target->SetArchiveEvery(FileArchivePeriod::Day);
      c.configure(*target);
      target->Initialize(nullptr);
      Write(*target, "a0", Utc(2024, 3, 5, 10));

      // The batch reaches the file two seconds into the new day (the writer notes the time of a
      // write once a second).
      clock_.Set(Utc(2024, 3, 6, 0, 0, 2));
      ticks.Advance(2000);
      TestSupport::ContinuationCounter counter(batch.size());
      std::vector<Inkwell::AsyncLogEventInfo> events;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "Quillon.MyLog", batch[i].first);
        event->SetTimeStamp(batch[i].second);
        events.push_back(counter.Item(event, i));
      }
      std::shared_ptr<Inkwell::Targets::Wrappers::AsyncTargetWrapper> wrapper;
      if (async) {
        auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
        auto pool = std::make_shared<TestSupport::ManualThreadPool>();
        wrapper = std::make_shared<Inkwell::Targets::Wrappers::AsyncTargetWrapper>(target);
        wrapper->SetTimerFactory(timers);
        wrapper->SetThreadPool(pool);
        wrapper->Initialize(nullptr);
        for (const Inkwell::AsyncLogEventInfo& event : events) wrapper->WriteAsyncLogEvent(event);
        wrapper->Flush([](const std::exception_ptr&) {});
        EXPECT_EQ(pool->RunAll(), 1u);
      } else {
        target->WriteAsyncLogEvents(events);
      }
      EXPECT_EQ(counter.Completed(), batch.size());
      EXPECT_EQ(counter.FailedCount(), 0u);
      Write(*target, "b3", Utc(2024, 3, 6, 0, 0, 3));
      if (wrapper) wrapper->Close();
      target->Close();
      ExpectLines(folder, c.files);
    }
  }
}

TEST_F(FileTargetArchiving, WritersOfANumberedLogWriteItsNewestFile) {
  // Two targets write app.txt as two processes would, rolling into numbered files. Whoever finds
  // the file it writes due, or gone, goes to the newest number and decides there: each file is
  // rolled once, a writer that follows another's roll deletes nothing, one idle for a day writes
  // its new lines into the new day's file, and the clean-up keeps MaxArchiveFiles files in all.
  struct Step {
    char writer;  // 'a' or 'b'
    int day;      // 0: within the size limit's test, the same day throughout
  };
  struct Case {
    const char* name;
    std::function<void(FileTarget&)> configure;
    std::vector<Step> steps;
    std::map<std::string, std::string> files;  // the lines each file holds (writer and step)
  };
  const auto daily = [](int maxArchiveFiles, bool keepFileOpen) {
    return [=](FileTarget& t) {
      t.SetArchiveEvery(FileArchivePeriod::Day);
      t.SetMaxArchiveFiles(maxArchiveFiles);
      t.SetKeepFileOpen(keepFileOpen);
    };
  };
  const auto bySize = [](bool keepFileOpen) {
    return [=](FileTarget& t) {
      t.SetArchiveAboveSize(100);
      t.SetMaxArchiveFiles(3);
      t.SetKeepFileOpen(keepFileOpen);
    };
  };
  // b follows a's roll on day 2, then is idle on day 3.
  const std::vector<Step> days = {{'a', 1}, {'b', 1}, {'a', 2}, {'b', 2}, {'a', 3}, {'a', 4}, {'b', 4}};
  // b writes seldom: its file fills and goes while it is idle.
  const std::vector<Step> sizes = {{'a', 0}, {'b', 0}, {'a', 0}, {'a', 0}, {'a', 0},
                                   {'a', 0}, {'a', 0}, {'b', 0}, {'a', 0}, {'b', 0}};
  const std::vector<Case> cases = {
      {"by day, three files", daily(3, true), days,
       {{"app_01.txt", "a3 b4 "}, {"app_02.txt", "a5 "}, {"app_03.txt", "a6 b7 "}}},
      {"by day, three files, opened each time", daily(3, false), days,
       {{"app_01.txt", "a3 b4 "}, {"app_02.txt", "a5 "}, {"app_03.txt", "a6 b7 "}}},
      // b holds day 2's file open on day 4 until it writes: the clean-up leaves a file in use.
      {"by day, two files", daily(2, true), days,
       {{"app_01.txt", "a3 b4 "}, {"app_02.txt", "a5 "}, {"app_03.txt", "a6 b7 "}}},
      {"by day, two files, opened each time", daily(2, false), days,
       {{"app_02.txt", "a5 "}, {"app_03.txt", "a6 b7 "}}},
      // b's file, filled by a, is due at b's next line, kept open or not: b8 and b10 go to the
      // newest file and no file passes the limit.
      {"by size", bySize(true), sizes,
       {{"app_02.txt", "a5 a6 "}, {"app_03.txt", "a7 b8 "}, {"app_04.txt", "a9 b10 "}}},
      {"by size, opened each time", bySize(false), sizes,
       {{"app_02.txt", "a5 a6 "}, {"app_03.txt", "a7 b8 "}, {"app_04.txt", "a9 b10 "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    // Each file is born on the day its roll makes it.
    files_.SetBirthTime(folder.File("app.txt"), Utc(2024, 3, 1, 8));
    for (int n = 1; n <= 3; ++n) {
      files_.SetBirthTime(folder.File("app_0" + std::to_string(n) + ".txt"), Utc(2024, 3, 1 + n, 0, 0, 1));
    }
    const std::map<char, std::shared_ptr<FileTarget>> writers = Writers(folder.File("app.txt"), c.configure);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const std::string line = c.steps[i].writer + std::to_string(i + 1);
      const int day = std::max(c.steps[i].day, 1);
      Write(*writers.at(c.steps[i].writer), line + std::string(49 - line.size(), '.'), Utc(2024, 3, day, 10));
    }
    for (const auto& [writer, target] : writers) target->Close();
    ExpectLines(folder, c.files);
  }
}

TEST_F(FileTargetArchiving, ARollAfterAnIdleDayLetsTheOldFileGoOnceTheFileSystemsClockShowsTheNewDay) {
  // The file system's clock runs 20 ms behind the events' clock, as its coarse clock may run a
  // tick behind, at a midnight. A log idle for a whole day rolls at the new day's first event: the
  // roll waits until the file system's clock shows the new day too, so the new file is born on it.
  // Another writer (another process) that opens that file then finds it not due, and writes there.
  class LaggingFileSystemClock final : public Inkwell::Time::TimeSource {
   public:
    explicit LaggingFileSystemClock(int64_t shiftTicks) : shift_(shiftTicks) {}
    DateTime Time() const override { return DateTime::UtcNow(); }
    DateTime FromSystemTime(DateTime systemTime) const override {
      return DateTime(systemTime.ToUniversalTime().Ticks() + shift_, DateTimeKind::Utc);
    }

   private:
    int64_t shift_;
  };
  const DateTime midnight = Utc(2024, 3, 6, 0);
  Inkwell::Time::TimeSource::SetCurrent(std::make_shared<LaggingFileSystemClock>(
      midnight.Ticks() - 20 * Platform::TimeSpan::TicksPerMillisecond -
      Platform::FileSystemAccess::StampClockUtcNow().Ticks()));
  folder_.WriteFile("app.txt", Platform::Bytes{'o', 'l', 'd', '\n'});
  files_.SetBirthTime(folder_.File("app.txt"), Utc(2024, 3, 4, 10));
  const auto writers = Writers(folder_.File("app.txt"), [](FileTarget& t) {
    t.SetArchiveEvery(FileArchivePeriod::Day);
    t.SetMaxArchiveFiles(3);
  });
  Write(*writers.at('a'), "a", midnight.AddMilliseconds(1));
  Write(*writers.at('b'), "b", midnight.AddMilliseconds(2));
  for (const auto& [name, writer] : writers) writer->Close();
  EXPECT_EQ(Files(), (std::vector<std::string>{"app.txt", "app_01.txt"}));
  EXPECT_EQ(Read("app_01.txt"), "a\nb\n");
}

TEST_F(FileTargetArchiving, ANewFileUnderTheNameDuringARollStays) {
  // Another writer rolls the file and starts a new one under its name while this writer's roll of
  // the same file runs (one that takes no turns: another program, a file system without locks).
  // The roll deletes or moves the name only while it names the file rolled: the new file stays.
  struct Case {
    const char* name;
    std::function<void(FileTarget&)> configure;
    DateTime second;  // the second event's stamp: due by size, or on the next day
    TestSupport::FileCall during;  // a call on `at` that the roll makes after deciding
    const char* at;
  };
  const Case cases[] = {
      {"by size, one archive", [](FileTarget& t) { t.SetArchiveAboveSize(40); t.SetMaxArchiveFiles(1); },
       Utc(2024, 3, 5, 10), TestSupport::FileCall::ReadDirectory, ""},
      {"by day, dated archives",
       [](FileTarget& t) {
         t.SetArchiveEvery(FileArchivePeriod::Day);
         t.SetArchiveSuffixFormat("_{1:yyyyMMdd}");
       },
       Utc(2024, 3, 6, 10), TestSupport::FileCall::StatPath, "app_20240305.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    const std::string file = folder.File("app.txt");
    files_.SetBirthTime(file, Utc(2024, 3, 5, 8));
    auto target = std::make_shared<FileTarget>("logfile");
    targets_.push_back(target);
    target->SetFileName(Inkwell::Layouts::Layout::FromString(file));
    target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    c.configure(*target);
    target->Initialize(nullptr);
    Write(*target, "first line, long enough to fill the file", Utc(2024, 3, 5, 10));
    files_.Before(
        c.during,
        [&] {
          std::filesystem::remove(file);
          std::ofstream(file) << "another writer's new file\n";
        },
        1, *c.at == '\0' ? folder.Path() : folder.File(c.at));
    Write(*target, "second", c.second);
    target->Close();
    EXPECT_EQ(TestSupport::ScratchFolder::FileNames(folder.Path()), std::vector<std::string>{"app.txt"});
    EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(file)), "another writer's new file\nsecond\n");
  }
}

TEST_F(FileTargetArchiving, AWriteMadeFromInsideARollWorksInThatRollsTurn) {
  // An application that passes the internal log on to its own log writes, on the rolling thread,
  // while a roll holds its turn at the folder. That write, to another log of the folder, opens its
  // file within the same turn rather than waiting for it to end.
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto app = MakeTarget("app.txt");
  app->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  app->SetArchiveAboveSize(40);
  app->SetMaxArchiveFiles(0);
  app->Initialize(nullptr);
  auto diagnostics = MakeTarget("diagnostics.txt");
  diagnostics->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  diagnostics->SetArchiveAboveSize(100000);
  diagnostics->Initialize(nullptr);
  bool passedOn = false;
  Platform::ScopedEventConnection forward = Inkwell::InternalLogger::InternalEventOccurred().Add(
      [&](const Platform::Object*, const Inkwell::InternalLogEventArgs& record) {
        if (passedOn || record.Message().find("Delete file") == std::string::npos) return;
        passedOn = true;
        Write(*diagnostics, "passed on", Utc(2024, 3, 5, 10));
      });
  Write(*app, "first line, long enough to fill the file", Utc(2024, 3, 5, 10));
  Write(*app, "second", Utc(2024, 3, 5, 10));
  forward.Disconnect();
  EXPECT_TRUE(passedOn);
  EXPECT_EQ(Read("app.txt"), "second\n");
  EXPECT_EQ(Read("diagnostics.txt"), "passed on\n");
  EXPECT_FALSE(log.Contains("Archiving without a turn")) << log.Text();
}

TEST_F(FileTargetArchiving, ASuffixWithoutTheNumberReplacesItsOneArchive) {
  // Every number gives the same archive name, so there is one archive: each roll moves the file
  // there in place of the archive before. The file name stays the file written, and no file grows
  // past the limit by more than one event, also after a restart.
  struct Case {
    const char* suffix;
    const char* archive;
  };
  const Case cases[] = {{".bak", "app.bak.log"}, {"_old", "app_old.log"}, {"_{1:yyyyMMdd}", "app_20240305.log"}};
  const auto lines = [](int from, int to) {
    std::string text;
    for (int n = from; n < to; ++n) text += "event" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\n";
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    // One case's failure ends that case only.
    [&] {
      TestSupport::ScratchFolder folder;
      const std::string file = folder.File("app.log");
      int n = 0;
      for (int run = 0; run < 2; ++run) {
        // Not one of the fixture's targets: should a write never return, it holds the target lock,
        // and closing the target at the end of the test would wait for ever.
        auto target = std::make_shared<FileTarget>("logfile");
        target->SetFileName(Inkwell::Layouts::Layout::FromString(file));
        target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
        target->SetArchiveAboveSize(40);
        target->SetArchiveSuffixFormat(std::string(c.suffix));
        target->Initialize(nullptr);
        // Eight bytes an event: five fill the file to the limit, the sixth rolls it. A run ends with
        // a full file, so the restart rolls at its first event. After each event every file is
        // within the limit and the event is in the file name; the first miss ends the run.
        auto counter = std::make_shared<TestSupport::ContinuationCounter>(15);
        auto problem = std::make_shared<std::string>();
        ASSERT_TRUE(TestSupport::FinishesWithin(std::chrono::seconds(20), [target, counter, problem, path = folder.Path(),
                                                                           first = n, lines] {
          for (int i = 0; i < 15 && problem->empty(); ++i) {
            const std::string line = lines(first + i, first + i + 1);
            auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "Quillon.MyLog", line.substr(0, 7));
            event->SetTimeStamp(Utc(2024, 3, 5, 10));
            target->WriteAsyncLogEvent(counter->Item(event, static_cast<std::size_t>(i)));
            for (const std::string& name : TestSupport::ScratchFolder::FileNames(path)) {
              std::error_code gone;  // never throw on this thread: it may outlive the test
              const auto size = std::filesystem::file_size(path + "/" + name, gone);
              if (!gone && size > 48) *problem = name + " holds " + std::to_string(size) + " bytes after " + line;
            }
            if (!Text(TestSupport::ScratchFolder::ReadFile(path + "/app.log")).ends_with(line)) {
              *problem += "app.log does not end with " + line;
            }
          }
        })) << "a write did not return";
        n += 15;
        ASSERT_EQ(*problem, "");
        ASSERT_EQ(counter->FailedCount(), 0u);
        target->Close();
        EXPECT_THAT(TestSupport::ScratchFolder::FileNames(folder.Path()), testing::UnorderedElementsAre("app.log", c.archive));
        EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(file)), lines(n - 5, n));
        EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(folder.File(c.archive))), lines(n - 10, n - 5));
        // The dated name comes from the file's last change: keep it on the day of the events.
        std::filesystem::last_write_time(file, FileTime(Utc(2024, 3, 5, 10)));
      }
    }();
  }
}

TEST_F(FileTargetArchiving, AOneNameArchiveHoldsTheLastPeriodOnly) {
  // A suffix with neither number nor date names one archive, so every roll, by period or on a
  // restart, moves the file there in place of the archive before: after ten periods it holds the
  // ninth, whatever MaxArchiveFiles says.
  struct Case {
    const char* name;
    FileArchivePeriod period;  // None: each period is a restart with ArchiveOldFileOnStartup
    std::function<DateTime(int)> stamp;  // an instant of period n, the next period's later
    const char* suffix;
    const char* archiveFileName;  // "" for FileName
    int maxArchiveFiles;
    const char* archive;  // relative to the folder
  };
  const auto day = [](int n) { return Utc(2024, 3, 1 + n, 10); };
  const Case cases[] = {
      {"daily, one archive kept", FileArchivePeriod::Day, day, ".bak", "", 1, "app.bak.log"},
      {"daily, no limit", FileArchivePeriod::Day, day, "_old", "", -1, "app_old.log"},
      {"daily, three kept", FileArchivePeriod::Day, day, "-prev", "", 3, "app-prev.log"},
      {"hourly", FileArchivePeriod::Hour, [](int n) { return Utc(2024, 3, 5, n, 30); }, ".bak", "", 1, "app.bak.log"},
      {"monthly", FileArchivePeriod::Month, [](int n) { return Utc(2024, 1 + n, 5, 10); }, "_old", "", 1, "app_old.log"},
      {"weekly", FileArchivePeriod::Monday, [](int n) { return Utc(2024, 3, 6, 10).AddDays(7 * n); }, ".bak", "", 1,
       "app.bak.log"},
      {"archive folder of its own", FileArchivePeriod::Day, day, ".bak", "old/app.log", 1, "old/app.bak.log"},
      {"restarts", FileArchivePeriod::None, day, ".bak", "", 1, "app.bak.log"},
  };
  const auto lines = [](int n) { return "period " + std::to_string(n) + " a\nperiod " + std::to_string(n) + " b\n"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One case's failure ends that case only.
    [&] {
      TestSupport::ScratchFolder folder;
      std::filesystem::create_directory(folder.File("old"));
      // An archive stored before: the first roll replaces it too.
      folder.WriteFile(c.archive, Platform::Bytes{'o', 'l', 'd', '\n'});
      const auto makeTarget = [&] {
        auto target = std::make_shared<FileTarget>("logfile");
        targets_.push_back(target);
        target->SetFileName(Inkwell::Layouts::Layout::FromString(folder.File("app.log")));
        target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
        target->SetArchiveSuffixFormat(std::string(c.suffix));
        if (*c.archiveFileName != '\0') {
          target->SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder.File(c.archiveFileName)));
        }
        if (c.period == FileArchivePeriod::None) {
          target->SetArchiveOldFileOnStartup(true);
        } else {
          target->SetArchiveEvery(c.period);
        }
        target->SetMaxArchiveFiles(c.maxArchiveFiles);
        target->Initialize(nullptr);
        return target;
      };
      std::shared_ptr<FileTarget> target;
      for (int n = 0; n < 10; ++n) {
        if (!target || c.period == FileArchivePeriod::None) {
          if (target) target->Close();
          target = makeTarget();
        }
        const DateTime stamp = c.stamp(n);
        Write(*target, "period " + std::to_string(n) + " a", stamp);
        Write(*target, "period " + std::to_string(n) + " b", DateTime(stamp.Ticks() + 1, DateTimeKind::Utc));
        if (n == 0) continue;
        const std::string archived = Text(TestSupport::ScratchFolder::ReadFile(folder.File(c.archive)));
        ASSERT_EQ(archived, lines(n - 1)) << "after period " << n;
      }
      target->Close();
      EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(folder.File("app.log"))), lines(9));
      // Nothing else is left: no other archive, no numbered file.
      std::vector<std::string> left = TestSupport::ScratchFolder::FileNames(folder.Path());
      for (const std::string& name : TestSupport::ScratchFolder::FileNames(folder.File("old"))) left.push_back("old/" + name);
      std::sort(left.begin(), left.end());
      std::vector<std::string> expected = {"app.log", c.archive};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(left, expected);
    }();
  }
}

TEST_F(FileTargetArchiving, ASuffixThatAddsNothingIsAConfigurationError) {
  // While archiving is on, the archive would be the file itself: no size limit could hold.
  struct Case {
    const char* name;
    std::function<void(FileTarget&)> configure;
    bool refused;
  };
  const Case cases[] = {
      {"by size", [](FileTarget& t) { t.SetArchiveAboveSize(40); }, true},
      {"by day", [](FileTarget& t) { t.SetArchiveEvery(FileArchivePeriod::Day); }, true},
      {"on startup", [](FileTarget& t) { t.SetArchiveOldFileOnStartup(true); }, true},
      {"no archiving", [](FileTarget&) {}, false},
      {"no archives kept",
       [](FileTarget& t) {
         t.SetArchiveAboveSize(40);
         t.SetMaxArchiveFiles(0);
       },
       false},
      {"an archive name of its own",
       [this](FileTarget& t) {
         t.SetArchiveAboveSize(40);
         t.SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder_.File("old/app.log")));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = MakeTarget("app.log");
    c.configure(*target);
    target->SetArchiveSuffixFormat(std::string());
    target->Initialize(nullptr);
    if (!c.refused) {
      EXPECT_EQ(target->InitializeException(), nullptr);
      continue;
    }
    ASSERT_NE(target->InitializeException(), nullptr);
    try {
      std::rethrow_exception(target->InitializeException());
    } catch (const Inkwell::InkwellConfigurationException& failure) {
      EXPECT_EQ(failure.Message(),
                "FileTarget ArchiveSuffixFormat='' adds nothing to the file name, so an archive would be the file "
                "itself. ArchiveSuffixFormat must add a text such as \"_{0:00}\" or \".bak\".");
    } catch (...) {
      ADD_FAILURE() << "not a configuration error";
    }
  }

  // An archive name that is the file's own: nothing to move to, and nothing of the file is lost.
  auto same = MakeTarget("same.log");
  same->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  same->SetArchiveAboveSize(10);
  same->SetArchiveSuffixFormat(std::string());
  same->SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder_.File("same.log")));
  same->Initialize(nullptr);
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  for (const char* line : {"first line", "second line", "third line"}) Write(*same, line, Utc(2024, 3, 5, 10));
  EXPECT_EQ(Read("same.log"), "first line\nsecond line\nthird line\n");
  EXPECT_TRUE(log.Contains("Archive file name is the file itself, file not archived: '" + folder_.File("same.log") + "'"))
      << log.Text();
}

TEST_F(FileTargetArchiving, CleanUpLeavesTheFilesOfOtherTargetsAlone) {
  // svc1.log and svc2.log are two targets' current logs in one folder: a digit that the file name
  // holds as text is not a date or a number of this target's naming, so clean-up looks only for
  // svc1*.log. Its own old archives still go.
  folder_.WriteFile("svc2.log", Platform::Bytes{'2', '\n'});
  folder_.WriteFile("svc_2024.log", Platform::Bytes{'y', '\n'});
  folder_.WriteFile("svc1_01.log", Platform::Bytes{'a', '\n'});
  folder_.WriteFile("svc1_02.log", Platform::Bytes{'b', '\n'});
  files_.SetBirthTime(folder_.File("svc1_01.log"), Utc(2024, 3, 1, 8));
  files_.SetBirthTime(folder_.File("svc1_02.log"), Utc(2024, 3, 2, 8));
  auto svc1 = MakeTarget("svc1.log");
  svc1->SetArchiveAboveSize(1);
  svc1->SetMaxArchiveFiles(1);
  svc1->Initialize(nullptr);
  Write(*svc1, "one", Utc(2024, 3, 5, 10));
  EXPECT_EQ(Files(), (std::vector<std::string>{"svc1.log", "svc1_02.log", "svc2.log", "svc_2024.log"}));

  auto svc2 = MakeTarget("svc2.log");
  svc2->SetArchiveAboveSize(1);
  svc2->SetMaxArchiveFiles(1);
  svc2->Initialize(nullptr);
  Write(*svc2, "two", Utc(2024, 3, 5, 10));
  Write(*svc1, "one again", Utc(2024, 3, 5, 10));
  EXPECT_EQ(Files(), (std::vector<std::string>{"svc1.log", "svc2.log", "svc_2024.log"}));
  EXPECT_EQ(Read("svc2.log"), "2024-03-05 10:00:00.0000|INFO|Quillon.MyLog|two\n");
}

TEST_F(FileTargetArchiving, CleanUpStillMatchesWhatTheRenderersWrite) {
  // A date written by a renderer matches any date; the digit of the name's own text does not.
  folder_.WriteFile("svc1-20240301.log", Platform::Bytes{'a', '\n'});
  folder_.WriteFile("svc1-20240302.log", Platform::Bytes{'b', '\n'});
  folder_.WriteFile("svc2-20240301.log", Platform::Bytes{'c', '\n'});
  files_.SetBirthTime(folder_.File("svc1-20240301.log"), Utc(2024, 3, 1, 8));
  files_.SetBirthTime(folder_.File("svc1-20240302.log"), Utc(2024, 3, 2, 8));
  files_.SetBirthTime(folder_.File("svc2-20240301.log"), Utc(2024, 2, 28, 8));
  auto target = std::make_shared<FileTarget>("logfile");
  target->SetFileName(Inkwell::Layouts::Layout::FromString(folder_.Path() + "/svc1-${date:format=yyyyMMdd}.log"));
  targets_.push_back(target);
  target->SetMaxArchiveFiles(1);
  target->Initialize(nullptr);
  Write(*target, "today", Utc(2024, 3, 5, 10));
  EXPECT_EQ(Files(), (std::vector<std::string>{"svc1-20240302.log", "svc1-20240305.log", "svc2-20240301.log"}));
}

TEST_F(FileTargetArchiving, CleanUpTakesOnlyTheNamesItsOwnNamingGives) {
  const CleanUpCase cases[] = {
      {"sequence suffix", "svc1.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.SetArchiveAboveSize(1000);
         t.SetMaxArchiveFiles(1);
       },
       {"svc1_01.log", "svc1_02.log"},
       {"svc10.log", "svc11.log", "svc12.log", "svc2.log", "svc1_1.log", "svc1-2024-03-01.log", "svc1_2024-03-01.log",
        "svc1_01_02.log", "svc1_01.txt"},
       {"svc1.log", "svc1_02.log"}},
      {"other targets' numbers", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.SetArchiveAboveSize(1000);
         t.SetMaxArchiveFiles(2);
       },
       {"app_01.log"},
       {"app2.log", "app3.log", "app1_05.log"},
       {"app_01.log"}},  // continued after the restart
      {"dated suffix", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.SetArchiveEvery(FileArchivePeriod::Day);
         t.SetArchiveSuffixFormat(std::string("_{1:yyyyMMdd}"));
         t.SetMaxArchiveFiles(2);
       },
       {"app_20240301.log", "app_20240302.log", "app_20240303.log"},
       {"app2.log", "app_2024-03-01.log", "app_202403.log", "app_20240301_01.log"},
       {"app.log", "app_20240302.log", "app_20240303.log"}},
      {"numbered archive name", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder& folder) {
         t.SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder.File("arch_{#}.log")));
         t.SetArchiveAboveSize(1000);
         t.SetMaxArchiveFiles(2);
       },
       {"arch_00.log", "arch_01.log", "arch_02.log"},
       {"arch_1.log", "arch_2024-03-01.log", "arch_01_02.log"},
       {"app.log", "arch_01.log", "arch_02.log"}},
      {"date in the file name", "web-${date:format=yyyyMMdd}.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetMaxArchiveFiles(1); },
       {"web-20240301.log", "web-20240302.log"},
       {"web-2024-03-01.log", "web-20240301_5.log", "web-20240301.1.log"},
       {"web-20240302.log", "web-20240305.log"}},
      {"delete on startup", "job-${date:format=yyyyMMdd}.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetDeleteOldFileOnStartup(true); },
       {"job-20240301.log", "job-20240302.log"},
       {"job-2024-03-01.log", "job-20240301_5.log", "job-20240301.1.log"},
       {"job-20240305.log"}},
  };
  for (const CleanUpCase& c : cases) ExpectCleanUp(c);
}

TEST_F(FileTargetArchiving, CleanUpFindsOlderFilesWhateverTextLiesBetweenTheDateParts) {
  // Literal text between date parts, and the names of days and months, differ from file to file
  // or split the date: every older file of the naming is a candidate, and the neighbours stay.
  const auto keep = [](int files) {
    return [files](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetMaxArchiveFiles(files); };
  };
  // A date with an empty culture renders with its configuration's default culture.
  Inkwell::Config::LoggingConfiguration german;
  german.SetDefaultCultureInfo(&Platform::CultureInfo::GetCultureInfo("de-DE"));
  const CleanUpCase cases[] = {
      {"a letter between the date and the hour", "app-${date:format=yyyyMMdd}T${date:format=HH}.log", keep(2),
       {"app-20240301T08.log", "app-20240302T09.log", "app-20240303T10.log"},
       {"app-20240301T08-err.log", "app-2024030108.log", "app-20240301TT08.log", "app-20240301t08.log",
        "app-20240301T.log", "app-x0240301T08.log"},
       {"app-20240302T09.log", "app-20240303T10.log", "app-20240305T10.log"}},
      {"letters between each date part", "y${date:format=yyyy}m${date:format=MM}d${date:format=dd}.log", keep(1),
       {"y2024m02d28.log", "y2024m03d01.log"},
       {"y2024m03.log", "y2024m03d01x.log", "y2024d03m01.log", "y2024m03d.log"},
       {"y2024m03d01.log", "y2024m03d05.log"}},
      {"the day's name after the date", "app-${date:format=yyyyMMdd}-${date:format=dddd}.log", keep(1),
       {"app-20240301-Friday.log", "app-20240302-Saturday.log"},
       {"app-20240301-Friday-old.log", "app-20240301-5.log", "app-20240301.log", "app-20240301-.log"},
       {"app-20240302-Saturday.log", "app-20240305-Tuesday.log"}},
      {"the month's name between date parts", "log-${date:format=dd}-${date:format=MMMM}-${date:format=yyyy}.txt",
       keep(2),
       {"log-28-February-2024.txt", "log-29-February-2024.txt", "log-04-March-2024.txt"},
       {"log-05-March.txt", "log-05-2024.txt", "log-x5-March-2024.txt", "log-05-March-2024-b.txt"},
       {"log-29-February-2024.txt", "log-04-March-2024.txt", "log-05-March-2024.txt"}},
      // Text that another renderer writes is no date: the other levels' files stay.
      {"a level after the date", "app-${date:format=yyyyMMdd}-${level}.log", keep(1),
       {"app-20240301-Info.log", "app-20240302-Info.log"},
       {"app-20240301-Error.log", "app-20240302-Warn.log"},
       {"app-20240302-Info.log", "app-20240305-Info.log"}},
      {"the month's name in the archive suffix", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.SetArchiveEvery(FileArchivePeriod::Day);
         t.SetArchiveSuffixFormat(std::string("-{1:MMMdd}"));
         t.SetMaxArchiveFiles(2);
       },
       {"app-Feb28.log", "app-Mar01.log", "app-Mar02.log"},
       {"app-0301.log", "app-Mar1.log", "app-Mar01-x.log", "app2.log"},
       {"app.log", "app-Mar01.log", "app-Mar02.log"}},
      {"date parts between literal text in the archive name", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder& folder) {
         t.SetArchiveFileName(
             Inkwell::Layouts::Layout::FromString(folder.File("old-${date:format=yyyyMMdd}T${date:format=HH}.log")));
         t.SetArchiveAboveSize(1000);
         t.SetMaxArchiveFiles(2);
       },
       {"old-20240301T08.log", "old-20240302T09_1.log", "old-20240303T10.log"},
       {"old-20240301T08-x.log", "old-2024030108.log", "old-20240301T08_a.log"},
       {"app.log", "old-20240302T09_1.log", "old-20240303T10.log"}},
  };
  for (const CleanUpCase& c : cases) ExpectCleanUp(c);
}

TEST_F(FileTargetArchiving, CleanUpTrimsADateInAVariableOrAfterTheLastDot) {
  // What a date renderer writes varies wherever it sits: in the layout of a variable the file name
  // refers to, and after the name's last dot.
  Inkwell::Config::LoggingConfiguration variables;
  variables.Variables().Set("stamp", Inkwell::Layouts::Layout::FromString("${shortdate}"));
  variables.Variables().Set("step", Inkwell::Layouts::Layout::FromString("${level}-${shortdate}"));
  const auto withVariables = [&variables](FileTarget& t, const TestSupport::ScratchFolder&) {
    t.FileName()->Initialize(&variables);
    t.SetMaxArchiveFiles(2);
  };
  const CleanUpCase cases[] = {
      {"a date in a variable", "trace-${var:stamp}.log", withVariables,
       {"trace-2024-03-01.log", "trace-2024-03-02.log", "trace-2024-03-03.log"},
       {"trace-2024-03.log", "trace-20240301.log", "trace-errors.log"},
       {"trace-2024-03-02.log", "trace-2024-03-03.log", "trace-2024-03-05.log"}},
      {"a date beside a level in a variable", "trace-${var:step}.log", withVariables,
       {"trace-Info-2024-03-01.log", "trace-Info-2024-03-02.log", "trace-Info-2024-03-03.log"},
       {"trace-Warn-2024-03-01.log", "trace-Info-2024-03.log", "trace-Info.log"},
       {"trace-Info-2024-03-02.log", "trace-Info-2024-03-03.log", "trace-Info-2024-03-05.log"}},
      {"a date after the last dot", "app.log.${shortdate}",
       [](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetMaxArchiveFiles(2); },
       {"app.log.2024-03-01", "app.log.2024-03-02", "app.log.2024-03-03"},
       {"app.log", "app.log.1", "app.log.2024-03", "app.log.old", "app.2024-03-01"},
       {"app.log.2024-03-02", "app.log.2024-03-03", "app.log.2024-03-05"}},
  };
  for (const CleanUpCase& c : cases) ExpectCleanUp(c);
}

TEST_F(FileTargetArchiving, DailyAndMonthlyLogsWithOnePrefixKeepOnlyTheirOwnFiles) {
  // A program started once a day writes app-<day>.log keeping 3 archives and app-<month>.log keeping
  // 2 in one folder. A date's digits stand for as many digits as its renderer writes, so neither
  // naming takes the other's files, and the month's log keeps every line of the month.
  const auto start = [this](const std::string& format, int keep) {
    auto target = MakeTarget("app-${date:format=" + format + "}.log");
    target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    target->SetMaxArchiveFiles(keep);
    target->Initialize(nullptr);
    return target;
  };
  const std::vector<DateTime> days = {Utc(2024, 1, 30, 9), Utc(2024, 1, 31, 9), Utc(2024, 2, 28, 9),
                                      Utc(2024, 2, 29, 9), Utc(2024, 3, 1, 9),  Utc(2024, 3, 2, 9),
                                      Utc(2024, 3, 4, 9)};
  std::string march;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const DateTime& day = days[i];
    const std::string date = day.ToString("yyyyMMdd", Platform::CultureInfo::InvariantCulture());
    files_.SetBirthTime(folder_.File("app-" + date + ".log"), day);
    if (i == 0 || days[i - 1].Month() != day.Month()) {
      files_.SetBirthTime(folder_.File("app-" + date.substr(0, 6) + ".log"), day);
    }
    auto daily = start("yyyyMMdd", 3);
    auto monthly = start("yyyyMM", 2);
    Write(*daily, "day " + date, day);
    Write(*monthly, "month " + date, day);
    daily->Close();
    monthly->Close();
    if (day.Month() == 3) march += "month " + date + "\n";
  }

  EXPECT_EQ(Files(), (std::vector<std::string>{"app-202402.log", "app-20240229.log", "app-202403.log",
                                                "app-20240301.log", "app-20240302.log", "app-20240304.log"}));
  EXPECT_EQ(Read("app-20240304.log"), "day 20240304\n");
  EXPECT_EQ(Read("app-202403.log"), march);
}

TEST_F(FileTargetArchiving, LettersOfADateAreOnlyWhatItsRendererWritesThere) {
  // Where a date renderer writes letters, the naming holds what that renderer can write there (the
  // names of days or of months, in its culture and case, or its format's own letters): a file of
  // another target or of a user with other letters there is no candidate.
  const auto keep = [](int files) {
    return [files](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetMaxArchiveFiles(files); };
  };
  // A date with an empty culture renders with its configuration's default culture.
  Inkwell::Config::LoggingConfiguration german;
  german.SetDefaultCultureInfo(&Platform::CultureInfo::GetCultureInfo("de-DE"));
  const CleanUpCase cases[] = {
      {"the day's name", "app-${date:format=dddd}.log", keep(1),
       {"app-Friday.log", "app-Saturday.log"},
       {"app-errors.log", "app-audit.log", "app-Info.log", "app-January.log"},
       {"app-Saturday.log", "app-Tuesday.log"}},
      {"the day's name, by age", "app-${date:format=dddd}.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) { t.SetMaxArchiveDays(2); },
       {"app-Friday.log", "app-Saturday.log"},
       {"app-errors.log", "app-Info.log"},
       {"app-Tuesday.log"}},
      {"nothing but the day's name", "${date:format=dddd}.log", keep(1),
       {"Friday.log", "Saturday.log"},
       {"app.log", "errors.log", "March.log"},
       {"Saturday.log", "Tuesday.log"}},
      {"the month's name", "app-${date:format=MMMM}.log", keep(1),
       {"app-January.log", "app-February.log"},
       {"app-errors.log", "app-audit.log", "app-Info.log", "app-Friday.log"},
       {"app-February.log", "app-March.log"}},
      {"abbreviated names, each in its place", "app-${date:format=ddd}-${date:format=MMM}.log", keep(1),
       {"app-Fri-Mar.log", "app-Sat-Mar.log"},
       {"app-Friday-Mar.log", "app-Mar-Fri.log", "app-err-Mar.log"},
       {"app-Sat-Mar.log", "app-Tue-Mar.log"}},
      {"another culture", "app-${date:format=MMMM:culture=de-DE}.log", keep(1),
       {"app-Januar.log", "app-Februar.log"},
       {"app-January.log", "app-errors.log"},
       {"app-Februar.log", "app-M\xc3\xa4rz.log"}},
      {"the configuration's culture", "app-${date:format=dddd:culture=}.log",
       [&german](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.FileName()->Initialize(&german);
         t.SetMaxArchiveFiles(1);
       },
       {"app-Freitag.log", "app-Samstag.log"},
       {"app-Friday.log", "app-errors.log"},
       {"app-Samstag.log", "app-Dienstag.log"}},
      {"another case", "app-${lowercase:${date:format=dddd}}.log", keep(1),
       {"app-friday.log", "app-saturday.log"},
       {"app-Friday.log", "app-errors.log"},
       {"app-saturday.log", "app-tuesday.log"}},
      {"the day's name beside a level's", "app-${date:format=yyyyMMdd}-${date:format=dddd}.log", keep(1),
       {"app-20240301-Friday.log", "app-20240302-Saturday.log"},
       {"app-20240301-Info.log", "app-20240302-Error.log"},
       {"app-20240302-Saturday.log", "app-20240305-Tuesday.log"}},
      {"a level's beside the day's name", "app-${date:format=yyyyMMdd}-${level}.log", keep(1),
       {"app-20240301-Info.log", "app-20240302-Info.log"},
       {"app-20240301-Friday.log", "app-20240302-Saturday.log"},
       {"app-20240302-Info.log", "app-20240305-Info.log"}},
      {"the format's own letter", "app-${date:format=yyyyMMdd'T'HH}.log", keep(1),
       {"app-20240301T08.log", "app-20240302T09.log"},
       {"app-20240301X08.log", "app-20240301Tx08.log"},
       {"app-20240302T09.log", "app-20240305T10.log"}},
      {"before and after noon", "app-${date:format=yyyyMMdd-hhtt}.log", keep(1),
       {"app-20240301-08PM.log", "app-20240302-09AM.log"},
       {"app-20240301-08XM.log", "app-20240301-08Info.log"},
       {"app-20240302-09AM.log", "app-20240305-10AM.log"}},
      {"the month's name in the archive suffix", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder&) {
         t.SetArchiveEvery(FileArchivePeriod::Day);
         t.SetArchiveSuffixFormat(std::string("-{1:MMMdd}"));
         t.SetMaxArchiveFiles(2);
       },
       {"app-Feb28.log", "app-Mar01.log", "app-Mar02.log"},
       {"app-Err01.log", "app-Info02.log", "app-March01.log"},
       {"app.log", "app-Mar01.log", "app-Mar02.log"}},
      {"the day's name in the archive name", "app.log",
       [](FileTarget& t, const TestSupport::ScratchFolder& folder) {
         t.SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder.File("old-${date:format=dddd}.log")));
         t.SetArchiveAboveSize(1000);
         t.SetMaxArchiveFiles(2);
       },
       {"old-Friday.log", "old-Saturday.log", "old-Sunday.log"},
       {"old-errors.log", "old-Info.log"},
       {"app.log", "old-Saturday.log", "old-Sunday.log"}},
  };
  for (const CleanUpCase& c : cases) ExpectCleanUp(c);
}

TEST_F(FileTargetArchiving, TargetsNamedByDayMonthAndLevelShareAFolder) {
  // Each target trims its own older files and leaves the others' alone, the open logs included: a
  // log deleted under its target would lose what was written to it.
  const auto make = [this](const std::string& fileName) {
    auto target = MakeTarget(fileName);
    target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    target->SetMaxArchiveFiles(1);
    target->Initialize(nullptr);
    return target;
  };
  const auto store = [this](const std::string& name, DateTime born) {
    folder_.WriteFile(name, Platform::Bytes{'o', '\n'});
    files_.SetBirthTime(folder_.File(name), born);
  };
  store("app-January.log", Utc(2024, 1, 31, 8));
  store("app-February.log", Utc(2024, 2, 29, 8));
  store("app-Saturday.log", Utc(2024, 3, 2, 8));
  store("app-Sunday.log", Utc(2024, 3, 3, 8));
  files_.SetBirthTime(folder_.File("app-Info.log"), Utc(2024, 3, 1, 8));
  files_.SetBirthTime(folder_.File("app-Tuesday.log"), Utc(2024, 3, 1, 9));
  const auto level = make("app-${level}.log");
  const auto day = make("app-${date:format=dddd}.log");
  const auto month = make("app-${date:format=MMMM}.log");

  const DateTime tuesday = Utc(2024, 3, 5, 10);
  Write(*level, "level one", tuesday);
  Write(*day, "day one", tuesday);
  Write(*month, "month one", tuesday);
  Write(*level, "level two", tuesday);
  Write(*day, "day two", tuesday);
  EXPECT_EQ(Files(), (std::vector<std::string>{"app-February.log", "app-Info.log", "app-March.log", "app-Sunday.log",
                                                "app-Tuesday.log"}));
  EXPECT_EQ(Read("app-Info.log"), "level one\nlevel two\n");
  EXPECT_EQ(Read("app-Tuesday.log"), "day one\nday two\n");
}

TEST_F(FileTargetArchiving, LoggersNamedAlikeButForADigitTrimOnlyTheirOwnFiles) {
  // One target names a file per logger and day. The loggers' names differ only in a digit, which is
  // the logger's text, not a date: each logger's first file of a day trims that logger's older
  // files to the maximum and never another logger's, so every line written stays.
  const std::vector<std::string> loggers = {"Worker1", "Worker2", "Worker3", "Worker4"};
  for (const std::string& logger : loggers) {
    for (int day = 1; day <= 3; ++day) {
      const std::string name = logger + "-2024-03-0" + std::to_string(day) + ".log";
      folder_.WriteFile(name, Platform::Bytes{'o', '\n'});
      files_.SetBirthTime(folder_.File(name), Utc(2024, 3, day, 8));
    }
  }
  auto target = MakeTarget("${logger}-${shortdate}.log");
  target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  target->SetMaxArchiveFiles(2);
  target->Initialize(nullptr);
  for (const int day : {4, 5}) {
    for (const char* round : {"a", "b"}) {
      for (const std::string& logger : loggers) {
        Write(*target, logger + " " + std::to_string(day) + round, Utc(2024, 3, day, 10), true, logger);
      }
    }
  }
  target->Close();

  std::vector<std::string> expected;
  for (const std::string& logger : loggers) {
    for (const int day : {3, 4, 5}) expected.push_back(logger + "-2024-03-0" + std::to_string(day) + ".log");
    for (const int day : {4, 5}) {
      const std::string lines = logger + " " + std::to_string(day) + "a\n" + logger + " " + std::to_string(day) + "b\n";
      EXPECT_EQ(Read(logger + "-2024-03-0" + std::to_string(day) + ".log"), lines);
    }
  }
  EXPECT_EQ(Files(), expected);
}

TEST_F(FileTargetArchiving, AFileAnotherTargetHoldsOpenIsLeftAndTheCleanUpGoesOn) {
  // Another target of the process writes a file that this target's naming gives and that its
  // clean-up chooses: the file stays, with an Info line naming it, and the next chosen file goes.
  for (const int day : {1, 3}) {
    const std::string name = "app-2024-03-0" + std::to_string(day) + ".log";
    folder_.WriteFile(name, Platform::Bytes{'o', '\n'});
    files_.SetBirthTime(folder_.File(name), Utc(2024, 3, day, 8));
  }
  files_.SetBirthTime(folder_.File("app-2024-03-02.log"), Utc(2024, 3, 2, 8));
  auto other = MakeTarget("app-2024-03-02.log");
  other->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  other->Initialize(nullptr);
  Write(*other, "other one", Utc(2024, 3, 5, 10));

  auto target = MakeTarget("app-${shortdate}.log");
  target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  target->SetMaxArchiveFiles(1);
  target->Initialize(nullptr);
  TestSupport::InternalLogCapture log(LogLevel::Info);
  Write(*target, "today", Utc(2024, 3, 5, 10));
  Write(*other, "other two", Utc(2024, 3, 5, 10));

  EXPECT_EQ(Files(), (std::vector<std::string>{"app-2024-03-02.log", "app-2024-03-03.log", "app-2024-03-05.log"}));
  EXPECT_EQ(Read("app-2024-03-02.log"), "other one\nother two\n");
  EXPECT_TRUE(log.Contains("FileTarget(Name=logfile): Cleanup file archive MaxArchiveFiles=1. Skip file in use: '" +
                           folder_.File("app-2024-03-02.log") + "'."))
      << log.Text();
  EXPECT_TRUE(log.Contains("Delete file: '" + folder_.File("app-2024-03-01.log") + "'.")) << log.Text();
  EXPECT_FALSE(log.Contains("Delete file: '" + folder_.File("app-2024-03-02.log") + "'.")) << log.Text();
}

TEST_F(FileTargetArchiving, AnOldFileTheCleanUpMayNotOpenIsStillDeleted) {
  // Whether a file is in use is asked through a lock on an open handle; a file that this user may
  // delete but not read tells nothing, and goes as any other.
  for (const int day : {1, 2}) {
    const std::string name = "app-2024-03-0" + std::to_string(day) + ".log";
    folder_.WriteFile(name, Platform::Bytes{'o', '\n'});
    files_.SetBirthTime(folder_.File(name), Utc(2024, 3, day, 8));
  }
  files_.FailOn(TestSupport::FileCall::Open, folder_.File("app-2024-03-01.log"), EACCES, 1, INT_MAX);
  auto target = MakeTarget("app-${shortdate}.log");
  target->SetMaxArchiveFiles(1);
  target->Initialize(nullptr);
  Write(*target, "today", Utc(2024, 3, 5, 10));

  EXPECT_EQ(Files(), (std::vector<std::string>{"app-2024-03-02.log", "app-2024-03-05.log"}));
}

TEST_F(FileTargetArchiving, ProgramsNamedAlikeAndRunsNamedByProcessIdKeepEveryLiveLine) {
  // One program under the names svc1, svc2 and svc3, three runs at once in one folder, each writing
  // ${processname}-${shortdate}.log and job-${processid}.log with one archive kept. A program's
  // clean-up takes only its own older files; the files of runs that ended are trimmed, those that
  // live runs hold open stay.
  const std::string bin = folder_.File("bin");
  const std::string logs = folder_.File("logs");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(logs);
  const auto store = [&logs](const std::string& name) {
    std::ofstream(logs + "/" + name) << "old\n";
  };
  for (const char* program : {"svc1", "svc2", "svc3"}) {
    std::error_code linked;
    std::filesystem::create_hard_link(QUILLON_SHUTDOWN_CHILD, bin + "/" + program, linked);
    if (linked) std::filesystem::copy_file(QUILLON_SHUTDOWN_CHILD, bin + "/" + program);
    for (const char* day : {"2024-03-01", "2024-03-02"}) store(std::string(program) + "-" + day + ".log");
  }
  // Runs that ended; their names sort before any live run's.
  for (const char* ended : {"job-000011.log", "job-000022.log"}) store(ended);

  const std::string release = folder_.File("release");
  std::vector<int> pids(3, 0);
  std::vector<TestSupport::ProgramRun> runs(3);
  std::vector<std::thread> threads;
  const auto waitFor = [](const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::filesystem::exists(path);
  };
  for (int i = 0; i < 3; ++i) {
    const std::string ready = folder_.File("ready" + std::to_string(i));
    threads.emplace_back([&, i, ready] {
      runs[i] = TestSupport::ProgramRunner(bin + "/svc" + std::to_string(i + 1))
                    .SetWatchdog(std::chrono::seconds(40))
                    .OnStarted([&pids, i](int pid) { pids[i] = pid; })
                    .Run({logs + "/${processname}-${shortdate}.log", "archive", "1", ready, release,
                          logs + "/job-${processid}.log"});
    });
    // The next run starts once this one has its files open.
    EXPECT_TRUE(waitFor(ready)) << "run " << i;
  }
  std::ofstream(release) << "go\n";
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(runs[i].exitCode, 0) << runs[i].error;
    const std::string program = "svc" + std::to_string(i + 1);
    const std::string lines = std::to_string(pids[i]) + "|first\n" + std::to_string(pids[i]) + "|second\n";
    expected.push_back("job-" + std::to_string(pids[i]) + ".log");
    EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(logs + "/" + expected.back())), lines);
    expected.push_back(program + "-2024-03-02.log");
    std::vector<std::string> own;
    for (const std::string& name : TestSupport::ScratchFolder::FileNames(logs)) {
      if (name.starts_with(program + "-") && name != program + "-2024-03-02.log") own.push_back(name);
    }
    ASSERT_EQ(own.size(), 1u) << testing::PrintToString(TestSupport::ScratchFolder::FileNames(logs));
    EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(logs + "/" + own[0])), lines);
    expected.push_back(own[0]);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TestSupport::ScratchFolder::FileNames(logs), expected);
}

TEST_F(FileTargetArchiving, RunsRollingOneLogBySizeDeleteOnlyFullFilesAndNeverFailAWrite) {
  // Two runs at once append to one log that rolls above 20,000 bytes keeping no archive, or one:
  // either deletes the file the other writes when it rolls, and the other follows at its next
  // write. No write fails, the log stays near its size, and each file deleted was full: a run whose
  // file the other rolled already does not roll the new one.
  const auto runFor = [this](int maxArchiveFiles, int run) {
    const std::string log = folder_.File("shared" + std::to_string(maxArchiveFiles) + ".log");
    return std::vector<std::string>{log, "shared-roll", std::to_string(maxArchiveFiles), "2000",
                                    log + ".run" + std::to_string(run)};
  };
  std::vector<std::vector<std::string>> arguments;
  for (const int maxArchiveFiles : {0, 1}) {
    for (const int run : {0, 1}) arguments.push_back(runFor(maxArchiveFiles, run));
  }
  std::vector<int> pids;
  const std::vector<TestSupport::ProgramRun> runs = RunTogether(arguments, [](int64_t) { return 0; }, pids);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(arguments[i]));
    ASSERT_EQ(runs[i].exitCode, 0) << runs[i].error;
    std::ifstream result(arguments[i].back());
    int64_t lines = 0;
    int64_t failed = -1;
    int64_t largest = 0;
    int64_t deleted = 0;
    int64_t underTheLimit = -1;
    result >> lines >> failed >> largest >> deleted >> underTheLimit;
    EXPECT_GT(lines, 100);
    EXPECT_EQ(failed, 0);
    // A roll waits for the next write's check: each run may add a line or two past the size.
    EXPECT_LT(largest, 20000 + 2000) << lines << " lines";
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(underTheLimit, 0) << "of " << deleted << " files deleted";
  }
}

TEST_F(FileTargetArchiving, RunsSharingALogRollItOnceAMinuteAndKeepEveryLineOfTheNewMinute) {
  // Three runs append to one log that rolls every minute, on a clock they share, moved so that a
  // minute ends a second after they start writing: one writes every 2 ms, the others every 150 and
  // 250 ms. The first to write in the new minute rolls the file; the others follow that roll at
  // their next write instead of rolling the new file. Every line of the new minute is in the log,
  // once; of the old minute's lines only one stamped just before the minute ended can reach the new
  // file (written after the roll). With a dated suffix the old file goes to its minute's archive,
  // which holds that minute's lines, each once.
  const std::vector<SharedLogCase> cases = {{"none", 0, {}},
                                            {"one", 1, {}},
                                            {"dated", -1, {"suffix=_{1:yyyyMMddHHmm}"}},
                                            {"opened each time", 0, {"keepFileOpen=false"}}};
  const std::vector<int> pauses = {2, 150, 250};
  const std::vector<std::vector<std::string>> arguments = SharedLogRuns(cases, pauses, 1600);
  // A minute ends a second after the runs begin.
  int64_t minuteEnd = 0;
  int64_t shift = 0;
  std::vector<int> pids;
  const std::vector<TestSupport::ProgramRun> outcomes = RunTogether(
      arguments,
      [&](int64_t now) {
        minuteEnd = now + 1000;
        shift = (60000 - minuteEnd % 60000) % 60000;
        return shift;
      },
      pids);

  const auto minuteText = [](int64_t milliseconds) {
    return Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0:yyyyMMddHHmm}",
                            DateTime(DateTime::UnixEpochTicks + milliseconds * 10000, DateTimeKind::Utc));
  };
  const std::string newMinute = minuteText(minuteEnd + shift);
  const std::string oldMinute = minuteText(minuteEnd + shift - 60000);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SharedLogCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = folder_.File(c.name);
    const bool dated = c.maxArchiveFiles < 0;
    // The archive is named for the old minute, though a line stamped just before the minute ended
    // but written just after put the old file's last write in the new one.
    const std::string archive = "app_" + oldMinute + ".log";
    const std::vector<std::string> expected =
        dated ? std::vector<std::string>{"app.log", archive} : std::vector<std::string>{"app.log"};
    EXPECT_EQ(TestSupport::ScratchFolder::FileNames(folder), expected);
    const auto found = LinesIn(folder);
    for (std::size_t r = i * pauses.size(); r < (i + 1) * pauses.size(); ++r) {
      SCOPED_TRACE(arguments[r][4]);
      ASSERT_EQ(outcomes[r].exitCode, 0) << outcomes[r].error;
      const RunResult result = ReadResult(arguments[r][4]);
      EXPECT_EQ(result.failed, 0);
      // It wrote in both minutes.
      const int64_t firstOfNewMinute = result.firstOfLastMinute;
      ASSERT_GT(firstOfNewMinute, 1);
      ASSERT_LE(firstOfNewMinute, result.lines);
      int64_t missing = 0;
      for (int64_t n = 1; n <= result.lines; ++n) {
        const auto at = found.find({pids[r], n});
        const std::vector<std::pair<std::string, std::string>> where =
            at == found.end() ? std::vector<std::pair<std::string, std::string>>() : at->second;
        if (n >= firstOfNewMinute) {
          missing += where.empty();
          EXPECT_LE(where.size(), 1u) << n;
          if (!where.empty()) {
            EXPECT_EQ(where[0], (std::pair<std::string, std::string>("app.log", newMinute))) << n;
          }
        } else if (dated || !where.empty()) {
          // The old minute's lines are in its archive (or went with the roll), but for the last,
          // which may have been written after the roll.
          ASSERT_EQ(where.size(), 1u) << n;
          const bool late = n + 1 == firstOfNewMinute && where[0].first == "app.log";
          EXPECT_EQ(where[0], (std::pair<std::string, std::string>(late ? "app.log" : archive, oldMinute))) << n;
        }
      }
      EXPECT_EQ(missing, 0) << "of " << result.lines - firstOfNewMinute + 1 << " lines of the new minute";
    }
  }
}

TEST_F(FileTargetArchiving, RunsSharingANumberedLogWriteItsNewestFileAcrossTwoMinutes) {
  // Three runs append to one log that rolls every minute into numbered files, on a clock they
  // share that runs twenty times as fast (a minute every three seconds), moved so that a minute
  // ends half a second after they start: one writes every 2 ms, one every 150 ms, and one writes
  // once and again after the next minute ended, idle for a whole minute. The first to write in a
  // new minute rolls to the next number; the others follow it there. Each minute's file holds that
  // minute's lines: the idle run's second line goes to the newest file, and every line of the
  // minutes that MaxArchiveFiles keeps is there, once. Only a line stamped just before a minute
  // ended and written after the roll may be in the next minute's file.
  const std::vector<SharedLogCase> cases = {{"three", 3, {"stamps"}},
                                            {"three-opened-each-time", 3, {"stamps", "keepFileOpen=false"}},
                                            {"two", 2, {"stamps"}},
                                            {"two-opened-each-time", 2, {"stamps", "keepFileOpen=false"}}};
  const std::vector<int> pauses = {2, 150, 3700};
  constexpr int kScale = 20;
  const std::vector<std::vector<std::string>> arguments = SharedLogRuns(cases, pauses, 4000);
  // The first minute ends 500 ms (ten seconds on the runs' clock) after the runs begin, the second
  // 3 s later.
  int64_t firstEnd = 0;
  std::vector<int> pids;
  const std::vector<TestSupport::ProgramRun> outcomes = RunTogether(
      arguments,
      [&](int64_t now) {
        const int64_t shift = (60000 - (now + 10000) % 60000) % 60000;
        firstEnd = now + shift + 10000;
        return shift;
      },
      pids, kScale);

  const auto minuteOf = [](int64_t ticks) {
    return Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0:yyyyMMddHHmm}",
                            DateTime(ticks, DateTimeKind::Utc));
  };
  const int64_t firstEndTicks = DateTime::UnixEpochTicks + firstEnd * 10000;
  const std::vector<std::string> minutes = {minuteOf(firstEndTicks - 1), minuteOf(firstEndTicks),
                                            minuteOf(firstEndTicks + Platform::TimeSpan::TicksPerMinute)};
  const std::vector<std::string> fileOf = {"app.log", "app_01.log", "app_02.log"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SharedLogCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = folder_.File(c.name);
    // With two files kept the first minute's goes, unless a run held it open when the clean-up ran.
    std::vector<std::string> files = TestSupport::ScratchFolder::FileNames(folder);
    if (c.maxArchiveFiles == 2 && !files.empty() && files[0] == fileOf[0]) files.erase(files.begin());
    EXPECT_EQ(files, std::vector<std::string>(fileOf.end() - c.maxArchiveFiles, fileOf.end()));
    const auto found = LinesIn(folder);
    for (std::size_t r = i * pauses.size(); r < (i + 1) * pauses.size(); ++r) {
      SCOPED_TRACE(arguments[r][4]);
      ASSERT_EQ(outcomes[r].exitCode, 0) << outcomes[r].error;
      const RunResult result = ReadResult(arguments[r][4]);
      EXPECT_EQ(result.failed, 0);
      ASSERT_EQ(result.stamps.size(), static_cast<std::size_t>(result.lines));
      int64_t missing = 0;
      for (int64_t n = 1; n <= result.lines; ++n) {
        const std::string minute = minuteOf(result.stamps[n - 1]);
        const auto period = static_cast<std::size_t>(std::find(minutes.begin(), minutes.end(), minute) - minutes.begin());
        ASSERT_LT(period, minutes.size()) << n << " " << minute;
        const auto where = found.find({pids[r], n});
        if (where == found.end()) {
          // Lines of a minute that MaxArchiveFiles no longer keeps are gone.
          missing += period + c.maxArchiveFiles >= minutes.size();
          continue;
        }
        ASSERT_EQ(where->second.size(), 1u) << n;
        const std::string& file = where->second[0].first;
        const bool lastOfItsMinute = n == result.lines || minuteOf(result.stamps[n]) != minute;
        if (file != fileOf[period]) {
          EXPECT_TRUE(lastOfItsMinute && period + 1 < fileOf.size() && file == fileOf[period + 1])
              << n << " of minute " << minute << " in " << file;
        }
      }
      EXPECT_EQ(missing, 0) << "of " << result.lines << " lines";
      // The idle run wrote once in the first minute and once in the last.
      if (pauses[r % pauses.size()] == 3700) {
        ASSERT_EQ(result.lines, 2);
        EXPECT_EQ(minuteOf(result.stamps[1]), minutes[2]);
      }
    }
  }
}

TEST_F(FileTargetArchiving, ASeldomWriterOfALogRollingBySizeWritesItsNewestFile) {
  // Two runs append to one log rolling above 20,000 bytes into numbered files: a busy one, and a
  // seldom one that runs on after it. The seldom run's file fills and rolls while it waits; its
  // next line goes to the newest file, not into its old file made again (a run that opens the file
  // for each line) nor into the old file it still holds (one that keeps it open, then writes two
  // lines at once): the next rolls would delete that file before newer ones holding older lines.
  // So no line is in a file numbered below one that holds a line stamped well before it (300 ms: a
  // line is stamped a moment before it is written), no line of either run newer than the oldest
  // line kept is missing, and the lines the seldom run writes after the other ended are in the
  // newest file.
  struct Case {
    std::string name;  // of the log's folder
    std::string maxArchiveFiles;
    std::vector<std::string> busy;    // the busy run's options (1.4 s)
    std::vector<std::string> seldom;  // the seldom run's options
    int seldomMilliseconds;
  };
  const std::vector<Case> cases = {
      {"opened-each-time", "3", {"pause=0", "keepFileOpen=false"}, {"pause=300", "keepFileOpen=false"}, 2000},
      {"kept-open", "6", {"pause=1"}, {"pause=700", "pairs"}, 2400},
  };
  std::vector<std::vector<std::string>> arguments;
  for (const Case& c : cases) {
    std::filesystem::create_directories(folder_.File(c.name));
    for (const bool busy : {true, false}) {
      arguments.push_back({folder_.File(c.name + "/app.log"), "shared-roll", c.maxArchiveFiles,
                           std::to_string(busy ? 1400 : c.seldomMilliseconds),
                           folder_.File(c.name + (busy ? ".busy" : ".seldom")), "stamps"});
      const std::vector<std::string>& options = busy ? c.busy : c.seldom;
      arguments.back().insert(arguments.back().end(), options.begin(), options.end());
    }
  }
  std::vector<int> pids;
  const std::vector<TestSupport::ProgramRun> outcomes = RunTogether(arguments, [](int64_t) { return 0; }, pids);
  const auto numberOf = [](const std::string& file) { return file == "app.log" ? 0 : std::stoi(file.substr(4)); };
  constexpr int64_t kStampedBefore = 300 * Platform::TimeSpan::TicksPerMillisecond;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string folder = folder_.File(cases[i].name);
    std::string newest = "app.log";  // the file of the highest number
    for (const std::string& name : TestSupport::ScratchFolder::FileNames(folder)) {
      if (numberOf(name) > numberOf(newest)) newest = name;
    }
    const auto found = LinesIn(folder);
    int64_t oldestKept = INT64_MAX;
    std::vector<std::pair<int64_t, int>> placed;  // each line's stamp and file number, by stamp
    for (const auto& [line, where] : found) {
      oldestKept = std::min<int64_t>(oldestKept, std::stoll(where[0].second));
      placed.emplace_back(std::stoll(where[0].second), numberOf(where[0].first));
    }
    std::sort(placed.begin(), placed.end());
    int64_t misplaced = 0;
    int highestBefore = 0;
    for (std::size_t at = 0, before = 0; at < placed.size(); ++at) {
      for (; placed[before].first + kStampedBefore <= placed[at].first; ++before) {
        highestBefore = std::max(highestBefore, placed[before].second);
      }
      misplaced += placed[at].second < highestBefore;
    }
    EXPECT_EQ(misplaced, 0) << "of " << placed.size() << " lines";

    std::vector<RunResult> results;
    for (std::size_t r = 2 * i; r < 2 * i + 2; ++r) {
      ASSERT_EQ(outcomes[r].exitCode, 0) << outcomes[r].error;
      results.push_back(ReadResult(arguments[r][4]));
      ASSERT_EQ(results.back().stamps.size(), static_cast<std::size_t>(results.back().lines));
      ASSERT_GT(results.back().lines, 0);
    }
    const int64_t busyEnded = results[0].stamps.back();
    for (std::size_t r = 0; r < 2; ++r) {
      SCOPED_TRACE(arguments[2 * i + r][4]);
      const RunResult& result = results[r];
      EXPECT_EQ(result.failed, 0);
      int64_t missing = 0;
      int64_t afterTheOther = 0;
      for (int64_t n = 1; n <= result.lines; ++n) {
        const int64_t stamp = result.stamps[n - 1];
        const auto where = found.find({pids[2 * i + r], n});
        if (where == found.end()) {
          missing += stamp > oldestKept;
          continue;
        }
        EXPECT_EQ(where->second.size(), 1u) << n;
        if (stamp > busyEnded) {
          ++afterTheOther;
          EXPECT_EQ(where->second[0].first, newest) << n;
        }
      }
      EXPECT_EQ(missing, 0) << "of " << result.lines << " lines";
      if (r == 1) EXPECT_GT(afterTheOther, 0);
    }
  }
}

TEST_F(FileTargetArchiving, ANumberedLogKeepsItsNewestFilesWhateverTheSuffixsSeparator) {
  // One writer rolls app.log every two lines (50 bytes a line, a roll at 100) into numbered files,
  // keeping three. The plain file is the oldest, number 0, also where the suffix's separator sorts
  // before its "." ("app-12.log", "app.12.log"): it goes in its turn, and the newest files stay.
  struct Case {
    const char* suffix;
    std::vector<std::string> kept;  // oldest first
  };
  const Case cases[] = {
      {"-{0}", {"app-2.log", "app-3.log", "app-4.log"}},
      {".{0}", {"app.2.log", "app.3.log", "app.4.log"}},
      {"_{0:00}", {"app_02.log", "app_03.log", "app_04.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    TestSupport::ScratchFolder folder;
    auto target = MakeLineTarget(folder, [&c](FileTarget& t) {
      t.SetArchiveSuffixFormat(c.suffix);
      t.SetMaxArchiveFiles(3);
    });
    for (int n = 1; n <= 10; ++n) WriteLine(*target, n);
    target->Close();
    ExpectLines(folder, {{c.kept[0], "5 6 "}, {c.kept[1], "7 8 "}, {c.kept[2], "9 10 "}});
  }
}

TEST_F(FileTargetArchiving, ADatedAndNumberedLogKeepsItsNewestArchivesPastADatesHundredthArchive) {
  // A log moved every two lines (50 bytes a line, a roll at 100) to archives named by date and
  // number, keeping three: past a date's hundredth archive the numbers still order them ("_100"
  // after "_99"), so the three newest stay and no line after the oldest one kept is missing.
  struct Case {
    const char* name;
    std::function<void(FileTarget&, const TestSupport::ScratchFolder&)> configure;
  };
  const Case cases[] = {
      {"date and sequence numbering", [](FileTarget& t, const auto&) { t.SetArchiveNumbering("DateAndSequence"); }},
      {"a suffix with date and number",
       [](FileTarget& t, const auto&) { t.SetArchiveSuffixFormat("_{1:yyyyMMdd}_{0:00}"); }},
      {"an archive name and a period",
       [](FileTarget& t, const TestSupport::ScratchFolder& folder) {
         t.SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder.File("old.log")));
         t.SetArchiveEvery(FileArchivePeriod::Day);
       }},
  };
  constexpr int kLines = 2 * 103 + 1;  // archives 0 to 102, and a line in the file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder folder;
    auto target = MakeLineTarget(folder, [&](FileTarget& t) {
      t.SetMaxArchiveFiles(3);
      c.configure(t, folder);
    });
    for (int n = 1; n <= kLines; ++n) WriteLine(*target, n);
    target->Close();
    const std::vector<std::string> files = TestSupport::ScratchFolder::FileNames(folder.Path());
    EXPECT_EQ(files.size(), 4u);
    std::vector<int> lines;
    for (const std::string& name : files) {
      std::istringstream content(Text(TestSupport::ScratchFolder::ReadFile(folder.File(name))));
      for (std::string line; std::getline(content, line);) lines.push_back(std::stoi(line));
    }
    std::sort(lines.begin(), lines.end());
    std::vector<int> newest(7);
    std::iota(newest.begin(), newest.end(), kLines - 6);
    EXPECT_EQ(lines, newest) << testing::PrintToString(files);
  }
}

TEST_F(FileTargetArchiving, AWriterAloneReadsTheFolderForItsCleanUpOnly) {
  // A roll in a numbered log looks for the newest number, which another writer may have made. A
  // writer alone reads the folder no more often for that: a roll lists it once where a clean-up
  // runs (the clean-up's listing serves both), and not at all without a clean-up.
  for (const int maxArchiveFiles : {-1, 3}) {
    SCOPED_TRACE(maxArchiveFiles);
    TestSupport::ScratchFolder folder;
    auto target = MakeLineTarget(folder, [maxArchiveFiles](FileTarget& t) { t.SetMaxArchiveFiles(maxArchiveFiles); });
    WriteLine(*target, 1);
    const int listed = files_.Calls(TestSupport::FileCall::ReadDirectory);
    for (int n = 2; n <= 9; ++n) WriteLine(*target, n);  // four rolls
    EXPECT_EQ(files_.Calls(TestSupport::FileCall::ReadDirectory) - listed, maxArchiveFiles < 0 ? 0 : 4);
    target->Close();
    EXPECT_EQ(TestSupport::ScratchFolder::FileNames(folder.Path()).size(), maxArchiveFiles < 0 ? 5u : 3u);
  }
}

TEST(FileTargetArchiveNaming, NextArchiveTimeTable) {
  const DateTime monday(2024, 3, 4, 15, 30, 20, DateTimeKind::Local);  // a Monday
  struct Case {
    FileArchivePeriod period;
    DateTime expected;
  };
  const Case cases[] = {
      {FileArchivePeriod::Year, DateTime(2025, 1, 1, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Month, DateTime(2024, 4, 1, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Day, DateTime(2024, 3, 5, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Hour, DateTime(2024, 3, 4, 16, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Minute, DateTime(2024, 3, 4, 15, 31, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Monday, DateTime(2024, 3, 11, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Sunday, DateTime(2024, 3, 10, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::Tuesday, DateTime(2024, 3, 5, 0, 0, 0, DateTimeKind::Local)},
      {FileArchivePeriod::None, DateTime::SpecifyKind(DateTime::MaxValue(), DateTimeKind::Local)},
  };
  for (const Case& c : cases) {
    const DateTime next = FileTarget::CalculateNextArchiveEventTime(c.period, monday);
    EXPECT_EQ(next, c.expected) << static_cast<int>(c.period);
    EXPECT_EQ(next.Kind(), DateTimeKind::Local);
  }
  EXPECT_EQ(FileTarget::CalculateNextArchiveEventTime(FileArchivePeriod::Year, DateTime::MaxValue()), DateTime::MaxValue());
}

TEST(FileTargetArchiveNaming, OptionsChooseSuffixAndHandler) {
  TestSupport::InternalLogCapture log(LogLevel::Error);
  {
    FileTarget target;
    target.SetFileName(Inkwell::Layouts::Layout::FromString("/var/log/app.txt"));
    target.SetArchiveFileName(Inkwell::Layouts::Layout::FromString("logs/app.{#}.txt"));
    const auto* archiveName = dynamic_cast<Inkwell::Layouts::SimpleLayout*>(target.ArchiveFileName().get());
    ASSERT_NE(archiveName, nullptr);
    EXPECT_EQ(archiveName->OriginalText(), "logs/app.txt");
    EXPECT_EQ(target.ArchiveSuffixFormat(), "_{0:00}");
    target.SetArchiveAboveSize(1000);
    EXPECT_NE(dynamic_cast<Inkwell::Targets::LegacyArchiveFileNameHandler*>(target.CreateFileArchiveHandler().get()), nullptr);
  }
  {
    FileTarget target;
    target.SetFileName(Inkwell::Layouts::Layout::FromString("/var/log/app.txt"));
    target.SetArchiveAboveSize(1000);
    EXPECT_NE(dynamic_cast<Inkwell::Targets::RollingArchiveFileHandler*>(target.CreateFileArchiveHandler().get()), nullptr);
    target.SetArchiveDateFormat("yyyy-MM");
    EXPECT_EQ(target.ArchiveSuffixFormat(), "_{1:yyyy-MM}_{0:00}");
    EXPECT_NE(dynamic_cast<Inkwell::Targets::LegacyArchiveFileNameHandler*>(target.CreateFileArchiveHandler().get()), nullptr);
    EXPECT_EQ(target.BuildFullFilePath("/var/log/app.txt", 2, DateTime(2024, 3, 5)), "/var/log/app_2024-03_02.txt");
    target.SetMaxArchiveFiles(0);
    EXPECT_NE(dynamic_cast<Inkwell::Targets::ZeroFileArchiveHandler*>(target.CreateFileArchiveHandler().get()), nullptr);
  }
  {
    FileTarget target;
    EXPECT_EQ(target.ArchiveNumbering(), "Sequence");
    target.SetArchiveNumbering(" Date ");
    EXPECT_EQ(target.ArchiveNumbering(), "Date");
    EXPECT_EQ(target.ArchiveSuffixFormat(), "_{1:yyyyMMdd}_{0:00}");
    // Without a date an empty text stands for it.
    EXPECT_EQ(target.BuildFullFilePath("/l/app.txt", 3, std::nullopt), "/l/app__03.txt");

    // A suffix that refers to a third argument cannot be formatted: the sequence default is used.
    target.SetArchiveSuffixFormat("_{2}");
    EXPECT_EQ(target.BuildFullFilePath("/l/app.txt", 3, std::nullopt), "/l/app_03.txt");
    EXPECT_TRUE(log.Contains("Failed to apply ArchiveSuffixFormat=_{2} using SequenceNumber=3 for file: '/l/app.txt'"))
        << log.Text();
    EXPECT_EQ(target.BuildFullFilePath("/l/app.txt", 0, std::nullopt), "/l/app.txt");
  }
}

}  // namespace

