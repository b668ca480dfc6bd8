// InternalLogger: the logging library's own diagnostic log, independent of the loggers, rules and
// targets it reports on. Silent by default: LogLevel is Off and nothing listens.
//
// Messages go to the subscribers of InternalEventOccurred(); the three built-in outputs are such
// subscribers, switched on by SetLogToConsole, SetLogToConsoleError and SetLogFile. Each output
// writes the line CreateLogLine builds: "[yyyy-MM-dd HH:mm:ss.ffff ]Level message[ Exception:
// <full text>]". The console outputs write through ConsoleTargetHelper::WriteLineThreadSafe; the
// file output opens the file for appending, writes one line (UTF-8, no byte-order mark, "\n") and
// closes it again, under a lock.
//
// The level shortcuts test the level before anything else, so a disabled message costs one atomic
// load and no allocation; only then are the arguments boxed into Values. Messages with arguments
// are composite formats ("{0}") filled under the invariant culture; without arguments the text is
// taken as it is. Arguments may be anything a Value boxes, Objects by reference or pointer
// (borrowed for the call), and optionals. When the first argument is an IInternalLoggerContext
// Object it is the message's sender.
//
// A message longer than kMaxMessageLength is cut (the record carries the cut text), and so is an
// exception's text in a line, so that no line grows without bound.
//
// Failures never escape a write: a message that cannot be formatted is written as it stands at
// Error (at least) with the formatting exception; an output that fails sets
// ExceptionThrowWhenWriting(). Only the fatal kinds (Internal::ExceptionHelper::
// MustBeRethrownImmediately) pass, and a fatal exception given with a message writes nothing.
//
// Every setting may be read and changed from any thread.
//
// Example:
//   Inkwell::InternalLogger::SetLogLevel(Inkwell::LogLevel::Warn);
//   Inkwell::InternalLogger::SetLogToConsoleError(true);
//   Inkwell::InternalLogger::Warn("{0}: Cannot open file '{1}'", *this, path);
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "logging/IInternalLoggerContext.h"
#include "logging/InternalLogEventArgs.h"
#include "logging/LogLevel.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell {

namespace InternalLoggerDetail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// An Object borrowed for the length of one internal log call (the box owns nothing).
inline Platform::Value Borrow(const Platform::Object* object) noexcept {
  if (object == nullptr) return Platform::Value();
  return Platform::Value(std::shared_ptr<Platform::Object>(std::shared_ptr<Platform::Object>(),
                                                           const_cast<Platform::Object*>(object)));
}

// One argument of an internal log message as a Value.
template <typename T>
Platform::Value Box(const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::same_as<U, Platform::Value>) {
    return value;
  } else if constexpr (IsOptional<U>::value) {
    return value ? Box(*value) : Platform::Value();
  } else if constexpr (requires { Platform::ValueTraits<U>::Box(value); }) {
    return Platform::ValueTraits<U>::Box(value);
  } else if constexpr (std::is_pointer_v<U> && std::derived_from<std::remove_cv_t<std::remove_pointer_t<U>>, Platform::Object>) {
    return Borrow(value);
  } else if constexpr (std::derived_from<U, Platform::Object> && !std::is_constructible_v<Platform::Value, const U&>) {
    return Borrow(&value);
  } else if constexpr (std::is_constructible_v<Platform::Value, const U&>) {
    return Platform::Value(value);
  } else {
    static_assert(std::is_constructible_v<Platform::Value, const U&>,
                  "InternalLogger: the argument cannot be boxed (pass an Object, a Value or a boxable value)");
    return Platform::Value();
  }
}

}  // namespace InternalLoggerDetail

class InternalLogger {
 public:
  // (sender, record): the library always passes a null sender.
  using EventType = Platform::Event<const Platform::Object*, const InternalLogEventArgs&>;

  InternalLogger() = delete;

  // The longest message a record carries and a line holds, and the longest exception text in a
  // line, in characters (UTF-8 bytes). A longer one is cut so that it ends in
  // "...(N more characters)" within this length, N counting what was left out; a cut never splits a
  // UTF-8 sequence.
  static constexpr std::size_t kMaxMessageLength = std::size_t{64} * 1024;

  // ---- Settings -------------------------------------------------------------------------------

  // The lowest level written; Off (the default) disables everything.
  static Inkwell::LogLevel LogLevel() noexcept { return Inkwell::LogLevel::FromOrdinal(levelOrdinal_.load(std::memory_order_relaxed)); }
  static void SetLogLevel(const Inkwell::LogLevel& level) noexcept {
    levelOrdinal_.store(level.Ordinal(), std::memory_order_relaxed);
  }
  // Whether lines begin with the time of the current time source (default true).
  static bool IncludeTimestamp() noexcept;
  static void SetIncludeTimestamp(bool value) noexcept;
  // The standard output and error outputs (default off). Setting the current value changes nothing.
  static bool LogToConsole() noexcept;
  static void SetLogToConsole(bool value);
  static bool LogToConsoleError() noexcept;
  static void SetLogToConsoleError(bool value);
  // The file output: the path as stored (after ExpandFilePathVariables), or none. An empty path
  // switches the output off; any other path switches it on, and its folders are created when the
  // level is not Off (a failure there is written at Error).
  static std::optional<std::string> LogFile();
  static void SetLogFile(std::string_view path);
  // Set once writing an internal message failed.
  static bool ExceptionThrowWhenWriting() noexcept;
  static void SetExceptionThrowWhenWriting(bool value) noexcept;

  // The subscribers of every written message (the outputs are among them).
  static EventType& InternalEventOccurred();
  // Whether anything listens (an output or another subscriber).
  static bool HasActiveLoggers();

  // True when LogLevel is not Off and the level is at least LogLevel; an absent level counts as
  // Off (it passes whenever LogLevel is not Off).
  static bool IsLogLevelEnabled(const std::optional<Inkwell::LogLevel>& level) noexcept {
    const int32_t minimum = levelOrdinal_.load(std::memory_order_relaxed);
    return minimum != Inkwell::LogLevel::Off.Ordinal() && (level ? level->Ordinal() : 6) >= minimum;
  }
  static bool IsTraceEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Trace); }
  static bool IsDebugEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Debug); }
  static bool IsInfoEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Info); }
  static bool IsWarnEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Warn); }
  static bool IsErrorEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Error); }
  static bool IsFatalEnabled() noexcept { return IsLogLevelEnabled(Inkwell::LogLevel::Fatal); }

  // ---- Writing --------------------------------------------------------------------------------

  template <typename... Args>
  static void Trace(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Trace, message, args...);
  }
  template <typename... Args>
  static void Debug(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Debug, message, args...);
  }
  template <typename... Args>
  static void Info(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Info, message, args...);
  }
  template <typename... Args>
  static void Warn(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Warn, message, args...);
  }
  template <typename... Args>
  static void Error(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Error, message, args...);
  }
  template <typename... Args>
  static void Fatal(std::string_view message, const Args&... args) {
    Log(nullptr, Inkwell::LogLevel::Fatal, message, args...);
  }
  template <typename... Args>
  static void Trace(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Trace, message, args...);
  }
  template <typename... Args>
  static void Debug(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Debug, message, args...);
  }
  template <typename... Args>
  static void Info(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Info, message, args...);
  }
  template <typename... Args>
  static void Warn(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Warn, message, args...);
  }
  template <typename... Args>
  static void Error(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Error, message, args...);
  }
  template <typename... Args>
  static void Fatal(const std::exception_ptr& exception, std::string_view message, const Args&... args) {
    Log(exception, Inkwell::LogLevel::Fatal, message, args...);
  }

  // Any level; returns at once when the level is not enabled.
  template <typename... Args>
  static void Log(const std::exception_ptr& exception, const Inkwell::LogLevel& level, std::string_view message,
                  const Args&... args) {
    if (!IsLogLevelEnabled(level) || !HasActiveLoggers()) return;
    if constexpr (sizeof...(Args) == 0) {
      Write(exception, level, message, {});
    } else {
      const Platform::Value boxed[] = {InternalLoggerDetail::Box(args)...};
      Write(exception, level, message, boxed);
    }
  }

  // The shared write path over arguments already boxed (see the top of the file).
  static void Write(const std::exception_ptr& exception, const Inkwell::LogLevel& level, std::string_view message,
                    std::span<const Platform::Value> args);

  // One output line: with IncludeTimestamp the current time source's time in
  // "yyyy-MM-dd HH:mm:ss.ffff" and " ", the level's name, " ", the message, and with an exception
  // " Exception: " and its text (Platform::ExceptionToString); the message and the exception's
  // text each cut at kMaxMessageLength.
  static std::string CreateLogLine(const std::exception_ptr& exception, const Inkwell::LogLevel& level,
                                   std::string_view message);

  // The path with the tokens "${currentdir}", "${basedir}", "${tempdir}", "${processdir}",
  // "${commonApplicationDataDir}", "${userApplicationDataDir}" and "${userLocalApplicationDataDir}"
  // (each found ignoring case, every occurrence) replaced by their folder with a trailing "/",
  // "%NAME%" variables expanded, and the long-path fix applied. Any failure gives the path as given.
  static std::string ExpandFilePathVariables(std::string_view path);

  // Puts every setting back to its default and drops every subscriber (tests).
  static void ResetForTesting();

 private:
  static inline std::atomic<int32_t> levelOrdinal_{6};
};

}  // namespace Inkwell
