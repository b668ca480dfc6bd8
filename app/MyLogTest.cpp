// The program's log: the class logger made before the set-up, the file in the working folder with
// the default line, its path taken literally, and the file rolled above 99999 bytes with at most
// three archives kept.
#include "app/MyLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MyInit.h"
#include "logging/LogLevel.h"
#include "logging/time/AccurateLocalTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/AppTestScope.h"
#include "testing/FixedClock.h"
#include "testing/ScopedTimeZone.h"
#include "testing/ScratchFolder.h"

namespace {

using Quillon::MyLog;
using QuillonTest::AppTestScope;

// Event stamps read the clock on every event, so a FixedClock fixes them.
class ScopedAccurateTime {
 public:
  ScopedAccurateTime() {
    Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateLocalTimeSource>());
  }
  ~ScopedAccurateTime() { Inkwell::Time::TimeSource::ResetForTesting(); }
  ScopedAccurateTime(const ScopedAccurateTime&) = delete;
  ScopedAccurateTime& operator=(const ScopedAccurateTime&) = delete;
};

TEST(MyLog, WritesEachEventAsTheDefaultLineToTheLogFileOfTheWorkingFolder) {
  AppTestScope scope;
  TestSupport::ScopedTimeZone zone("Europe/Rome");
  TestSupport::FixedClock clock(Platform::DateTime(2024, 3, 5, 13, 7, 9, Platform::DateTimeKind::Utc) +
                                Platform::TimeSpan(1'234'567));
  ScopedAccurateTime accurate;
  EXPECT_EQ(MyLog::LogFile(), "log.txt");
  Inkwell::Logger* const before = &MyLog::AppLogger();
  Quillon::MyInit::InitVars();
  MyLog::InitLog();
  ASSERT_EQ(&MyLog::AppLogger(), before);
  EXPECT_EQ(MyLog::AppLogger().Name(), "Quillon.MyLog");
  EXPECT_EQ(MyLog::LogFile(), scope.MainDir() + "/Quillon_log.txt");

  MyLog::AppLogger().WriteToTargets(Inkwell::LogLevel::Trace, "below the rule");
  MyLog::AppLogger().WriteToTargets(Inkwell::LogLevel::Debug, "debug");
  MyLog::AppLogger().Info("a {0} line");
  MyLog::AppLogger().Error("two\nlines");
  const std::exception_ptr failure = std::make_exception_ptr(Platform::IOException("The disk is full."));
  MyLog::AppLogger().Error(failure);

  const std::string stamp = "2024-03-05 14:07:09.1234|";
  EXPECT_EQ(AppTestScope::ReadText(MyLog::LogFile()),
            stamp + "DEBUG|Quillon.MyLog|debug\n" + stamp + "INFO|Quillon.MyLog|a {0} line\n" + stamp +
                "ERROR|Quillon.MyLog|two\nlines\n" + stamp + "ERROR|Quillon.MyLog|" +
                Platform::ExceptionToString(failure) + "\n");
  EXPECT_EQ(Platform::ExceptionToString(failure).rfind("System.IO.IOException: The disk is full.", 0), 0u);
  EXPECT_TRUE(scope.Log().empty());  // the log file replaced the scope's collecting configuration
}

// A documents path holding "${" is a path, not a layout: the log goes where the path says.
TEST(MyLog, ALogFilePathHoldingALayoutReferenceIsTakenLiterally) {
  AppTestScope scope;
  scope.environment->SetVariable("HOME", scope.home.File("${shortdate}${unknown}"));
  Quillon::MyInit::InitVars();
  MyLog::InitLog();
  MyLog::AppLogger().Info("here");
  EXPECT_EQ(MyLog::LogFile(), scope.home.File("${shortdate}${unknown}/Documents/Quillon/Quillon_log.txt"));
  EXPECT_EQ(AppTestScope::LogFileEntries(MyLog::LogFile()), std::vector<std::string>{"INFO|here"});
}

TEST(MyLog, ALogAbove99999BytesRollsAndKeepsAtMostThreeArchives) {
  AppTestScope scope;
  Quillon::MyInit::InitVars();
  MyLog::InitLog();
  // Six files' worth of numbered lines of 1000 bytes each (with the stamp and the line end).
  const std::string filler(1000 - std::string("2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|000000\n").size(), 'x');
  const int lines = 600;
  for (int i = 0; i < lines; ++i) {
    std::string number = std::to_string(i);
    MyLog::AppLogger().Info(std::string(6 - number.size(), '0') + number + filler);
  }

  std::vector<std::string> names;
  for (const std::string& name : TestSupport::ScratchFolder::FileNames(scope.MainDir())) {
    if (name.rfind("Quillon_log", 0) == 0) names.push_back(name);
  }
  // Rolling numbers the files: the log goes on in "Quillon_log_05.txt" after five rolls, and the
  // oldest files ("Quillon_log.txt" first) are deleted, so that at most three remain.
  EXPECT_EQ(names, (std::vector<std::string>{"Quillon_log_03.txt", "Quillon_log_04.txt", "Quillon_log_05.txt"}));
  // The files left hold the newest lines, none lost between them; each one rolled is just above the limit.
  int next = -1;
  for (const std::string& name : names) {
    const std::vector<std::string> entries = AppTestScope::LogFileEntries(scope.MainDir() + "/" + name);
    ASSERT_FALSE(entries.empty()) << name;
    const int first = std::stoi(entries.front().substr(5, 6));
    if (next >= 0) {
      EXPECT_EQ(first, next) << name;
    }
    next = first + static_cast<int>(entries.size());
    const std::uintmax_t size = std::filesystem::file_size(scope.MainDir() + "/" + name);
    if (name != names.back()) {
      EXPECT_TRUE(size >= 99998 && size < 99999 + 1000) << name << ": " << size;
    }
  }
  EXPECT_EQ(next, lines);
}

}  // namespace
