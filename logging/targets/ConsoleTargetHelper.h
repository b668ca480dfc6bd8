// ConsoleTargetHelper: what every console output of the library shares. For now: the one
// process-wide console lock, and the thread-safe line writer that the internal logger writes its
// console lines through.
//
// The lock is re-entrant: a console target holds it (ScopedConsoleLock) across the writes of a
// whole coloured row, and the internal logger may write a line on that same thread meanwhile (a
// failing console write is reported at Warn), which WriteLineThreadSafe does under the same lock.
#pragma once

#include <mutex>
#include <string_view>

#include "platform/Console.h"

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
};

}  // namespace Inkwell::Targets
