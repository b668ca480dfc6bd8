// ConsoleTargetHelper: what every console output of the library shares: the one process-wide
// console lock, the thread-safe line and buffer writers (the internal logger writes its console
// lines through WriteLineThreadSafe), console detection and the output-encoding rules of the two
// console targets.
//
// The lock is re-entrant: a console target holds it (ScopedConsoleLock) across the writes of a
// whole coloured row, and the internal logger may write a line on that same thread meanwhile (a
// failing console write is reported at Warn), which WriteLineThreadSafe does under the same lock.
//
// Console detection reads two facts, Platform::Console::IsUserInteractive() and
// IsStandardInputAvailable(), through an installable ConsoleFacts (tests install their own with
// SetConsoleFacts).
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/Encoding.h"
#include "platform/Object.h"

namespace Inkwell::Layouts {
template <typename T>
class TypedLayout;
}

namespace Inkwell::Targets {

class ConsoleTargetHelper {
 public:
  ConsoleTargetHelper() = delete;

  // The process-wide console lock (never destroyed).
  static std::recursive_mutex& ConsoleLock() noexcept;

  // Holds the console lock for its lifetime, so several writes stay together.
  class ScopedConsoleLock {
   public:
    ScopedConsoleLock() : lock_(ConsoleLock()) {}
    ScopedConsoleLock(const ScopedConsoleLock&) = delete;
    ScopedConsoleLock& operator=(const ScopedConsoleLock&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> lock_;
  };

  // Under the console lock: writes the text and the platform's newline as one piece, then
  // flushes the writer when asked (nothing to do for the platform's unbuffered writers).
  static void WriteLineThreadSafe(Platform::ConsoleWriter& writer, std::string_view text, bool flush = false);
  // Under the console lock: writes the text (already holding its line ends) as one piece, then
  // flushes when asked.
  static void WriteBufferThreadSafe(Platform::ConsoleWriter& writer, std::string_view buffer, bool flush = false);

  // The console's standard error writer when stdErr, else its standard output writer.
  static std::shared_ptr<Platform::ConsoleWriter> OutputFor(bool stdErr);
  // Flushes the writer(s) a console target's StdErr option may choose: both when it is rendered per
  // event, else the fixed one (standard output when there is no option).
  static void FlushOutputs(const Layouts::TypedLayout<bool>* stdErr);

  // The facts console detection reads (both functions set).
  struct ConsoleFacts {
    std::function<bool()> IsUserInteractive;
    std::function<bool()> IsStandardInputAvailable;
  };
  // Installs facts and returns the previous ones; null restores the platform's.
  static std::shared_ptr<const ConsoleFacts> SetConsoleFacts(std::shared_ptr<const ConsoleFacts> facts);

  // Whether a console is attached. Reasons when not: "Environment.UserInteractive = False",
  // "Console.OpenStandardInput = Null", or "Unexpected exception: <type>:<message>" (then also
  // Warn "Failed to detect whether console is available." with the exception).
  static bool IsConsoleAvailable(std::string& reason);

  // A stored encoding wins; else, when initialised and not paused or when a console is available,
  // the console's output encoding; else UTF-8 without preamble.
  static std::shared_ptr<const Platform::Encoding> GetConsoleOutputEncoding(
      const std::shared_ptr<const Platform::Encoding>& currentEncoding, bool isInitialized, bool pauseLogging);
  // Before initialisation: true, nothing applied. Paused: false. Otherwise sets the console's
  // output encoding and returns true; a failure is Warn "Failed changing Console.OutputEncoding to
  // {0}" and false.
  static bool SetConsoleOutputEncoding(const std::shared_ptr<const Platform::Encoding>& newEncoding,
                                       bool isInitialized, bool pauseLogging);

  // Whether the failure is one of the kinds a console write may raise on a race inside the
  // console (arithmetic overflow, index out of range, argument out of range): the console
  // targets pause on these instead of failing.
  static bool IsConsoleRaceFailure(const std::exception_ptr& error) noexcept;
  // For a failure of a console write of `target`: a race failure sets pauseLogging and writes
  // Warn "{0}: {1} has been thrown and this is probably due to a race condition.Logging to the
  // console will be paused. Enable by reloading the config or re-initialize the targets"; any
  // other failure is thrown on.
  static void PauseOnRaceFailure(const Platform::Object& target, std::atomic<bool>& pauseLogging,
                                 const std::exception_ptr& error);
};

}  // namespace Inkwell::Targets
