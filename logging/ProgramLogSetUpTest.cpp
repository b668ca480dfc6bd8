// The program's log set-up, built in code: one target named "logfile" with the default line, one
// rule from Debug to Fatal for every logger, set on the shared factory. What the program's logger
// writes arrives at the target as the program's log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/targets/FileTarget.h"
#include "logging/time/AccurateLocalTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/FailingFileSystem.h"
#include "testing/FixedClock.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
#include "testing/ScopedTimeZone.h"
#include "testing/ScratchFolder.h"

namespace Quillon {
// A forward declaration is enough, because the typed GetCurrentClassLogger uses only
// Platform::NameOf<T>.
class MyLog;  // the program's logging class; only its name matters here
}

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::LogManager;
using testing::ElementsAre;

// The time source for the test's scope.
class ScopedTimeSource {
 public:
  // Installs the source process-wide; the destructor restores the default, so later tests do not
  // inherit it.
  explicit ScopedTimeSource(std::shared_ptr<Inkwell::Time::TimeSource> source) {
    Inkwell::Time::TimeSource::SetCurrent(std::move(source));
  }
  ~ScopedTimeSource() { Inkwell::Time::TimeSource::ResetForTesting(); }
  ScopedTimeSource(const ScopedTimeSource&) = delete;
  ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;
};

TEST(ProgramLogSetUp, TheProgramsLoggerWritesTheDefaultLineToTheLogFile) {
  // Restores the shared factory afterwards, because this test configures LogManager directly.
  ScopedLogManagerReset reset;
  ScopedTimeZone zone("Europe/Rome");
  // The fixed instant is 13:07:09 UTC plus a fraction. The zone's one-hour offset at that instant
  // makes the line read 14:07:09, and the fraction shows as .1234 in four digits.
  FixedClock clock(Platform::DateTime(2024, 3, 5, 13, 7, 9, Platform::DateTimeKind::Utc) + Platform::TimeSpan(1'234'567));
  ScopedTimeSource timeSource(std::make_shared<Inkwell::Time::AccurateLocalTimeSource>());

  auto logfile = std::make_shared<ProbeTarget>("logfile");
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>();
  // One rule from Debug to Fatal for the pattern "*", which the rule's ToString at the end
  // confirms.
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, logfile, "*", false);
  LogManager::SetConfiguration(configuration);

  const auto logger = LogManager::GetCurrentClassLogger<Quillon::MyLog>();
  EXPECT_EQ(logger->Name(), "Quillon.MyLog");
  // Trace is below the rule's minimum, so no line is written.
  logger->WriteToTargets(LogLevel::Trace, "hidden");
  logger->Info("x");
  const std::exception_ptr ioError = std::make_exception_ptr(Platform::IOException("The disk is full."));
  // The exception pointer takes the value overload of Error, so the line's message is the
  // exception's text.
  logger->Error(ioError);

  const std::string prefix = "2024-03-05 14:07:09.1234|";
  EXPECT_THAT(logfile->Lines(), ElementsAre(prefix + "INFO|Quillon.MyLog|x",
                                            prefix + "ERROR|Quillon.MyLog|" + Platform::ExceptionToString(ioError)));
  EXPECT_FALSE(logger->IsTraceEnabled());
  EXPECT_EQ(configuration->LoggingRules().at(0)->ToString(),
            "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile ]");
}

// The program's log file on disk: its logger, through a factory's rule, fills "Quillon_log.txt" and
// the numbered files past 99999 bytes, keeping three.
TEST(ProgramLogSetUp, TheProgramsLogRollsThroughNumberedFilesKeepingThree) {
  ScopedTimeZone zone("Europe/Rome");
  FixedClock clock(Platform::DateTime(2024, 3, 5, 13, 7, 9, Platform::DateTimeKind::Utc) + Platform::TimeSpan(1'234'567));
  ScopedTimeSource timeSource(std::make_shared<Inkwell::Time::AccurateLocalTimeSource>());
  ScratchFolder folder;
  FailingFileSystem files;
  const std::vector<std::string> names = {"Quillon_log.txt", "Quillon_log_01.txt", "Quillon_log_02.txt",
                                          "Quillon_log_03.txt"};
  for (const std::string& name : names) {
    files.SetBirthTime(folder.File(name), Platform::DateTime(2024, 3, 5, 8, 0, 0, Platform::DateTimeKind::Utc));
  }

  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto logfile = std::make_shared<Inkwell::Targets::FileTarget>("logfile");
  logfile->SetFileName(Inkwell::Layouts::Layout::FromString(folder.File("Quillon_log.txt")));
  // Above 99999 bytes the file is archived. Each line is 45 + 9955 = 10000 bytes, so ten lines
  // make 100000, one byte past the limit.
  logfile->SetArchiveAboveSize(99999);
  logfile->SetArchiveEvery(Inkwell::Targets::FileArchivePeriod::Day);
  logfile->SetMaxArchiveFiles(3);
  logfile->SetMaxArchiveDays(3);
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, logfile, "*", false);
  factory->SetConfiguration(configuration);
  const auto logger = factory->GetLogger("Quillon.MyLog");

  // 45 bytes of line around each 9955-byte message: ten lines make one full file.
  const std::string prefix = "2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|";
  // Each message is padded to 9955 characters: "line " (5) + digits + " " (1) + x's. For n = 7
  // that is 5 + 1 + 1 + 9948 = 9955.
  const auto message = [](int n) {
    const std::string number = std::to_string(n);
    return "line " + number + " " + std::string(9955 - 6 - number.size(), 'x');
  };
  const auto present = [&] { return ScratchFolder::FileNames(folder.Path()); };
  const std::vector<std::vector<std::string>> expected = {
      {names[0]}, {names[0], names[1]}, {names[0], names[1], names[2]}, {names[1], names[2], names[3]}};
  int n = 0;
  // Each round writes ten lines, filling one file just past the limit before the listing is
  // checked.
  for (const auto& after : expected) {
    for (int i = 0; i < 10; ++i) logger->Info(message(n++));
    EXPECT_EQ(present(), after) << "after line " << n;
  }
  // The factory is disposed before the files are read back, so the reads see what it has finished
  // writing.
  factory->Dispose();

  int first = 10;
  for (const std::string& name : {names[1], names[2], names[3]}) {
    const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File(name));
    std::string expectedText;
    for (int i = first; i < first + 10; ++i) expectedText += prefix + message(i) + "\n";
    // On a mismatch this reports only the file name, not 100000 characters of text.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expectedText) << name;
    first += 10;
  }
}

}  // namespace
}  // namespace TestSupport
