#include "app/MyLog.h"

#include <utility>

#include "app/MyInit.h"
#include "app/MyShell.h"
#include "platform/Exception.h"

namespace Quillon {

namespace {

struct LogState {
  std::string logFile = "log.txt";
  MyLog::Sink sink;
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

void MyLog::Logger::Info(std::string_view message) { Log("INFO", message); }
void MyLog::Logger::Error(std::string_view message) { Log("ERROR", message); }
void MyLog::Logger::Error(const std::exception_ptr& failure) { Log("ERROR", Platform::ExceptionToString(failure)); }

void MyLog::Logger::Log(std::string_view level, std::string_view message) {
  if (State().sink) State().sink(level, message);
}

MyLog::Logger& MyLog::AppLogger() {
  static Logger logger;
  return logger;
}

void MyLog::InitLog() {
  State().logFile = MyShell::Combine(MyInit::MainDir(), MyInit::AppName() + "_log.txt");
}

const std::string& MyLog::LogFile() { return State().logFile; }

MyLog::Sink MyLog::SetSinkForTesting(Sink sink) { return std::exchange(State().sink, std::move(sink)); }

void MyLog::ResetForTesting() { State().logFile = "log.txt"; }

}  // namespace Quillon
