// File: app/MyLog.h
//
// MyLog: the program's one logger and its log set-up. Every line the console module writes, every
// document copy and every failed update check goes through AppLogger().
//
// AppLogger() is the shared log factory's logger for this class ("Quillon.MyLog"), made on the
// first use of MyLog; InitLog() (which uses it first, so the logger exists before the log is
// configured) sets LogFile() and makes the shared factory's configuration one file target,
// "logfile", writing LogFile() with the default line
// ("${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}", "\n" on Linux),
// archived above 99999 bytes and every day, at most three archives, none older than three days,
// for every logger from Debug to Fatal. Not thread-safe to set up: the program calls InitLog from
// its main thread only; the logger itself is safe from any thread.
//
// Example:
//   Quillon::MyLog::AppLogger().Info("OK copy " + path);
#pragma once

#include <new>
#include <string>

#include "logging/Logger.h"

namespace Quillon {

class MyLog {
 public:
  MyLog() = delete;

  // AppLogger: the logger, named after this module ("Quillon.MyLog"); made on first use.
  static Inkwell::Logger& AppLogger();
  // InitLog: sets LogFile and sets the shared factory's configuration (which initialises the file
  // target and replaces any configuration the factory loaded when the logger was made): the file
  // target "logfile" writing LogFile (taken literally, so a path holding "${" stays a path), one
  // rule Debug-Fatal for "*", not final.
  static void InitLog();
  // LogFile: "log.txt" until InitLog runs; then MainDir joined with AppName + "_log.txt".
  static const std::string& LogFile();
  // CurrentLogFile: the file the log is written to now. Once the log has rolled that is a numbered
  // file beside LogFile (AppName + "_log_05.txt": the highest number there is), and LogFile itself
  // may be gone. LogFile before InitLog, or while nothing has rolled.
  static std::string CurrentLogFile();

  // Quietly: runs one log call and drops its failure (a log set to throw exceptions, a log file
  // that cannot be opened), so the log never ends the program nor changes what a step reports.
  // Running out of memory still passes.
  //   MyLog::Quietly([&] { MyLog::AppLogger().Info(text); });
  template <typename LogCall>
  static void Quietly(LogCall&& log) {
    try {
      log();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
  }

  // Tests only: LogFile "log.txt" again, no file target, and the logger made anew on next use (from
  // the shared factory as it is then).
  static void ResetForTesting();
};

}  // namespace Quillon
