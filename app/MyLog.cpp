/*
 * Keeps the program's logger, its log file path and the file target in one function-local state,
 * and builds the logging configuration that writes that file. AppLogger makes the logger lazily;
 * InitLog calls it first and then needs MyInit::InitVars already run, since it derives the path
 * from MainDir and AppName before it installs the configuration. CurrentLogFile asks the kept
 * target which numbered file is current after rolling.
 */
#include "app/MyLog.h"

#include <memory>
#include <optional>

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
  // Stays "log.txt" until InitLog runs.
  std::string logFile = "log.txt";
  std::shared_ptr<Inkwell::Logger> logger;
  // Kept so that CurrentLogFile can ask the target about rolled files; it is null before InitLog.
  std::shared_ptr<Inkwell::Targets::FileTarget> target;  // the file target InitLog made
};

LogState& State() {
  static LogState state;
  return state;
}

std::shared_ptr<Inkwell::Config::LoggingConfiguration> BuildLogConfiguration(
    const std::string& logFile, const std::shared_ptr<Inkwell::Targets::FileTarget>& target) {
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(Inkwell::LogManager::LogFactory().get());
  target->SetName("logfile");
  // FromLiteral keeps a path holding "${" from being read as a layout.
  target->SetFileName(Inkwell::Layouts::Layout::FromLiteral(logFile));
  // Rolls above 99999 bytes and each day, and keeps at most three archives, none older than three
  // days.
  target->SetMaxArchiveFiles(3);
  target->SetArchiveAboveSize(99999);
  target->SetCreateDirs(true);
  target->SetKeepFileOpen(true);
  target->SetMaxArchiveDays(3);
  target->SetArchiveEvery(Inkwell::Targets::FileArchivePeriod::Day);
  // Debug to Fatal for every logger, not final, so Trace events are dropped.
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
  LogState& state = State();
  // For example, "/home/u/Documents/Quillon" gives "/home/u/Documents/Quillon/Quillon_log.txt".
  state.logFile = MyShell::Combine(MyInit::MainDir(), MyInit::AppName() + "_log.txt");
  state.target = std::make_shared<Inkwell::Targets::FileTarget>();
  Inkwell::LogManager::SetConfiguration(BuildLogConfiguration(state.logFile, state.target));
}

const std::string& MyLog::LogFile() { return State().logFile; }

std::string MyLog::CurrentLogFile() {
  const LogState& state = State();
  // Before InitLog there is no target, so the plain name is returned.
  if (!state.target) return state.logFile;
  // The file target's own rule: after a roll it writes the highest-numbered file there is. (The
  // program logs from its main thread only, so no write runs meanwhile.)
  const int sequenceNumber = state.target->RollToInitialSequenceNumber(state.logFile);
  return state.target->BuildFullFilePath(state.logFile, sequenceNumber, std::nullopt);
}

void MyLog::ResetForTesting() {
  State().logFile = "log.txt";
  State().logger.reset();
  State().target.reset();
}

}  // namespace Quillon
