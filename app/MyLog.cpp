#include "app/MyLog.h"

#include <memory>

#include "app/MyInit.h"
#include "app/MyShell.h"
#include "logging/LogLevel.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"

namespace Quillon {

namespace {

struct LogState {
  std::string logFile = "log.txt";
  std::shared_ptr<Inkwell::Logger> logger;
};

LogState& State() {
  static LogState state;
  return state;
}

std::shared_ptr<Inkwell::Config::LoggingConfiguration> BuildLogConfiguration(const std::string& logFile) {
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(Inkwell::LogManager::LogFactory().get());
  auto target = std::make_shared<Inkwell::Targets::FileTarget>();
  target->SetName("logfile");
  target->SetFileName(Inkwell::Layouts::Layout::FromLiteral(logFile));
  target->SetMaxArchiveFiles(3);
  target->SetArchiveAboveSize(99999);
  target->SetCreateDirs(true);
  target->SetKeepFileOpen(true);
  target->SetMaxArchiveDays(3);
  target->SetArchiveEvery(Inkwell::Targets::FileArchivePeriod::Day);
  configuration->AddRule(Inkwell::LogLevel::Debug, Inkwell::LogLevel::Fatal, target, "*", false);
  return configuration;
}

}  // namespace

Inkwell::Logger& MyLog::AppLogger() {
  LogState& state = State();
  if (!state.logger) state.logger = Inkwell::LogManager::GetCurrentClassLogger<MyLog>();
  return *state.logger;
}

void MyLog::InitLog() {
  AppLogger();  // the logger exists before the log is configured
  State().logFile = MyShell::Combine(MyInit::MainDir(), MyInit::AppName() + "_log.txt");
  Inkwell::LogManager::SetConfiguration(BuildLogConfiguration(State().logFile));
}

const std::string& MyLog::LogFile() { return State().logFile; }

void MyLog::ResetForTesting() {
  State().logFile = "log.txt";
  State().logger.reset();
}

}  // namespace Quillon
