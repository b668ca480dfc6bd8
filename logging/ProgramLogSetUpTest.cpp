// The program's log set-up, built in code: one target named "logfile" with the default line, one
// rule from Debug to Fatal for every logger, set on the shared factory. What the program's logger
// writes arrives at the target as the program's log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/time/AccurateLocalTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/FixedClock.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
#include "testing/ScopedTimeZone.h"

namespace Quillon {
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
  explicit ScopedTimeSource(std::shared_ptr<Inkwell::Time::TimeSource> source) {
    Inkwell::Time::TimeSource::SetCurrent(std::move(source));
  }
  ~ScopedTimeSource() { Inkwell::Time::TimeSource::ResetForTesting(); }
  ScopedTimeSource(const ScopedTimeSource&) = delete;
  ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;
};

TEST(ProgramLogSetUp, TheProgramsLoggerWritesTheDefaultLineToTheLogFile) {
  ScopedLogManagerReset reset;
  ScopedTimeZone zone("Europe/Rome");
  FixedClock clock(Platform::DateTime(2024, 3, 5, 13, 7, 9, Platform::DateTimeKind::Utc) + Platform::TimeSpan(1'234'567));
  ScopedTimeSource timeSource(std::make_shared<Inkwell::Time::AccurateLocalTimeSource>());

  auto logfile = std::make_shared<ProbeTarget>("logfile");
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>();
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, logfile, "*", false);
  LogManager::SetConfiguration(configuration);

  const auto logger = LogManager::GetCurrentClassLogger<Quillon::MyLog>();
  EXPECT_EQ(logger->Name(), "Quillon.MyLog");
  logger->WriteToTargets(LogLevel::Trace, "hidden");
  logger->Info("x");
  const std::exception_ptr ioError = std::make_exception_ptr(Platform::IOException("The disk is full."));
  logger->Error(ioError);

  const std::string prefix = "2024-03-05 14:07:09.1234|";
  EXPECT_THAT(logfile->Lines(), ElementsAre(prefix + "INFO|Quillon.MyLog|x",
                                            prefix + "ERROR|Quillon.MyLog|" + Platform::ExceptionToString(ioError)));
  EXPECT_FALSE(logger->IsTraceEnabled());
  EXPECT_EQ(configuration->LoggingRules().at(0)->ToString(),
            "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile ]");
}

}  // namespace
}  // namespace TestSupport
