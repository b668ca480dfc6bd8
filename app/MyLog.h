// File: app/MyLog.h
//
// MyLog: the program's one logger and its log set-up. Every line the console module writes, every
// document copy and every failed update check goes through AppLogger().
//
// For now AppLogger() is a stand-in with the calls the program makes of a logger (Info with a text,
// Error with a text or with a failure) that writes nothing: the log file, LogFile(), is not written
// yet. InitLog() already sets LogFile() ("log.txt" before it runs, then MainDir joined with AppName +
// "_log.txt"). Tests see the events through SetSinkForTesting. Not thread-safe: the program uses
// it from its main thread only.
//
// Example:
//   Quillon::MyLog::AppLogger().Info("OK copy " + path);
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Quillon {

class MyLog {
 public:
  MyLog() = delete;

  // The program's logger.
  class Logger {
   public:
    void Info(std::string_view message);
    void Error(std::string_view message);
    // Error with a failure as its only value: its full text (type, message, stack trace).
    void Error(const std::exception_ptr& failure);

   private:
    void Log(std::string_view level, std::string_view message);
  };

  // AppLogger: the logger, named after this module ("Quillon.MyLog"); made on first use.
  static Logger& AppLogger();
  // InitLog: sets LogFile and configures the log (nothing is written yet).
  static void InitLog();
  // LogFile: "log.txt" until InitLog runs; then MainDir joined with AppName + "_log.txt".
  static const std::string& LogFile();

  // Tests only: what every event calls (level "INFO" or "ERROR", the message), or nothing when
  // null; returns the sink it replaces.
  using Sink = std::function<void(std::string_view level, std::string_view message)>;
  static Sink SetSinkForTesting(Sink sink);
  // Tests only: LogFile "log.txt" again (the sink stays).
  static void ResetForTesting();
};

}  // namespace Quillon
